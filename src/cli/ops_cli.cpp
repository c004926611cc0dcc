#include "cli/ops_cli.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grid/number_text.h"
#include "grid/parallel.h"
#include "grid/status.h"
#include "cli/map_png.h"
#include "terrain/flow.h"

namespace {

constexpr int kUsageError = 2;

// Everything one invocation can be given; each subcommand binds the members it uses.
struct Args {
  std::string input;
  std::string second;
  std::optional<std::string> output;
  std::optional<std::string> sinkOutput, slopeOutput, areaOutput, directionOutput, relief;
  bool keepSinks = false;
  int format = FORMAT_ARCINFO;
  std::optional<int> outputFormat;
  int toFormat = FORMAT_ARCINFO;
  int encoding = 0;
  double density = 0.0, frictionAngle = 0.0, soilDepth = 0.0, cohesion = 0.0;
  double increment = 0.01;
  long long maxPasses = 100;
  long long count = 0, classes = 0;
  bool noDivide = false, checkSinks = false;
  bool quiet = false;
  long long level = 1;
  std::string kind;
  long long scale = 0;

  int verbose() const { return quiet ? 0 : static_cast<int>(level); }
  const char* out() const { return output ? output->c_str() : nullptr; }
  static const char* name(const std::optional<std::string>& n) { return n ? n->c_str() : nullptr; }
};

// ---- number options -------------------------------------------------------------
// Numbers are plain decimal text (no hexadecimal, no inf or nan), read as the grid
// files' numbers are, so "1e3" and "0.5" mean what they say everywhere.

bool parseDecimal(const std::string& text, double& value) {
  if (text.empty() || std::strspn(text.c_str(), "0123456789+-.eE") != text.size()) return false;
  return numtext::parseDouble(text.data(), text.data() + text.size(), value);
}

bool parseWhole(const std::string& text, long long& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  return first != last && ec == std::errc() && end == last;
}

CLI::Option* addDecimal(CLI::App* app, const std::string& name, double& target, const std::string& help,
                        const std::string& unit) {
  CLI::Option* o = app->add_option_function<std::string>(
      name, [&target](const std::string& text) { parseDecimal(text, target); }, help);
  o->type_name(unit)->check(CLI::Validator(
      [](std::string& text) {
        double v = 0.0;
        return parseDecimal(text, v) ? std::string() : "not a decimal number: " + text;
      },
      "", "DECIMAL"));
  return o;
}

CLI::Option* addWhole(CLI::App* app, const std::string& name, long long& target, const std::string& help,
                      const std::string& unit, long long lo, long long hi) {
  CLI::Option* o = app->add_option_function<std::string>(
      name, [&target](const std::string& text) { parseWhole(text, target); }, help);
  o->type_name(unit)->check(CLI::Validator(
      [lo, hi](std::string& text) {
        long long v = 0;
        if (!parseWhole(text, v)) return "not a whole number: " + text;
        if (v < lo || v > hi) return text + " is outside " + std::to_string(lo) + " to " + std::to_string(hi);
        return std::string();
      },
      "", "WHOLE"));
  return o;
}

// ---- shared options ---------------------------------------------------------------

const std::map<std::string, int> kFormats = {{"arcinfo", FORMAT_ARCINFO}, {"surfer", FORMAT_SURFER}};
// Format code 2 lists the values alone, without a header; only a listing can use it.
const std::map<std::string, int> kOutputFormats = {
    {"arcinfo", FORMAT_ARCINFO}, {"surfer", FORMAT_SURFER}, {"values", 2}};
const std::map<std::string, int> kEncodings = {{"radians", 0},        {"tangent", 1},       {"sine", 2},
                                               {"cosine", 3},         {"degrees", 4},       {"scaled-tangent", 5},
                                               {"scaled-sine", 6},    {"scaled-cosine", 7}};
const std::map<std::string, MapKind> kKinds = {
    {"elevation", MapKind::Elevation}, {"slope", MapKind::Slope}, {"qovert", MapKind::QoverT}};

void addInput(CLI::App* app, std::string& target, const std::string& name, const std::string& help) {
  app->add_option(name, target, help)->required()->type_name("");
}

void addOutput(CLI::App* app, Args& a, const std::string& what, bool required = false,
               const std::string& absent = "; listed on standard output when absent") {
  CLI::Option* o = app->add_option("-o,--output", a.output, required ? what : what + absent);
  o->type_name("FILE");
  if (required) o->required();
}

void addFormat(CLI::App* app, Args& a, const std::string& name = "--format",
               const std::string& help = "grid file format of the inputs and outputs") {
  app->add_option(name, a.format, help)
      ->type_name("arcinfo|surfer")
      ->transform(CLI::CheckedTransformer(kFormats, CLI::ignore_case).description(""))
      ->default_str("arcinfo");
}

void addEncoding(CLI::App* app, Args& a, const std::string& help) {
  app->add_option("--encoding", a.encoding, help)
      ->type_name("radians|tangent|sine|cosine|degrees|scaled-tangent|scaled-sine|scaled-cosine")
      ->transform(CLI::CheckedTransformer(kEncodings, CLI::ignore_case).description(""))
      ->default_str("radians");
}

// Verbose: 1 unless told otherwise; `lo`..`hi` is the range of the operation's argument.
// sinkLevels: the operation's sink checks also read it as a report level.
void addVerbose(CLI::App* app, Args& a, bool sinkLevels = false, long long lo = INT16_MIN,
                long long hi = INT16_MAX) {
  CLI::Option* q = app->add_flag("-q,--quiet", a.quiet, "no progress messages (verbose 0)");
  addWhole(app, "-v,--verbose", a.level,
           sinkLevels ? "verbose, also the sink checks' report level: 0 quiet, 1 progress messages (default), 2 "
                        "and 3 more detail; -1 to -4 as 0 to 3, with the sinks counted"
                      : "verbose: 0 quiet, any other value progress messages (default 1)",
           "N", lo, hi)
      ->excludes(q);
}

void addIncrement(CLI::App* app, Args& a) {
  addDecimal(app, "--increment", a.increment,
             "fill increment, grid z units: a sink is raised to its lowest neighbour plus this (> 0)", "Z")
      ->default_str("0.01");
}

void addSoil(CLI::App* app, Args& a, bool cohesive) {
  addDecimal(app, "--density", a.density, "soil bulk density, kg/m3 (water: 1000)", "KG_PER_M3")->required();
  addDecimal(app, "--friction-angle", a.frictionAngle, "soil friction angle, degrees", "DEGREES")->required();
  if (!cohesive) return;
  addDecimal(app, "--soil-depth", a.soilDepth, "soil depth, metres (the grids' length unit)", "M")->required();
  addDecimal(app, "--cohesion", a.cohesion, "soil cohesion, N/m2", "N_PER_M2")->required();
}

int16_t i16(long long v) { return static_cast<int16_t>(v); }
float f32(double v) { return static_cast<float>(v); }

// The exit status of an operation's result. A failure's message has no line end
// of its own, so one is added when messages are on.
int finish(int status, int verbose) {
  if (status >= 0) return status;
  if (verbose != 0) std::fputs("\n", stderr);
  return -status;
}

// A sink-removed grid name beginning with "!" tells the pipelines to skip the sink
// step; a file of such a name is reached through the current folder instead.
std::string sinkFileName(const std::string& name) { return name.rfind('!', 0) == 0 ? "./" + name : name; }

const char* const kMainFooter =
    "Exit status: 0 on success; 2 for a usage error; check-sinks: 1 when the grid has sinks; area, pipeline,\n"
    "pipeline-cohesive: 10 when every grid was written but the elevation used for the area still held sinks;\n"
    "otherwise the magnitude of the operation's failing status (22 a grid cannot be opened, 23 a grid file is\n"
    "malformed, 7 a second grid's header differs, 21 an output cannot be written, 9 a bad argument, 6 a bad\n"
    "format code, 11 not enough memory).\n"
    "\n"
    "Example (the whole chain from an elevation grid, then a map of the result):\n"
    "  terrastab-ops pipeline-cohesive dem.asc --density 1700 --friction-angle 35 --soil-depth 1 \\\n"
    "      --cohesion 2000 -o qovert.asc\n"
    "  terrastab-ops map qovert.asc --relief dem.asc -o qovert.png\n"
    "\n"
    "Run terrastab-ops SUBCOMMAND --help for the options of one subcommand.";

}  // namespace

