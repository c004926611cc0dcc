// terrastab-ops sink subcommands: check-sinks, remove-sinks, remove-sinks2.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>

#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "ops/utility_runs.h"
#include "stability/stability_runs.h"
#include "terrain/terrain_runs.h"
#include "cli/number_options.h"
#include "cli/output_warnings.h"
#include "cli/subcommands.h"

namespace ops_cli {

namespace {

// One object serves the three subcommands, so a default set here holds for each of them. maxPasses
// is wider than either method's parameter and is narrowed at the calls; the bound given with each
// --max-passes option keeps that narrowing from changing the number.
struct SinkArgs : CommonArgs {
  double increment = 0.01;
  long long maxPasses = 100;
  FillMethod fill = FillMethod::Raise;
};

}  // namespace

// The callbacks registered here run only after the command line is parsed, when this function has
// returned. They keep references to the options and the memory settings, so both must live in
// `commands`, not on this stack.
void addSinkCommands(Subcommands& commands) {
  SinkArgs& a = commands.options<SinkArgs>();
  const MemoryArgs& memory = commands.memory();
  CLI::App* sub = commands.add(
      "check-sinks",
      "check an elevation grid for sinks (do_CheckSinks)",
      "terrastab-ops check-sinks dem.asc -v 3\n\nExit status 0: no sinks; 1: sinks found. With a negative -v (a "
      "counting report level) the number of sinks\nis printed on standard output.", [&a] {
        const int v = a.verbose();
        GridFiles files(a.raster, a.format, {a.input}, {});
        // Both branches give the same kind of result: negative on failure, a count of sinks when v
        // is negative, otherwise 1 for a grid without sinks.
        const int result = files.textOnly() ? do_CheckSinks(a.input.c_str(), i16(files.textFormat()), i16(v))
                                            : runs::checkSinks(files, v);
        // Failure must be tested before the count, since a negative status would otherwise be
        // printed as a number of sinks.
        if (result < 0) return finish(result, v);
        if (v < 0) {  // a count
          std::printf("%d\n", result);
          // The count itself is not the exit status: 256 sinks would wrap to 0 where only eight
          // bits are kept.
          return result > 0 ? 1 : 0;
        }
        // The meaning flips between the modes: a result of 1 is exit status 0 here (no sinks), but
        // exit status 1 above (one sink counted).
        return result == 1 ? 0 : 1;
      });
  addInput(sub, a.input, "DEM", "elevation grid");
  addFormat(sub, a.format);
  addVerbose(sub, a, true);
  addRasterOptions(sub, a.raster, false);
  addNodataOption(sub, a.raster);

  sub = commands.add("remove-sinks", "raise the sinks of an elevation grid, first method (do_RemoveSinks)",
                     "terrastab-ops remove-sinks dem.asc --increment 0.01 --max-passes 100 -o filled.asc", [&a, &memory] {
                       GridFiles files(a.raster, a.format, {a.input}, {a.output});
        files.describe(a.output, raster::outputMeaning(raster::OutputKind::FilledElevation));
        // A budgeted run never reaches the paths below. It takes only the priority flood, so the
        // job carries no pass limit.
        if (memory.given()) {
          if (a.fill != FillMethod::PriorityFlood)
            return refuseUnderMemory("the raise fill climbs pass after pass over the whole grid: use --fill "
                                     "priority-flood");
          MemoryJob job;
          job.kind = MemoryJob::Kind::Fill;
          job.input = a.input;
          job.filled = a.output;
          // Rounded to single precision and widened again, as in the unbudgeted run: 0.01 becomes
          // about 0.00999999978, and the filled elevations depend on that step.
          job.increment = static_cast<double>(f32(a.increment));
          return runWithinMemory(memory, files, job, a.verbose());
        }
        // An empty result leaves the run to do_RemoveSinks below. That operation takes no fill
        // method, so the last argument keeps any fill but the raise on this path, even when the
        // files are text.
        if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) {
              f.measureFirstLargest();
              return runs::removeSinks(f, a.out(), static_cast<double>(f32(a.increment)), i16(a.maxPasses),
                                       i16(a.verbose()), a.fill);
            }, a.fill != FillMethod::Raise)) {
          // A fill written as text rounds, whichever fill and input; a raster keeps
          // every double.
          const std::optional<int> text = a.output ? files.textFormatOf(*a.output) : std::nullopt;
          // Only a successful run with a named text output is checked, and the warning leaves the
          // exit status as it was.
          if (*done == 0 && text)
            warnAfterFillWritten(files.firstLargest(), *text, static_cast<double>(f32(a.increment)), a.out());
          return *done;
        }
        // Settled before the call because both the operation and the warning after it read
        // a.format.
        a.format = files.textFormat();
        return finish(warnAfterFill(do_RemoveSinks(a.input.c_str(), a.out(), i16(a.format), f32(a.increment),
                                                    i16(a.maxPasses), i16(a.verbose())),
                                    true, a.input.c_str(), a.format, static_cast<double>(f32(a.increment)),
                                    a.out()),
                                     a.verbose());
                     });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a.output, "sink-free elevation grid");
  addFormat(sub, a.format);
  addIncrement(sub, a.increment);
  addFill(sub, a.fill);
  // The limit is passed through i16, hence the 16-bit bound of 32767.
  addMaxPasses(sub, a.maxPasses, "most passes over the grid (raise fill; 0 runs none)", INT16_MAX)
      ->default_str("100");
  addVerbose(sub, a, true);
  addRasterOptions(sub, a.raster, true);
  addNodataOption(sub, a.raster);

  sub = commands.add(
      "remove-sinks2",
      "raise the sinks of an elevation grid, second method (do_RemoveSinks2)",
      "terrastab-ops remove-sinks2 dem.asc --output-format surfer -o filled.grd\n\nThe second method's sink "
      "test lets sinks on the edge or next to nodata drain.", [&a] {
        GridFiles files(a.raster, a.format, {a.input}, {a.output});
        files.describe(a.output, raster::outputMeaning(raster::OutputKind::FilledElevation));
        // Text to text is the operation's own run (its row order and nodata in the
        // other format, its warnings of a fill the text undoes), which writes
        // nothing beside its output.
        if (files.textOnly()) files.withoutSideFiles();
        // No fill choice is passed here, and the increment stays in double precision, unlike in
        // the first method.
        if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) { return runs::removeSinks2(f, a.out(), a.increment, static_cast<int32_t>(a.maxPasses), a.verbose()); })) return *done;
        // The input's format has to be known first, since textOutputFormat takes it to settle the
        // output's.
        a.format = files.textFormat();
        return finish(warnAfterFill(do_RemoveSinks2(a.input.c_str(), a.out(), a.format, files.textOutputFormat(a.format),
                                      a.increment, static_cast<int32_t>(a.maxPasses), a.verbose()),
                                    true, a.input.c_str(), a.format, a.increment),
                      a.verbose());
      });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a.output, "sink-free elevation grid");
  addFormat(sub, a.format, "--format", "grid file format of the input (and of the output unless --output-format)");
  addOutputFormat(sub, a.raster, "grid file format of the output: arcinfo, surfer or a GDAL raster driver (default: --format, or by the output's extension)");
  addNodataOption(sub, a.raster);
  addIncrement(sub, a.increment);
  // This method takes a 32-bit limit, so 40000 passes fit here though they exceed the bound of
  // remove-sinks.
  addMaxPasses(sub, a.maxPasses, "most passes over the grid (0 runs none)", INT32_MAX)
      ->default_str("100");
  // The level reaches this method without i16, so the full 32-bit range is accepted.
  addVerbose(sub, a, true, INT32_MIN, INT32_MAX);
}

}  // namespace ops_cli
