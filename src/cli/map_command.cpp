// terrastab-ops map: a grid drawn as a map to print, PNG, SVG or PDF.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "cli/map_picture.h"
#include "cli/number_options.h"
#include "cli/subcommands.h"
#include "draw/canvas.h"
#include "grid/run_files.h"
#include "options/text_option.h"

namespace ops_cli {

namespace {

// Puts the map subcommand on the command line and, when it runs, turns the parsed options into one
// MapRequest for drawMap. The parser fills MapArgs, and the callback handed to commands.add reads
// it afterwards. The callback first checks what the options alone can tell: the output's ending,
// options that exclude each other, and an output that clashes with an input. Each of these ends
// the run with kUsageError before a grid is opened through GridFiles. Options not given keep a
// value that cannot be typed (0, an empty kind) or stay an empty optional, and the checks and the
// request rely on that.
struct MapArgs : CommonArgs {
  std::optional<std::string> relief, inventory;
  std::string kind;
  long long scale = 0;
  std::optional<std::string> title, legendLabel, unit, page;
  bool landscape = false;
  double dpi = 0.0;
  bool noWarnings = false;
};

// The options that cannot go together, or with the output's format; empty when none.
std::string refusedCombination(const MapArgs& a, draw::Format format) {
  // Landscape only swaps the sides of a chosen page, so without a page it would have nothing to
  // act on.
  if (a.landscape && !a.page) return "--landscape turns a --page; give the page (A4, A3 or letter)";
  if (a.page && a.scale > 0) return "--scale and --page: a page sets the cells' size to fill it; give one of them";
  // A dpi above 0 means the option was given, since its range starts at 10.
  if (a.dpi > 0.0 && format != draw::Format::Png)
    return "--dpi is a PNG's pixels per inch; an SVG or PDF map is drawn in points at any resolution";
  // An empty text means the options go together; otherwise only the first refusal found is
  // reported, in the order of the tests above.
  return {};
}

}  // namespace

void addMapCommand(Subcommands& commands) {
  // Static, so the callback can use the table without capturing it and after this function has
  // returned. The same keys validate --kind below.
  static const std::map<std::string, MapKind> kKinds = {
      {"elevation", MapKind::Elevation}, {"slope", MapKind::Slope},         {"aspect", MapKind::Aspect},
      {"curvature", MapKind::Curvature}, {"area", MapKind::Area},           {"qovert", MapKind::QoverT},
      {"rainfall", MapKind::Rainfall},   {"classes", MapKind::Classes},     {"probability", MapKind::Probability},
      {"wetness", MapKind::Wetness},     {"hillshade", MapKind::Hillshade}, {"generic", MapKind::Generic}};
  // The callback captures this reference and runs after this function has returned, so the options
  // must be kept by commands and not in a local variable.
  MapArgs& a = commands.options<MapArgs>();
  CLI::App* sub = commands.add(
      "map",
      "draw a grid as a map: PNG, SVG or PDF",
      "terrastab-ops map rainfall.tif --relief dem.tif --page A4 --title 'Critical rainfall' -o rainfall.pdf\n\n"
      "What the grid holds is read from the file where terrastab wrote it (its output kind, description and "
      "unit,\na colour table with class names), or given with --kind, or guessed from the values. Elevation, "
      "slope,\naspect, curvature, area, probability, wetness index and other grids are drawn as a colour ramp "
      "with a\ncolour bar of round ticks; log10(q/T) in its seven stability classes; critical rainfall in "
      "classes of round\nbounds (mm/day, logarithmic), with 0 (fails when dry) and infinity (stable when "
      "saturated) as classes of\ntheir own; class rasters with their colour table and names. Nodata cells are "
      "transparent. Beside the\nmap: the legend, a north arrow and a scale bar; above it the title, wrapped; "
      "along its frame map\ncoordinates and the axes' names when the grid has a coordinate system. --page "
      "draws the map on a sheet\nof paper (PDF and SVG in points, PNG at --dpi).", [&a] {
        // Must come before the next check, which dereferences the format: a name with an unknown
        // ending has none. An absent output is let through, as the picture then goes to standard
        // output as a PNG.
        if (a.output && !draw::formatOfOutput(a.output->c_str())) {
          std::fprintf(stderr, "terrastab-ops: %s: a map's name ends in %s\n", a.output->c_str(),
                       draw::kFormatChoices);
          return kUsageError;
        }
        if (const std::string why = refusedCombination(a, *draw::formatOfOutput(optionalName(a.output)));
            !why.empty()) {
          std::fprintf(stderr, "terrastab-ops: %s\n", why.c_str());
          return kUsageError;
        }
        if (a.inventory && a.output) {
          if (const std::string clash = textfile::checkRunFiles({a.input, *a.inventory}, {*a.output}); !clash.empty()) {
            std::fprintf(stderr, "terrastab-ops: %s\n", clash.c_str());
            return kUsageError;
          }
        }
        // Only the grid and the relief are opened through GridFiles; the inventory is passed on by
        // name alone, as it may be a vector file.
        std::vector<std::string> inputs = {a.input};
        if (a.relief) inputs.push_back(*a.relief);
        GridFiles files(a.raster, a.format, inputs, {});
        MapRequest request;
        // The request either borrows files, which lives until drawMap has returned, or leaves the
        // pointer unset and takes the text format found. That format is written back to a.format,
        // so this must precede the line that copies it into the request.
        if (!files.textOnly()) request.files = &files;
        else a.format = files.textFormat();
        request.gridName = a.input.c_str();
        request.reliefName = optionalName(a.relief);
        request.inventoryName = optionalName(a.inventory);
        request.outputName = a.out();
        request.title = a.title;
        request.legendLabel = a.legendLabel;
        request.unit = a.unit;
        if (a.page) {
          request.page = pageSizeOf(*a.page);
          // An upright A4 sheet of 210 by 297 mm becomes 297 by 210.
          if (a.landscape) std::swap(request.page->width, request.page->height);
        }
        // Without --dpi the request keeps its own default.
        if (a.dpi > 0.0) request.dpi = a.dpi;
        request.band = static_cast<int>(a.raster.band);
        request.format = a.format;
        // at() cannot throw here, because the parser accepts only keys of this table. With no
        // --kind the request's kind stays unset, and the file or the values decide.
        if (!a.kind.empty()) request.kind = kKinds.at(a.kind);
        // The cast loses nothing, as the option is limited to 1000; 0 passes on that no scale was
        // given.
        request.scale = static_cast<int>(a.scale);
        request.verbose = a.verbose();
        request.questionQoverT = !a.noWarnings;
        return finish(drawMap(request), a.verbose());
      });
  addInput(sub, a.input, "GRID", "grid to draw");
  addOutput(sub, a.output, "picture: .png, .svg or .pdf", false, "; a PNG on standard output when absent");
  addFormat(sub, a.format, "--format", "grid file format of the grid and the relief grid");
  // The names in type_name are written by hand and must be kept in step with kKinds. The
  // validator's description is emptied so that the help does not list them a second time.
  sub->add_option("--kind", a.kind,
                  "what the grid holds; when absent: what the file says (terrastab's output kind, a colour table), "
                  "else qovert if every value lies in [-10, 0) or is +10, slope if every value lies in [0, pi/2], "
                  "elevation otherwise")
      ->type_name("elevation|slope|aspect|curvature|area|qovert|rainfall|classes|probability|wetness|hillshade|generic")
      ->check(CLI::IsMember(kKinds).description(""));
  sub->add_option("--relief", a.relief,
                  "elevation grid with the same header whose hillshade (terrastab-ops hillshade's, lit from the "
                  "north-west) shades the colours of any kind (an elevation map shades itself when absent)")
      ->type_name("DEM");
  sub->add_option("--inventory", a.inventory,
                  "landslides drawn over the map: a vector file OGR opens (polygons and lines as outlines, points as "
                  "dots) or a raster mask (the outlines of its valid non-zero cells), transformed to the map's "
                  "coordinate system")
      ->type_name("FILE");
  // No default is stored, so --title "" (no title) stays distinct from an absent option (the
  // default title).
  options::requireUtf8(sub->add_option(
                           "--title", a.title,
                           "the title above the map, UTF-8 text, wrapped to the picture's width; a line end or \\n "
                           "breaks it (default: what the grid holds and its file name; \"\": none)"))
      ->type_name("TEXT");
  options::requireUtf8(sub->add_option("--legend-label", a.legendLabel,
                                       "the quantity the legend names (default: what the file or the kind says)"))
      ->type_name("TEXT");
  options::requireUtf8(
      sub->add_option("--unit", a.unit, "the unit the legend gives the quantity (\"\": none; default: the file's)"))
      ->type_name("TEXT");
  // These names are the ones handed to pageSizeOf, so a new page size has to be added here and
  // there.
  sub->add_option("--page", a.page,
                  "draw the map on a sheet of paper: the cells as large as the page holds them beside the legend "
                  "(PDF and SVG: the page in points; PNG: at --dpi)")
      ->type_name("A4|A3|letter")
      ->check(CLI::IsMember({"A4", "A3", "letter"}).description(""));
  sub->add_flag("--landscape", a.landscape, "the --page turned: wider than high");
  // The lower bound must stay above 0, which marks the option as not given.
  addDecimal(sub, "--dpi", a.dpi,
             "a PNG's pixels per inch (default 72: a point is a pixel); 10 to 1200", "N")
      ->check(CLI::Range(10.0, 1200.0).description(""));
  // Starting at 1 keeps 0 free to mean no scale, which the clash test with --page depends on.
  addWhole(sub, "--scale", a.scale,
           "points (PNG pixels at 72 dpi) per cell side (default: the most that keep the longer side within 800, at "
           "least 1; with --page: as large as the page holds)",
           "N", 1, 1000);
  sub->add_flag("--no-warnings", a.noWarnings, "say nothing of a grid drawn as qovert whose values cannot be that");
  addVerbose(sub, a, false, INT32_MIN, INT32_MAX);
  addRasterOptions(sub, a.raster, false);
}

}  // namespace ops_cli
