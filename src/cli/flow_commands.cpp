// terrastab-ops flow subcommands: area and flow-distance.
#include <CLI/CLI.hpp>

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
#include "terrain/flow.h"
#include "terrain/flow_ops.h"

namespace ops_cli {

namespace {

// Registers two subcommands that share one argument struct, and runs them through GridFiles, which
// settles formats and output routes from the parsed names. The area callback has three ways to
// run: within a memory limit, through the grid pipeline, or by the plain text operation when the
// pipeline declines. The flow-distance callback uses the pipeline for text files too, then may
// warn about the filled grid it wrote. Output meanings are set before a run because they are
// looked up by file name during writing.
struct FlowArgs : CommonArgs {
  bool noDivide = false, checkSinks = false;
  std::optional<std::string> sinkOutput, directionOutput;
  double increment = 0.01;
  long long maxPasses = 100;
  FillMethod fill = FillMethod::Raise;
};

}  // namespace

void addFlowCommands(Subcommands& commands) {
  FlowArgs& a = commands.options<FlowArgs>();
  // Held as a reference and asked inside the callback, because whether a limit was given is known
  // only after parsing.
  const MemoryArgs& memory = commands.memory();
  CLI::App* sub = commands.add("area",
                               "specific catchment area by multiple-flow-direction partition (do_Area)",
                               "terrastab-ops area filled.asc --check-sinks -o area.asc\n\nExit status 10: "
                               "--check-sinks found sinks (the area grid is written all the same).", [&a, &memory] {
                                 // Built inside the callback, not at registration: the constructor
                                 // looks at the input file and at the parsed output names. An
                                 // output that was not given is skipped.
                                 GridFiles files(a.raster, a.format, {a.input}, {a.output});
                                 files.describe(a.output, raster::outputMeaning(a.noDivide ? raster::OutputKind::ContributingArea
                                                                                          : raster::OutputKind::SpecificArea));
        // Tested before the other routes, so a memory limit also governs runs on plain text files.
        // The status returned is used as the exit status without passing through finish here.
        if (memory.given()) {
          MemoryJob job;
          job.kind = MemoryJob::Kind::Area;
          job.input = a.input;
          job.area = a.output;
          job.noDivide = a.noDivide;
          job.checkSinks = a.checkSinks;
          return runWithinMemory(memory, files, job, a.verbose());
        }
        // An empty result means that the files are all plain text, with no side files to write and
        // no declared nodata value, and that nothing has run yet. Anything else, a usage error
        // included, is the final exit status.
        if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) { return runs::area(f, a.out(), a.noDivide ? 1 : 0, a.checkSinks ? 1 : 0, i16(a.verbose())); })) return *done;
        // Passes on the format found in the input: a Surfer file given without --format starts
        // with a.format at FORMAT_ARCINFO, and do_Area would be told the wrong format if this were
        // dropped.
        a.format = files.textFormat();
        // finish leaves zero and positive statuses alone, so the 10 for sinks found reaches the
        // shell as 10, while a failure of -3 becomes 3.
        return finish(do_Area(a.input.c_str(), a.out(), i16(a.format), a.noDivide ? 1 : 0,
                                                       a.checkSinks ? 1 : 0, i16(a.verbose())),
                                               a.verbose());
                               });
  addInput(sub, a.input, "DEM", "elevation grid, best without sinks");
  addOutput(sub, a.output, "area grid");
  addFormat(sub, a.format);
  sub->add_flag("--no-divide", a.noDivide, "the contributing area in square units, not divided by the cell size");
  sub->add_flag("--check-sinks", a.checkSinks, "check the elevation for sinks first");
  // The default range is that of int16_t, which matches the i16 conversions in the callback.
  addVerbose(sub, a, true);
  addRasterOptions(sub, a.raster, true);
  addNodataOption(sub, a.raster);

  // From here `sub` is the second subcommand; options added below no longer belong to area.
  sub = commands.add("flow-distance",
                     "flow directions and distance to an outlet (do_FlowDistance)",
                     "terrastab-ops flow-distance dem.asc --direction-output direction.asc -o distance.asc\n\n"
                     "Removes the sinks by the second method, then gives each cell the direction of steepest "
                     "descent (0 east,\n1 south-east, 2 south, ... 7 north-east, -1 none) and the distance along "
                     "those directions to an outlet.\nWith --fill priority-flood the priority flood fills the "
                     "depressions instead (the edge and the cells next to\nnodata keep their elevation).", [&a] {
                       GridFiles files(a.raster, a.format, {a.input}, {a.sinkOutput, a.directionOutput, a.output});
                       files.describe(a.sinkOutput, raster::outputMeaning(raster::OutputKind::FilledElevation));
                       files.describe(a.directionOutput, raster::outputMeaning(raster::OutputKind::FlowDirection));
                       files.describe(a.output, raster::outputMeaning(raster::OutputKind::FlowDistance));
                       // Text files too go through the recipe, so that the outputs are
                       // put in place together.
                       const int status = *runWithFiles(files, a.verbose(), [&](GridFiles& f) {
                         // Must be asked for before the recipe reads the first grid, as the
                         // largest magnitude is taken during that read and used after the run. The
                         // final true argument makes runWithFiles return a status for text files
                         // as well, so its result can be dereferenced.
                         f.measureFirstLargest();
                         return runs::flowDistance(f, optionalName(a.sinkOutput), optionalName(a.directionOutput),
                                                   a.out(), a.increment, static_cast<int32_t>(a.maxPasses),
                                                   a.verbose(), a.fill);
                       }, true);
                       // Stays empty when no filled grid was asked for or when it goes to a GDAL
                       // raster; the warning below concerns text output alone.
                       const std::optional<int> text =
                           a.sinkOutput ? files.textFormatOf(*a.sinkOutput) : std::nullopt;
                       // Any status other than 0 skips the warning, positive ones included.
                       if (text && status == 0)
                         warnAfterFillWritten(files.firstLargest(), *text, a.increment, a.sinkOutput->c_str());
                       return status;
                     });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a.output, "distance-to-outlet grid");
  sub->add_option("--sink-output", a.sinkOutput, "sink-free elevation grid (not written when absent)")
      ->type_name("FILE");
  sub->add_option("--direction-output", a.directionOutput, "flow direction grid (not written when absent)")
      ->type_name("FILE");
  addFormat(sub, a.format, "--format",
            "grid file format of the input (and of the outputs unless --output-format)");
  // Also adds the raster options, so addRasterOptions must not be called here too: its options
  // would be registered twice.
  addOutputFormat(sub, a.raster, "grid file format of the outputs: arcinfo, surfer or a GDAL raster driver (default: --format, or by the outputs' extension)");
  addNodataOption(sub, a.raster);
  addIncrement(sub, a.increment);
  addFill(sub, a.fill);
  // The upper limit keeps the value within the int32_t it is cast to in the callback.
  addMaxPasses(sub, a.maxPasses, "most passes of the sink removal (0 runs none)", INT32_MAX)
      ->default_str("100");
  // The wider range fits because this operation takes the level as an int, without the i16
  // conversion used by area.
  addVerbose(sub, a, true, INT32_MIN, INT32_MAX);
}

}  // namespace ops_cli