int runOps(int argc, const char* const* argv) {
  Args a;
  CLI::App app("Every terrastab operation from the shell: the operation's own results, messages on standard\n"
               "error and statuses; grids without -o are listed on standard output.",
               "terrastab-ops");
  app.require_subcommand(1);
  app.footer(kMainFooter);
  long long threads = 0;
  addWhole(&app, "--threads", threads,
           "threads for reading, writing and the whole-grid loops (default: as many as the machine has); "
           "the results are the same for any number",
           "N", 1, 1024);
  std::vector<std::pair<CLI::App*, std::function<int()>>> actions;
  auto command = [&](const std::string& name, const std::string& description, const std::string& example,
                     std::function<int()> action) {
    CLI::App* sub = app.add_subcommand(name, description);
    sub->footer("Example:\n  " + example);
    actions.emplace_back(sub, std::move(action));
    return sub;
  };
  // ---- terrain ----
  CLI::App* sub = command("slope", "slope of an elevation grid (do_Slope)",
                          "terrastab-ops slope dem.asc --encoding degrees -o slope.asc", [&] {
                            return finish(do_Slope(a.input.c_str(), a.out(), i16(a.format), i16(a.encoding),
                                                   i16(a.verbose())),
                                          a.verbose());
                          });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a, "slope grid");
  addFormat(sub, a);
  addEncoding(sub, a, "how slopes are written: 0 radians, 1 tangent, 2 sine, 3 cosine, 4 degrees, "
                      "5 to 7 the tangent, sine or cosine times 57.2957795131");
  addVerbose(sub, a);

  sub = command("curvature", "curvature of an elevation grid, positive in hollows (do_Curvature)",
                "terrastab-ops curvature dem.asc -o curvature.asc", [&] {
                  return finish(do_Curvature(a.input.c_str(), a.out(), i16(a.format), i16(a.verbose())),
                                a.verbose());
                });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a, "curvature grid");
  addFormat(sub, a);
  addVerbose(sub, a);

  sub = command(
      "check-sinks",
      "check an elevation grid for sinks (do_CheckSinks)",
      "terrastab-ops check-sinks dem.asc -v 3\n\nExit status 0: no sinks; 1: sinks found. With a negative -v (a "
      "counting report level) the number of sinks\nis printed on standard output.", [&] {
        const int v = a.verbose();
        const int result = do_CheckSinks(a.input.c_str(), i16(a.format), i16(v));
        if (result < 0) return finish(result, v);
        if (v < 0) {  // a count
          std::printf("%d\n", result);
          return result > 0 ? 1 : 0;
        }
        return result == 1 ? 0 : 1;
      });
  addInput(sub, a.input, "DEM", "elevation grid");
  addFormat(sub, a);
  addVerbose(sub, a, true);

  sub = command("remove-sinks", "raise the sinks of an elevation grid, first method (do_RemoveSinks)",
                "terrastab-ops remove-sinks dem.asc --increment 0.01 --max-passes 100 -o filled.asc", [&] {
                  return finish(do_RemoveSinks(a.input.c_str(), a.out(), i16(a.format), f32(a.increment),
                                               i16(a.maxPasses), i16(a.verbose())),
                                a.verbose());
                });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a, "sink-free elevation grid");
  addFormat(sub, a);
  addIncrement(sub, a);
  addWhole(sub, "--max-passes", a.maxPasses, "most passes over the grid", "N", INT16_MIN, INT16_MAX)
      ->default_str("100");
  addVerbose(sub, a, true);

  sub = command(
      "remove-sinks2",
      "raise the sinks of an elevation grid, second method (do_RemoveSinks2)",
      "terrastab-ops remove-sinks2 dem.asc --output-format surfer -o filled.grd\n\nThe second method's sink "
      "test lets sinks on the edge or next to nodata drain.", [&] {
        return finish(do_RemoveSinks2(a.input.c_str(), a.out(), a.format, a.outputFormat.value_or(a.format),
                                      a.increment, static_cast<int32_t>(a.maxPasses), a.verbose()),
                      a.verbose());
      });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a, "sink-free elevation grid");
  addFormat(sub, a, "--format", "grid file format of the input (and of the output unless --output-format)");
  sub->add_option("--output-format", a.outputFormat, "grid file format of the output (default: --format)")
      ->type_name("arcinfo|surfer")
      ->transform(CLI::CheckedTransformer(kFormats, CLI::ignore_case).description(""));
  addIncrement(sub, a);
  addWhole(sub, "--max-passes", a.maxPasses, "most passes over the grid", "N", INT32_MIN, INT32_MAX)
      ->default_str("100");
  addVerbose(sub, a, true, INT32_MIN, INT32_MAX);

  sub = command("area",
                "specific catchment area by multiple-flow-direction partition (do_Area)",
                "terrastab-ops area filled.asc --check-sinks -o area.asc\n\nExit status 10: --check-sinks "
                "found sinks (the area grid is written all the same).", [&] {
                  return finish(do_Area(a.input.c_str(), a.out(), i16(a.format), a.noDivide ? 1 : 0,
                                        a.checkSinks ? 1 : 0, i16(a.verbose())),
                                a.verbose());
                });
  addInput(sub, a.input, "DEM", "elevation grid, best without sinks");
  addOutput(sub, a, "area grid");
  addFormat(sub, a);
  sub->add_flag("--no-divide", a.noDivide,
                "the contributing area in square units, not divided by the cell size");
  sub->add_flag("--check-sinks", a.checkSinks, "check the elevation for sinks first");
  addVerbose(sub, a, true);

  sub = command("flow-distance",
                "flow directions and distance to an outlet (do_FlowDistance)",
                "terrastab-ops flow-distance dem.asc --direction-output direction.asc -o distance.asc\n\n"
                "Removes the sinks by the second method, then gives each cell the direction of steepest descent "
                "(0 east,\n1 south-east, 2 south, ... 7 north-east, -1 none) and the distance along those "
                "directions to an outlet.", [&] {
                  return finish(do_FlowDistance(a.input.c_str(), Args::name(a.sinkOutput),
                                                Args::name(a.directionOutput), a.out(), a.format,
                                                a.outputFormat.value_or(a.format), a.increment,
                                                static_cast<int32_t>(a.maxPasses), a.verbose()),
                                a.verbose());
                });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a, "distance-to-outlet grid");
  sub->add_option("--sink-output", a.sinkOutput, "sink-free elevation grid (not written when absent)")
      ->type_name("FILE");
  sub->add_option("--direction-output", a.directionOutput, "flow direction grid (not written when absent)")
      ->type_name("FILE");
  addFormat(sub, a, "--format", "grid file format of the input (and of the outputs unless --output-format)");
  sub->add_option("--output-format", a.outputFormat, "grid file format of the outputs (default: --format)")
      ->type_name("arcinfo|surfer")
      ->transform(CLI::CheckedTransformer(kFormats, CLI::ignore_case).description(""));
  addIncrement(sub, a);
  addWhole(sub, "--max-passes", a.maxPasses, "most passes of the sink removal", "N", INT32_MIN, INT32_MAX)
      ->default_str("100");
  addVerbose(sub, a, true, INT32_MIN, INT32_MAX);

  // ---- stability ----
  const std::string slopeEncodingHelp =
      "how the slope grid's values are read: radians, tangent, sine, cosine, degrees, or one of the scaled forms "
      "(codes 0 to 7)";
  sub = command("qovert", "cohesionless log10(q/T) from slope and area grids (do_QoverT)",
                "terrastab-ops qovert slope.asc area.asc --density 1700 --friction-angle 35 -o qovert.asc", [&] {
                  return finish(do_QoverT(a.input.c_str(), a.second.c_str(), a.out(), i16(a.format),
                                          i16(a.encoding), f32(a.density), f32(a.frictionAngle), i16(a.verbose())),
                                a.verbose());
                });
  addInput(sub, a.input, "SLOPE", "slope grid");
  addInput(sub, a.second, "AREA", "specific catchment area grid, with the slope grid's header");
  addOutput(sub, a, "log10(q/T) grid");
  addFormat(sub, a);
  addEncoding(sub, a, slopeEncodingHelp);
  addSoil(sub, a, false);
  addVerbose(sub, a);

  sub = command("qovert-cohesive", "cohesive log10(q/T) from slope and area grids (do_Tarvex)",
                "terrastab-ops qovert-cohesive slope.asc area.asc --density 1700 --friction-angle 35 "
                "--soil-depth 1 --cohesion 2000 -o qovert.asc",
                [&] {
                  return finish(do_Tarvex(a.input.c_str(), a.second.c_str(), a.out(), i16(a.format),
                                          i16(a.encoding), f32(a.density), f32(a.frictionAngle), f32(a.soilDepth),
                                          f32(a.cohesion), i16(a.verbose())),
                                a.verbose());
                });
  addInput(sub, a.input, "SLOPE", "slope grid");
  addInput(sub, a.second, "AREA", "specific catchment area grid, with the slope grid's header");
  addOutput(sub, a, "log10(q/T) grid");
  addFormat(sub, a);
  addEncoding(sub, a, slopeEncodingHelp);
  addSoil(sub, a, true);
  addVerbose(sub, a);

  // The pipelines: the sink step runs unless --keep-sinks; intermediate grids are
  // written only when named.
  auto pipelineSink = [&]() -> std::optional<std::string> {
    if (a.keepSinks) return std::string("!");
    if (a.sinkOutput) return sinkFileName(*a.sinkOutput);
    return std::nullopt;
  };
  auto addPipeline = [&](CLI::App* p, bool cohesive) {
    addInput(p, a.input, "DEM", "elevation grid");
    addOutput(p, a, "log10(q/T) grid");
    CLI::Option* sink =
        p->add_option("--sink-output", a.sinkOutput, "sink-free elevation grid (not written when absent)")
            ->type_name("FILE");
    p->add_flag("--keep-sinks", a.keepSinks, "skip the sink removal (the elevation is used as it is)")
        ->excludes(sink);
    p->add_option("--slope-output", a.slopeOutput, "slope grid, radians (not written when absent)")
        ->type_name("FILE");
    p->add_option("--area-output", a.areaOutput, "specific catchment area grid (not written when absent)")
        ->type_name("FILE");
    addFormat(p, a);
    addIncrement(p, a);
    addSoil(p, a, cohesive);
    addVerbose(p, a, true);
  };
  sub = command("pipeline",
                "elevation grid to cohesionless log10(q/T): sinks, slope, area, q/T (do_Velkor)",
                "terrastab-ops pipeline dem.asc --density 1700 --friction-angle 35 --area-output area.asc "
                "-o qovert.asc\n\nThe sink removal (first method) runs at most 100 passes. Exit status 10: "
                "the filled elevation still held sinks\n(every grid is written all the same).",
                [&] {
                  const std::optional<std::string> sink = pipelineSink();
                  return finish(do_Velkor(a.input.c_str(), Args::name(sink), Args::name(a.slopeOutput),
                                          Args::name(a.areaOutput), a.out(), i16(a.format), f32(a.increment),
                                          f32(a.density), f32(a.frictionAngle), i16(a.verbose())),
                                a.verbose());
                });
  addPipeline(sub, false);
  sub = command("pipeline-cohesive",
                "elevation grid to cohesive log10(q/T): sinks, slope, area, q/T (do_VelkorCF)",
                "terrastab-ops pipeline-cohesive dem.asc --density 1700 --friction-angle 35 --soil-depth 1 "
                "--cohesion 2000 -o qovert.asc\n\nThe sink removal (first method) runs at most 100 passes. "
                "Exit status 10: the filled elevation still held sinks\n(every grid is written all the same).",
                [&] {
                  const std::optional<std::string> sink = pipelineSink();
                  return finish(do_VelkorCF(a.input.c_str(), Args::name(sink), Args::name(a.slopeOutput),
                                            Args::name(a.areaOutput), a.out(), i16(a.format), f32(a.increment),
                                            f32(a.density), f32(a.frictionAngle), f32(a.soilDepth),
                                            f32(a.cohesion), i16(a.verbose())),
                                a.verbose());
                });
  addPipeline(sub, true);

  // ---- grid utilities ----
  sub = command("random-classes",
                "random classes on chosen valid cells of a grid (do_Rangrid)",
                "terrastab-ops random-classes dem.asc --count 100 --classes 5 -o classes.asc\n\nCOUNT distinct "
                "valid cells get a class from 1 to N, every other cell is nodata. The random sequence\nstarts "
                "from the clock's second: two runs within one second give the same grid.", [&] {
                  return finish(do_Rangrid(a.input.c_str(), i16(a.count), i16(a.classes), a.out(), i16(a.format),
                                           i16(a.verbose())),
                                a.verbose());
                });
  addInput(sub, a.input, "GRID", "grid whose valid cells may be chosen");
  addOutput(sub, a, "class grid");
  addFormat(sub, a);
  addWhole(sub, "--count", a.count, "number of cells to classify", "N", INT16_MIN, INT16_MAX)->required();
  addWhole(sub, "--classes", a.classes, "number of classes (>= 1)", "N", INT16_MIN, INT16_MAX)->required();
  addVerbose(sub, a);

  struct Arithmetic {
    const char* name;
    const char* description;
    int16_t (*op)(const char*, const char*, const char*, int16_t, int16_t);
  };
  static const Arithmetic kArithmetic[] = {
      {"add", "FIRST + SECOND, cell by cell (do_GridAdd)", do_GridAdd},
      {"subtract", "FIRST - SECOND, cell by cell (do_GridSub)", do_GridSub},
      {"multiply", "FIRST x SECOND, cell by cell (do_GridMul)", do_GridMul},
      {"divide", "FIRST / SECOND, cell by cell, inf or nan for a zero divisor (do_GridDiv)", do_GridDiv}};
  for (const Arithmetic& op : kArithmetic) {
    sub = command(op.name, op.description,
                  std::string("terrastab-ops ") + op.name +
                      " first.asc second.asc -o result.asc\n\nA cell is nodata where either input cell is.", [&a, &op] {
                    return finish(op.op(a.input.c_str(), a.second.c_str(), a.out(), i16(a.format), i16(a.verbose())),
                                  a.verbose());
                  });
    addInput(sub, a.input, "FIRST", "first grid");
    addInput(sub, a.second, "SECOND", "second grid, with the first grid's header");
    addOutput(sub, a, "result grid");
    addFormat(sub, a);
    addVerbose(sub, a);
  }

  sub = command("convert",
                "copy a grid from one format to another (do_ReadWrite)",
                "terrastab-ops convert dem.asc --to values\n\nThe rows and the nodata value are copied as they "
                "are; arc2surf and surf2arc convert the conventions too.", [&] {
                  return finish(do_ReadWrite(a.input.c_str(), a.out(), i16(a.format), i16(a.toFormat),
                                             i16(a.verbose())),
                                a.verbose());
                });
  addInput(sub, a.input, "GRID", "input grid");
  addOutput(sub, a, "output grid");
  addFormat(sub, a, "--from", "grid file format of the input");
  sub->add_option("--to", a.toFormat, "grid file format of the output; values: the values alone (listing only)")
      ->type_name("arcinfo|surfer|values")
      ->transform(CLI::CheckedTransformer(kOutputFormats, CLI::ignore_case).description(""))
      ->default_str("arcinfo");
  addVerbose(sub, a);

  sub = command("arc2surf",
                "ArcInfo ASCII grid to Surfer ASCII (do_Arc2Surf)",
                "terrastab-ops arc2surf dem.asc -o dem.grd\n\nThe rows are reversed and nodata cells become the "
                "blanking value 1.70141e38.", [&] {
                  return finish(do_Arc2Surf(a.input.c_str(), a.out(), i16(a.verbose())), a.verbose());
                });
  addInput(sub, a.input, "GRID", "ArcInfo ASCII grid");
  addOutput(sub, a, "Surfer ASCII grid", true);
  addVerbose(sub, a);

  sub = command("surf2arc",
                "Surfer ASCII grid to ArcInfo ASCII (do_Surf2Arc)",
                "terrastab-ops surf2arc dem.grd -o dem.asc\n\nThe rows are reversed and blanked cells become "
                "-9999.", [&] {
                  return finish(do_Surf2Arc(a.input.c_str(), a.out(), i16(a.verbose())), a.verbose());
                });
  addInput(sub, a.input, "GRID", "Surfer ASCII grid");
  addOutput(sub, a, "ArcInfo ASCII grid", true);
  addVerbose(sub, a);

  // ---- pictures ----
  sub = command(
      "map",
      "draw a grid as a PNG picture",
      "terrastab-ops map qovert.asc --kind qovert --relief dem.asc --scale 2 -o qovert.png\n\n"
      "Elevation and slope grids are drawn as a colour ramp from their lowest to their highest value, "
      "log10(q/T)\ngrids in seven classes: dark red -10 (unstable even when dry), red below -3.1, orange "
      "-3.1 to -2.8,\nlight orange -2.8 to -2.5, yellow -2.5 to -2.2, light green above -2.2, dark green "
      "+10 (stable even when\nsaturated); a lower bound belongs to its class. Nodata cells are "
      "transparent. Row 0 of an ArcInfo grid\n(of a Surfer grid: its last row) is drawn at the top.", [&] {
        MapRequest request;
        request.gridName = a.input.c_str();
        request.reliefName = Args::name(a.relief);
        request.pngName = a.out();
        request.format = a.format;
        if (!a.kind.empty()) request.kind = kKinds.at(a.kind);
        request.scale = static_cast<int>(a.scale);
        request.verbose = a.verbose();
        return finish(drawMap(request), a.verbose());
      });
  addInput(sub, a.input, "GRID", "grid to draw");
  addOutput(sub, a, "PNG picture", false, "; written on standard output when absent");
  addFormat(sub, a, "--format", "grid file format of the grid and the relief grid");
  sub->add_option("--kind", a.kind,
                  "what the grid holds; when absent: qovert if every value lies in [-10, 0) or is +10, slope if "
                  "every value lies in [0, pi/2], elevation otherwise")
      ->type_name("elevation|slope|qovert")
      ->check(CLI::IsMember(kKinds).description(""));
  sub->add_option("--relief", a.relief,
                  "elevation grid with the same header whose hillshade shades the colours (an elevation map "
                  "shades itself when absent)")
      ->type_name("DEM");
  addWhole(sub, "--scale", a.scale, "pixels per cell side (default: the longer side about 800 pixels)", "N", 1,
           1000);
  addVerbose(sub, a, false, INT32_MIN, INT32_MAX);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : kUsageError;
  }
  if (threads > 0) parallel::setThreadCount(static_cast<unsigned>(threads));
  try {
    for (const auto& [subcommand, action] : actions)
      if (subcommand->parsed()) return action();
  } catch (const std::bad_alloc&) {
    std::fputs("Insufficient memory!\n", stderr);
    return -GRID_NO_MEMORY;
  }
  return kUsageError;
}
