// terrastab-ops terrain subcommands: slope, curvature, hillshade, aspect and the
// wetness index.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "ops/utility_runs.h"
#include "stability/stability_runs.h"
#include "terrain/terrain_runs.h"
#include "cli/number_options.h"
#include "options/input_form.h"
#include "options/relief_options.h"
#include "cli/subcommands.h"

namespace ops_cli {

namespace {

// One object serves all five subcommands: addTerrainCommands binds their options to the same
// fields, which works because runParsed runs the action of one subcommand. A changed default here
// therefore reaches every subcommand that binds the field.
struct TerrainArgs : CommonArgs {
  // For slope this is the form in which slopes are written, for wetness-index the form in which
  // the --slope grid is read.
  int encoding = 0;
  HillshadeOptions hillshade;
  double flatValue = kAspectFlatValue;
  // wetness-index
  std::optional<std::string> slope, area, sinkOutput, slopeOutput, areaOutput;
  double increment = 0.01;
  FillMethod fill = FillMethod::Raise;
  bool keepSinks = false;
  // Set at registration, before the parse, because runWetnessIndex hands it to the check of the
  // input form.
  CLI::App* wetness = nullptr;
};

// Prints whatever the verbosity and returns the status, so that a caller can return the result
// directly.
int usage(const std::string& message) {
  std::fprintf(stderr, "terrastab-ops wetness-index: %s\n", message.c_str());
  return kUsageError;
}

// From an elevation grid through the pipelines' chain, or from slope and area grids.
int runWetnessIndex(TerrainArgs& a) {
  const bool fromElevation = !a.slope.has_value();
  // Has to come before any file is set up: the slope branch below dereferences a.area without
  // testing it, so a --slope without its area grid must have been turned away here.
  if (const std::string misfit = options::inputFormMisfit(a.wetness, !a.input.empty(), a.slope.has_value());
      !misfit.empty())
    return usage(misfit);
  // The outputs' record of the run: the options of the other input form do not apply.
  if (raster::Provenance* made = a.raster.provenance)
    made->drop(fromElevation ? std::vector<std::string>{"encoding"}
                             : std::vector<std::string>{"increment", "fill", "keep-sinks"});
  if (!fromElevation) {
    // wetnessIndexOf gets no input names, only the files, so the order slope, then area in this
    // list is what tells the two grids apart.
    GridFiles files(a.raster, a.format, {*a.slope, *a.area}, {a.output});
    files.describe(a.output, raster::outputMeaning(raster::OutputKind::WetnessIndex));
    // runWithFiles returns an optional status. With the last argument true it is dereferenced
    // untested; slope and curvature leave that argument out and test the result, because they have
    // an exported operation to fall back on.
    return *runWithFiles(
        files, a.verbose(), [&](GridFiles& f) { return runs::wetnessIndexOf(f, a.out(), a.encoding, a.verbose()); },
        true);
  }
  // Folds the sink output's name and a.keepSinks into one value, as wetnessIndex takes no separate
  // argument for skipping the step.
  const std::optional<std::string> sink = sinkStepName(a.sinkOutput, a.keepSinks);
  GridFiles files(a.raster, a.format, {a.input}, {a.sinkOutput, a.slopeOutput, a.areaOutput, a.output});
  files.describe(a.output, raster::outputMeaning(raster::OutputKind::WetnessIndex));
  files.describe(a.sinkOutput, raster::outputMeaning(raster::OutputKind::FilledElevation));
  // Code 0, radians: a.encoding applies to a slope grid that is read, not to the one computed
  // here.
  files.describe(a.slopeOutput, raster::slopeMeaning(0));
  files.describe(a.areaOutput, raster::outputMeaning(raster::OutputKind::SpecificArea));
  // Goes through single precision and back, so the default 0.01 reaches the run as about
  // 0.0099999998.
  const double increment = static_cast<double>(f32(a.increment));
  return *runWithFiles(
      files, a.verbose(),
      [&](GridFiles& f) {
        return runs::wetnessIndex(f, optionalName(sink), optionalName(a.slopeOutput), optionalName(a.areaOutput),
                                  a.out(), increment, a.fill, a.verbose());
      },
      true);
}

// The raster-layer run of a subcommand without an exported operation: text grids
// too go through the run's files (outputs put in place together).
template <typename Run>
int runDerived(TerrainArgs& a, raster::OutputKind kind, Run run) {
  // Hillshade and aspect differ only in the kind that describes the output and in the callable,
  // which brings its own options along.
  GridFiles files(a.raster, a.format, {a.input}, {a.output});
  files.describe(a.output, raster::outputMeaning(kind));
  return *runWithFiles(files, a.verbose(), [&](GridFiles& f) { return run(f); }, true);
}

}  // namespace

// The actions capture a reference to the options object, not a copy: CLI11 fills the fields during
// the parse, after these lambdas are made. The reference stays valid when this function returns
// because the registry owns the object.
void addTerrainCommands(Subcommands& commands) {
  TerrainArgs& a = commands.options<TerrainArgs>();
  CLI::App* sub = commands.add("slope", "slope of an elevation grid (do_Slope)",
                               "terrastab-ops slope dem.asc --encoding degrees -o slope.asc", [&a] {
                                 GridFiles files(a.raster, a.format, {a.input}, {a.output});
                                 files.describe(a.output, raster::slopeMeaning(a.encoding));
                                 // A result that holds a value is the final exit status. An empty
                                 // one means the grid was not handled here, and the exported
                                 // do_Slope below does the work.
                                 if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) {
                                       return runs::slope(f, a.out(), a.encoding, a.verbose());
                                     }))
                                   return *done;
                                 a.format = files.textFormat();
                                 // do_Slope is given file names instead of the files object, with
                                 // the format that textFormat() reported, and finish() turns its
                                 // status into the exit status.
                                 return finish(do_Slope(a.input.c_str(), a.out(), i16(a.format), i16(a.encoding),
                                                        i16(a.verbose())),
                                               a.verbose());
                               });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a.output, "slope grid");
  addFormat(sub, a.format);
  // A slope of 45 degrees is written as 0.7854 with code 0, as 1 with code 1, as 45 with code 4
  // and as 57.2957795131 with code 5.
  addEncoding(sub, a.encoding,
              "how slopes are written: 0 radians, 1 tangent, 2 sine, 3 cosine, 4 degrees, "
              "5 to 7 the tangent, sine or cosine times 57.2957795131");
  addVerbose(sub, a);
  addRasterOptions(sub, a.raster, true);
  addNodataOption(sub, a.raster);

  // The variable can be reused because CLI11 owns the subcommand and the registry keeps its own
  // pointer to it.
  sub = commands.add("curvature", "curvature of an elevation grid, positive in hollows (do_Curvature)",
                     "terrastab-ops curvature dem.asc -o curvature.asc", [&a] {
                       GridFiles files(a.raster, a.format, {a.input}, {a.output});
                       files.describe(a.output, raster::outputMeaning(raster::OutputKind::Curvature));
                       if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) {
                             return runs::curvature(f, a.out(), a.verbose());
                           }))
                         return *done;
                       // The same fallback as for slope, reached when runWithFiles returned no
                       // status.
                       a.format = files.textFormat();
                       return finish(do_Curvature(a.input.c_str(), a.out(), i16(a.format), i16(a.verbose())),
                                     a.verbose());
                     });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a.output, "curvature grid");
  addFormat(sub, a.format);
  addVerbose(sub, a);
  addRasterOptions(sub, a.raster, true);
  addNodataOption(sub, a.raster);

  // The example argument carries notes after its blank line; add() puts the whole text in the
  // footer and indents its first line only.
  sub = commands.add("hillshade", "shaded relief of an elevation grid (Horn's gradient, as gdaldem hillshade)",
                     "terrastab-ops hillshade dem.asc --azimuth 315 --altitude 45 -o hillshade.tif\n\n"
                     "Values 1 (facing away from the light) to 255 (facing it), unrounded; the outer rows and "
                     "columns\nand cells next to nodata are nodata.",
                     [&a] {
                       return runDerived(a, raster::OutputKind::Hillshade,
                                         [&](GridFiles& f) {
                                           return runs::hillshade(f, a.out(), a.hillshade, a.verbose());
                                         });
                     });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a.output, "hillshade grid");
  options::addHillshadeOptions(sub, a.hillshade);
  addFormat(sub, a.format);
  addVerbose(sub, a);
  addRasterOptions(sub, a.raster, true);
  addNodataOption(sub, a.raster);

  sub = commands.add("aspect", "aspect of an elevation grid: degrees clockwise from north (Horn, as gdaldem aspect)",
                     "terrastab-ops aspect dem.asc -o aspect.tif\n\n"
                     "The direction the slope faces, downhill, 0 to 360 (0 north, 90 east); flat cells -1 unless "
                     "--flat-value;\nthe outer rows and columns and cells next to nodata are nodata.",
                     [&a] {
                       return runDerived(a, raster::OutputKind::Aspect,
                                         [&](GridFiles& f) {
                                           return runs::aspect(f, a.out(), a.flatValue, a.verbose());
                                         });
                     });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a.output, "aspect grid");
  // The field starts as kAspectFlatValue, which applies when the option is not given. The -1 named
  // in the footer lies outside 0 to 360, so a flat cell cannot be taken for one that faces north
  // (0).
  options::addAspectFlatOption(sub, a.flatValue, "--flat-value");
  addFormat(sub, a.format);
  addVerbose(sub, a);
  addRasterOptions(sub, a.raster, true);
  addNodataOption(sub, a.raster);

  // With a = 100 and a slope of 45 degrees the tangent is 1 and the index ln(100) = 4.605; with a
  // tangent of 0.1 it is ln(1000) = 6.908, so gentler slopes score higher.
  a.wetness = commands.add(
      "wetness-index", "topographic wetness index ln(a / tan(slope)) from an elevation grid or slope and area grids",
      "terrastab-ops wetness-index dem.asc --fill priority-flood -o twi.tif\n\n"
      "a: the specific catchment area, slope: the slope angle. From an elevation grid the pipelines' sink step,\n"
      "slope and area run first (exit status 10: the filled elevation still held sinks, every grid written).\n"
      "Nodata where the slope or the area is nodata, on flat cells (tan(slope) = 0: the index is unbounded) and\n"
      "where the area is not above 0.",
      [&a] { return runWetnessIndex(a); });
  CLI::App* w = a.wetness;
  // The braced list is matched by position. Slope, area and the output names have the same type,
  // so two of them swapped would still compile and bind the wrong options.
  options::addInputFormOptions(w, {a.input, a.slope, a.area, a.sinkOutput, a.keepSinks, a.slopeOutput, a.areaOutput},
                               "from a DEM: skip the sink removal");
  addEncoding(w, a.encoding, "with --slope: how the slope grid's values are read (codes 0 to 7)");
  addOutput(w, a.output, "wetness index grid");
  addFormat(w, a.format);
  // The increment and the fill method matter only when starting from an elevation grid;
  // runWetnessIndex drops them from the provenance in the other form.
  addIncrement(w, a.increment);
  addFill(w, a.fill);
  addVerbose(w, a, true);
  addRasterOptions(w, a.raster, true);
  addNodataOption(w, a.raster);
}

}  // namespace ops_cli
