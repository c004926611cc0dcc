#pragma once
// The options most subcommands of terrastab-ops share: the input grid, the output,
// the grid file format, the verbose level, the slope encoding and the fill increment.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "cli/grid_files.h"
#include "grid/status.h"
#include "ops/utility_runs.h"
#include "stability/stability_runs.h"
#include "terrain/terrain_runs.h"

namespace CLI {
class App;
}

namespace ops_cli {

// What every operation subcommand is given.
struct CommonArgs {
  std::string input;
  std::optional<std::string> output;
  int format = FORMAT_ARCINFO;
  bool quiet = false;
  long long level = 1;
  bool progress = false;  // --progress: read by the registry (Subcommands::runParsed)
  RasterArgs raster;

  int verbose() const { return quiet ? 0 : static_cast<int>(level); }
  const char* out() const { return output ? output->c_str() : nullptr; }
};

// A file name option's value, or null when it was not given.
inline const char* optionalName(const std::optional<std::string>& n) { return n ? n->c_str() : nullptr; }

// The name the pipelines' sink step takes from --sink-output and --keep-sinks: "!"
// skips the step; a file whose name begins with "!" (which would skip it too) is
// reached through the current folder; none when the filled grid is not written.
std::optional<std::string> sinkStepName(const std::optional<std::string>& sinkOutput, bool keepSinks);

// The grid file formats by name.
extern const std::map<std::string, int> kFormats;

void addInput(CLI::App* app, std::string& target, const std::string& name, const std::string& help);
void addOutput(CLI::App* app, std::optional<std::string>& output, const std::string& what, bool required = false,
               const std::string& absent = "; listed on standard output when absent");
void addFormat(CLI::App* app, int& format, const std::string& name = "--format",
               const std::string& help = "grid file format of the inputs and outputs");
// --output-format arcinfo|surfer|DRIVER of the operations with an output format code
// of their own (defaulting to --format when absent), with the raster options.
void addOutputFormat(CLI::App* app, RasterArgs& r, const std::string& help);
void addEncoding(CLI::App* app, int& encoding, const std::string& help);
// Verbose: 1 unless told otherwise; `lo`..`hi` is the range of the operation's argument.
// With -q and -v, --progress (options/progress_lines.h).
// sinkLevels: the operation's sink checks also read it as a report level.
void addVerbose(CLI::App* app, CommonArgs& a, bool sinkLevels = false, long long lo = INT16_MIN,
                long long hi = INT16_MAX);
void addIncrement(CLI::App* app, double& increment);
// --fill raise|priority-flood: the depression fill of the first method's sink step.
void addFill(CLI::App* app, FillMethod& fill);

// The operations' narrow argument types.
inline int16_t i16(long long v) { return static_cast<int16_t>(v); }
inline float f32(double v) { return static_cast<float>(v); }

}  // namespace ops_cli
