// terrastab-ops grid subcommands: random classes, cell-by-cell arithmetic and the
// format conversions.
#include <CLI/CLI.hpp>

#include <map>
#include <optional>
#include <string>

#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "ops/utility_runs.h"
#include "stability/stability_runs.h"
#include "terrain/terrain_runs.h"
#include "cli/number_options.h"
#include "cli/output_warnings.h"
#include "cli/subcommands.h"
#include "options/output_options.h"

namespace ops_cli {

namespace {

// Registers random classes, four arithmetic subcommands made from one table, and three
// conversions, all sharing one argument struct. A callback first offers the run to GridFiles,
// which handles rasters, mixed formats, side files and declared nodata. When that returns nothing,
// the callback calls the matching do_ function on the text files. The two fixed-direction
// conversions share a helper that takes raster inputs and leaves text inputs to their own
// functions.
struct GridArgs : CommonArgs {
  std::string second;
  long long count = 0, classes = 0;
  std::optional<int> toFormat;  // convert --to; ArcInfo when absent
};

// One row serves both routes: `op` runs on plain text files, and `symbol` selects the same
// calculation in the pipeline and the description of the output. The two must stay in step, or the
// result would depend on the file type.
struct Arithmetic {
  const char* name;
  const char* description;
  int16_t (*op)(const char*, const char*, const char*, int16_t, int16_t);
  char symbol;
};

constexpr Arithmetic kArithmetic[] = {
    {"add", "FIRST + SECOND, cell by cell (do_GridAdd)", do_GridAdd, '+'},
    {"subtract", "FIRST - SECOND, cell by cell (do_GridSub)", do_GridSub, '-'},
    {"multiply", "FIRST x SECOND, cell by cell (do_GridMul)", do_GridMul, '*'},
    {"divide", "FIRST / SECOND, cell by cell, inf or nan for a zero divisor (do_GridDiv)", do_GridDiv, '/'}};

}  // namespace

void addGridCommands(Subcommands& commands) {
  // The callbacks below keep references to this struct after the function returns, so it has to
  // belong to the registry and not be a local.
  GridArgs& a = commands.options<GridArgs>();
  CLI::App* sub = commands.add(
      "random-classes",
      "random classes on chosen valid cells of a grid (do_Rangrid)",
      "terrastab-ops random-classes dem.asc --count 100 --classes 5 -o classes.asc\n\nCOUNT distinct "
      "valid cells get a class from 1 to N, every other cell is nodata. The random sequence\nstarts "
      "from the clock's second: two runs within one second give the same grid.", [&a] {
        GridFiles files(a.raster, a.format, {a.input}, {a.output});
        files.describe(a.output, raster::outputMeaning(raster::OutputKind::RandomClass));
        // An empty result means that nothing has run yet and the text operation below should; a
        // usage error or failure comes back as a status and ends the callback here.
        if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) { return runs::randomClasses(f, a.out(), i16(a.count), i16(a.classes), i16(a.verbose())); })) return *done;
        a.format = files.textFormat();
        return finish(do_Rangrid(a.input.c_str(), i16(a.count), i16(a.classes), a.out(), i16(a.format),
                                 i16(a.verbose())),
                      a.verbose());
      });
  addInput(sub, a.input, "GRID", "grid whose valid cells may be chosen");
  addOutput(sub, a.output, "class grid");
  addFormat(sub, a.format);
  // Both counts are limited to the int16_t range because the callback narrows them with i16. A
  // count of 40000 is refused at parsing; without the limit it would usually wrap to -25536.
  addWhole(sub, "--count", a.count, "number of cells to classify", "N", INT16_MIN, INT16_MAX)->required();
  addWhole(sub, "--classes", a.classes, "number of classes (>= 1)", "N", INT16_MIN, INT16_MAX)->required();
  addVerbose(sub, a);
  addRasterOptions(sub, a.raster, true);
  addNodataOption(sub, a.raster);

  // The callbacks capture `op` by reference, which holds after the loop because it refers to an
  // element of the static table. Iterating by value would leave them with dangling references.
  for (const Arithmetic& op : kArithmetic) {
    sub = commands.add(op.name, op.description,
                       std::string("terrastab-ops ") + op.name +
                           " first.asc second.asc -o result.asc\n\nA cell is nodata where either input cell is.",
                       [&a, &op] {
                         // One ArcInfo and one Surfer input count as mixed, not as plain text.
                         // They take the pipeline, which reverses the second grid's rows to match
                         // the first, so the text operation below meets a pair in a single format.
                         GridFiles files(a.raster, a.format, {a.input, a.second}, {a.output});
                         files.describe(a.output, raster::arithmeticMeaning(op.symbol));
        if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) { return runs::arithmetic(f, a.out(), op.symbol, i16(a.verbose())); })) return *done;
        // Both text inputs have the same format by now, so one code is enough for the operation.
        a.format = files.textFormat();
        return finish(
                             op.op(a.input.c_str(), a.second.c_str(), a.out(), i16(a.format), i16(a.verbose())),
                             a.verbose());
                       });
    addInput(sub, a.input, "FIRST", "first grid");
    addInput(sub, a.second, "SECOND", "second grid, with the first grid's header");
    addOutput(sub, a.output, "result grid");
    addFormat(sub, a.format);
    addVerbose(sub, a);
    addRasterOptions(sub, a.raster, true);
  addNodataOption(sub, a.raster);
  }

  // Format code 2 lists the values alone, without a header; only a listing can use it.
  static const std::map<std::string, int> kOutputFormats = {
      {"arcinfo", FORMAT_ARCINFO}, {"surfer", FORMAT_SURFER}, {"values", 2}};
  sub = commands.add("convert",
                     "copy a grid from one format to another (do_ReadWrite)",
                     "terrastab-ops convert dem.asc --to values\n\nThe rows and the nodata value are copied as "
                     "they are; arc2surf and surf2arc convert the conventions too.\nA raster (any GDAL format) "
                     "converts to and from ArcInfo (.asc), Surfer (.grd, south row first) and\nGeoTIFF (.tif) "
                     "with its coordinate system; --to then names the text format of the output (or of the listing)\n"
                     "whatever its name, and values lists the cells without a header, northern row first.", [&a] {
                       // This default is for the text operation. GridFiles gets the optional
                       // itself, so that for a raster input it can tell an absent --to from an
                       // explicit arcinfo.
                       const int to = a.toFormat.value_or(FORMAT_ARCINFO);
                       GridFiles files(a.raster, a.format, {a.input}, {a.output}, a.toFormat);
                       files.describe(a.output, raster::outputMeaning(raster::OutputKind::Converted));
                       // Text to text is the operation's copy (its rows, nodata and
                       // messages), which writes nothing beside its output.
                       if (files.textOnly()) files.withoutSideFiles();
                       // Asking for bare values from a text input skips this block and goes
                       // straight to do_ReadWrite. A raster input enters it for any target, since
                       // the text operation cannot read one.
                       if (to != 2 || files.rasterInput()) {
                         if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) {
                               return runs::convert(f, a.out(), i16(a.verbose()));
                             }))
                           return *done;
                         // Reached when the pipeline declined: both sides are text, and the
                         // operation is told the format found in the input.
                         a.format = files.textFormat();
                       }
                       return finish(do_ReadWrite(a.input.c_str(), a.out(), i16(a.format), i16(to), i16(a.verbose())),
                                     a.verbose());
                     });
  addInput(sub, a.input, "GRID", "input grid");
  addOutput(sub, a.output, "output grid");
  addFormat(sub, a.format, "--from", "grid file format of the input");
  sub->add_option("--to", a.toFormat, "grid file format of the output; values: the values alone (listing only)")
      ->type_name("arcinfo|surfer|values")
      ->transform(CLI::CheckedTransformer(kOutputFormats, CLI::ignore_case).description(""))
      ->default_str("arcinfo");
  addVerbose(sub, a);
  // The name must match the option added above. It is looked up to learn whether the user forced
  // the input format, and a name that is not found counts as not given, so a forced --from would
  // be ignored.
  addRasterOptions(sub, a.raster, true, true, "--from");

  // A raster input (any GDAL format) is converted as convert would write it to a
  // Surfer or ArcInfo name: rows in the target's order, its nodata convention,
  // and NAME.prj with the raster's coordinate system.
  auto fromRaster = [&a](int to) -> std::optional<int> {
    // Works on a copy, so the output format set on the next line does not leak into the shared
    // arguments.
    RasterArgs r = a.raster;
    // The target comes from the subcommand, not from an option: arc2surf asks for surfer here and
    // surf2arc for arcinfo.
    r.outputFormat = to == FORMAT_SURFER ? "surfer" : "arcinfo";
    GridFiles files(r, FORMAT_ARCINFO, {a.input}, {a.output}, to);
    files.describe(a.output, raster::outputMeaning(raster::OutputKind::Converted));
    // The empty result tells the callback to use its own text operation; nothing has been read
    // into a grid or written at this point.
    if (!files.rasterInput()) return std::nullopt;
    // With the final true a status comes back in every case, so a raster that fails here does not
    // fall through to the text operation.
    return runWithFiles(files, a.verbose(), [&](GridFiles& f) { return runs::convert(f, a.out(), i16(a.verbose())); },
                        true);
  };
  sub = commands.add("arc2surf",
                     "ArcInfo ASCII grid (or any raster GDAL reads) to Surfer ASCII (do_Arc2Surf)",
                     "terrastab-ops arc2surf dem.asc -o dem.grd\n\nThe rows are reversed and nodata cells become "
                     "the blanking value 1.70141e38.\nA raster input is written as convert writes it to a .grd name, "
                     "with NAME.prj.", [&a, fromRaster] {
                       // fromRaster is captured by value because it is a local that is gone when
                       // the callback runs. The copy still refers to the registry's arguments, so
                       // it sees the parsed names.
                       if (auto done = fromRaster(FORMAT_SURFER)) return *done;
                       return finish(do_Arc2Surf(a.input.c_str(), a.out(), i16(a.verbose())), a.verbose());
                     });
  addInput(sub, a.input, "GRID", "ArcInfo ASCII grid, or a raster");
  addOutput(sub, a.output, "Surfer ASCII grid", true);
  addVerbose(sub, a);
  addRasterOptions(sub, a.raster, false);
  // Added separately because addRasterOptions, called with false, returns before it reaches the
  // output flags, and this is the one that still applies to a text output.
  options::addNoAuxFlag(sub, a.raster.noAux);

  sub = commands.add("surf2arc",
                     "Surfer ASCII grid (or any raster GDAL reads) to ArcInfo ASCII (do_Surf2Arc)",
                     "terrastab-ops surf2arc dem.grd -o dem.asc\n\nThe rows are reversed and blanked cells become "
                     "-9999.\nA raster input is written as convert writes it to an .asc name (its own nodata value), "
                     "with NAME.prj.", [&a, fromRaster] {
                       if (auto done = fromRaster(FORMAT_ARCINFO)) return *done;
                       // The warning helper is given the status with its sign, before finish turns
                       // a failure into a positive exit status. A raster input has already
                       // returned above, so the helper deals with text grids.
                       return finish(warnAfterSurf2Arc(do_Surf2Arc(a.input.c_str(), a.out(), i16(a.verbose())),
                                                       a.input.c_str()),
                                     a.verbose());
                     });
  addInput(sub, a.input, "GRID", "Surfer ASCII grid, or a raster");
  addOutput(sub, a.output, "ArcInfo ASCII grid", true);
  addVerbose(sub, a);
  addRasterOptions(sub, a.raster, false);
  // As in arc2surf, the flag has to be added by hand because the output options are switched off
  // on the line before.
  options::addNoAuxFlag(sub, a.raster.noAux);
}

}  // namespace ops_cli
