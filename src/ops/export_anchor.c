/* The shared library is built from the core archive; this unit only gives the
 * target a source of its own. */
typedef int terrastab_export_anchor;
