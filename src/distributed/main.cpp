// terrastab-mpi: the terrain and stability operations of terrastab-ops on an MPI
// job, each rank working on a stripe of rows. Started as
//   mpirun -n K terrastab-mpi SUBCOMMAND ...
// Every output is byte for byte the output of the single-process program (with the
// priority-flood fill) for any K.
#include <mpi.h>

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "distributed/job.h"
#include "distributed/operations.h"
#include "grid/run_files.h"
#include "options/termination_cleanup.h"
#include "options/input_form.h"
#include "options/given_parameters.h"
#include "options/choice_option.h"
#include "options/class_table.h"
#include "options/input_options.h"
#include "options/number_options.h"
#include "options/output_options.h"
#include "options/probability_options.h"
#include "options/progress_lines.h"
#include "options/soil_options.h"
#include "options/relief_options.h"
#include "options/usage_error.h"
#include "grid/parallel.h"
#include "raster/output_route.h"
#include "raster/prj_file.h"

namespace {

using distributed::Options;
using options::addDecimal;
using options::addSingle;
using options::addWhole;

// Exit status of a command line that is turned away. The actions return it before they enter a
// distributed operation, so each rank has to reach the same verdict from the same arguments;
// otherwise one would leave while another waits in a collective call.
constexpr int kUsageError = 2;

const std::map<std::string, int> kFormats = {{"arcinfo", 0}};
const std::map<std::string, int> kEncodings = {{"radians", 0},        {"tangent", 1},       {"sine", 2},
                                               {"cosine", 3},         {"degrees", 4},       {"scaled-tangent", 5},
                                               {"scaled-sine", 6},    {"scaled-cosine", 7}};
// The raise fill is named so that asking for it is told why it is not here.
constexpr int kRaiseFill = 0;
const std::map<std::string, int> kFills = {{"priority-flood", 1}, {"raise", kRaiseFill}};
// terrastab-ops' --memory runs one process within a budget; a job's ranks each
// hold a stripe already.
const char* const kMemoryRefused =
    "--memory: terrastab-mpi splits the grid over the ranks of its job, each holding a stripe in memory: add ranks "
    "(or nodes) for a grid larger than one machine's memory, or run terrastab-ops --memory\n";
const char* const kTemporaryFolderRefused =
    "--temporary-folder: terrastab-mpi keeps no scratch files, each rank holds its stripe in memory: add ranks (or "
    "nodes) for a grid larger than one machine's memory, or run terrastab-ops --memory\n";
const char* const kRaiseRefused =
    "--fill raise: terrastab-mpi fills by priority flood only (the raise fill depends on the order of one scan over "
    "the whole grid): use --fill priority-flood, or terrastab-ops\n";

// Holds the option variables, with the Options that the operations take among them; members
// outside o are narrowed, rounded or tested by main after the parse. The subcommands bind to the
// same members, which works because one subcommand is parsed per run. The parser refers to these
// members, so a Parsed must outlive the parse.
struct Parsed {
  Options o;
  options::SoilArg density, frictionAngle, soilDepth, cohesion, transmissivity;
  bool noWarnings = false;
  long long band = 1;
  std::optional<std::string> output;
  bool quiet = false;
  bool progress = false;
  long long level = 1;
  int format = 0;
  // Starts at the priority-flood code, so leaving out --fill looks the same here as giving it.
  // fillGiven() therefore asks the parser and not this value.
  int fill = 1;
  long long maxPasses = 100;
  long long memory = 0;  // refused (kMemoryRefused)
  std::string temporaryFolder;  // refused (kTemporaryFolderRefused)
};

const char* const kIncrementHelp =
    "fill increment, grid z units: a filled cell ends this much above its lowest neighbour (> 0)";

const char* const kFillHelp =
    "depression fill, required (terrastab-ops fills by raise without it): priority-flood only. Each filled cell "
    "ends just above its lowest neighbour (or keeps its elevation when that is higher), the lowest such surface: an "
    "equation every rank can solve for its stripe and agree on by exchanging border rows. The raise fill of the "
    "single-process program cannot be split: its result depends on the order in which one scan visits every cell "
    "of the grid.";

// A run that fills without --fill: terrastab-ops fills by raise there, so the same
// command line would give other grids in the two programs.
std::string missingFill(const std::string& subcommand) {
  return "terrastab-mpi " + subcommand + ": give --fill priority-flood: without --fill, terrastab-ops " + subcommand +
         " fills by raise, which terrastab-mpi cannot split over ranks (its result depends on the order of one scan "
         "over the whole grid), and the same command line must not give other grids in the two programs\n";
}

// The soil as a run takes it: the model's numbers rounded to single precision as
// the operations take them, the transmissivity as given, grids by name.
Options::SoilValue soilValue(const options::SoilArg& a, bool rounded) {
  Options::SoilValue v;
  // The value stays a double, so the rounding has to be done on the number itself. The trip
  // through float drops the digits that single precision cannot hold: 0.1 becomes about
  // 0.10000000149, while 1700 and 35 come through unchanged.
  v.number = rounded ? static_cast<double>(static_cast<float>(a.number)) : a.number;
  v.grid = a.file;
  return v;
}

}  // namespace

// Declares the subcommands, each with an action stored for later, parses the arguments, runs the
// action of the parsed subcommand and has rank 0 put the finished outputs in place. Each rank runs
// this function on the same arguments and so takes the same branches; job.root() chooses who
// prints or writes, not who joins a collective call. The status is carried out of the inner block
// to the return after MPI_Finalize.
int main(int argc, char** argv) {
  // Before MPI's own threads start, so that they leave the signals to it: mpirun
  // ending the job (a rank died, the job was cancelled) removes this rank's and the
  // job's temporary files.
  options::TerminationCleanup cleanup(argc, argv);
  MPI_Init(&argc, &argv);
  // A file over the size limit or a closed pipe would kill a rank mid-write;
  // ignored, they are write errors that fail the job, which removes its temporary files.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  int status = 0;
  {
    // Built after MPI_Init because its constructor already calls MPI. The enclosing block ends its
    // life, and that of the pending outputs it owns, before MPI_Finalize.
    const distributed::Job job;
    // The id is rank 0's process id, which the other ranks learn from the broadcast in Job's
    // constructor, so the cleanup object, made before MPI_Init, can be given it no earlier than
    // here.
    cleanup.watchStripes(job.id());
    Parsed p;
    Options& o = p.o;
    CLI::App app("The terrain and stability operations of terrastab-ops on an MPI job: each rank reads, computes "
                 "and writes a stripe of rows, and every output is byte for byte that of terrastab-ops (with "
                 "--fill priority-flood) for any number of ranks. Inputs in ArcInfo ASCII or any raster GDAL reads (each "
                 "rank reads its own window); outputs as terrastab-ops writes them: *.tif or *.tiff GeoTIFF with the "
                 "input's georeferencing, --output-format arcinfo|surfer|DRIVER, --cog, --float32; other names "
                 "ArcInfo ASCII (from a raster input: .asc ArcInfo, .grd Surfer).",
                 "terrastab-mpi");
    // Exactly one subcommand must be named. The rest of main leans on this: options of different
    // subcommands write to the same variables, and the loops over actions that test parsed() find
    // a single match.
    app.require_subcommand(1);
    app.footer(
        "Run as: mpirun -n K terrastab-mpi SUBCOMMAND ...  Each rank needs at least 2 rows of the grid.\n"
        "Exit status: 0 on success; 2 usage error; 10 the elevation used for the area held sinks; otherwise the\n"
        "magnitude of the failing status (22 a grid cannot be opened, 23 malformed, 7 headers differ, 21 an output\n"
        "cannot be written, 9 a bad argument or too many ranks for the grid's rows, 11 not enough memory).");
    // The option is registered on app itself, so it is written before the subcommand's name. The
    // count is per rank: 4 ranks with --threads 8 ask for 32 threads in total.
    long long threads = 1;
    addWhole(&app, "--threads", threads, "threads per rank for the whole-grid loops (default 1)", "N", 1, 1024);
    // Pairs each subcommand with what it runs. Clearing the list after the parse is how main
    // cancels a run.
    std::vector<std::pair<CLI::App*, std::function<int()>>> actions;
    // Registers a subcommand and files its action without running it. The action runs after the
    // parse, so it may read the variables that the options fill. The returned pointer stays owned
    // by app.
    auto command = [&](const std::string& name, const std::string& description, const std::string& example,
                       std::function<int()> action) {
      CLI::App* sub = app.add_subcommand(name, description);
      sub->footer("Example:\n  " + example);
      actions.emplace_back(sub, std::move(action));
      return sub;
    };
    // Options shared by the subcommands that compute a grid, bound to the same p and o each time.
    // The classes subcommand does not call this and declares a shorter set of its own, without
    // output format, raster flags or nodata value.
    auto common = [&](CLI::App* sub, const std::string& what) {
      sub->add_option("-o,--output", p.output, what + "; listed on standard output when absent")->type_name("FILE");
      options::addChoice(sub, "--format", p.format, kFormats,
                         "grid file format of text inputs (rasters are recognised by their content)", "arcinfo")
          ->default_str("arcinfo");
      options::addOutputFormatOption(sub, o.outputs.format, options::kOutputFormatHelp, "FORMAT");
      options::addRasterOutputFlags(sub, o.outputs.float32, o.outputs.cog);
      options::addNoAuxFlag(sub, o.outputs.noAux);
      // terrastab-ops' budget options, taken to say why they do not apply.
      addWhole(sub, "--memory", p.memory, "", "MIB", 1, 1LL << 40)->group("");
      sub->add_option("--temporary-folder", p.temporaryFolder, "")->group("");
      options::addInputOptions(sub, p.band, o.reading.allowGeographic, o.reading.assumeSameCrs);
      options::addNodataValue(sub, o.reading.nodata);
      CLI::Option* q = sub->add_flag("-q,--quiet", p.quiet, "no progress messages (verbose 0)");
      addWhole(sub, "-v,--verbose", p.level,
               "verbose: 0 quiet, any other value progress messages and the exchange rounds (default 1)", "N",
               INT16_MIN, INT16_MAX);
      // Giving both is a parse error, so no order of precedence is needed. Levels below zero are
      // accepted and count as not quiet, since quiet is tested as equal to 0.
      sub->get_option("--verbose")->excludes(q);
      options::addProgressFlag(sub, p.progress);
    };
    // The names passed here have no dashes, which makes them positional, and positionals are
    // filled in the order of their declaration. In qovert the slope grid is declared first, so the
    // first file is taken as slope and the second as area.
    auto input = [&](CLI::App* sub, std::string& target, const std::string& name, const std::string& help) {
      sub->add_option(name, target, help)->required()->type_name("");
    };
    // One variable serves two directions: slope writes its grid in this encoding, while qovert,
    // wetness-index and probability read their slope grid in it. The pipeline subcommands do not
    // offer the option, so o.encoding keeps its initial value there.
    auto encodingOption = [&](CLI::App* sub, const std::string& help) {
      options::addChoice(sub, "--encoding", o.encoding, kEncodings, help,
                         "radians|tangent|sine|cosine|degrees|scaled-tangent|scaled-sine|scaled-cosine")
          ->default_str("radians");
    };
    auto fillOptions = [&](CLI::App* sub) {
      options::addChoice(sub, "--fill", p.fill, kFills, kFillHelp, "priority-flood");
      addSingle(sub, "--increment", o.increment, kIncrementHelp, "Z")->default_str("0.01");
    };
    // A filling run refused without --fill, on every rank alike.
    auto fillGiven = [&](const CLI::App* sub) {
      // The parser's count tells a typed --fill from the default, which p.fill cannot. A typed
      // raise would pass here as given, but main empties the action list for it before an action
      // can ask.
      if (sub->count("--fill") > 0) return true;
      if (job.root()) std::cerr << missingFill(sub->get_name());
      return false;
    };
    // The braces pass the variables by position, so their order has to follow what addSoilOptions
    // takes. The soil numbers land in p and reach o through takeSoil(), while the rainfall output
    // and invalidAsNodata go to o directly.
    auto soil = [&](CLI::App* sub, bool cohesive) {
      options::addSoilOptions(sub,
                              {p.density, p.frictionAngle, p.soilDepth, p.cohesion, p.transmissivity,
                               o.rainfallOutput, p.noWarnings, o.invalidAsNodata},
                              cohesive);
    };
    // The soil of a q/T run after parsing; the numbers likely a unit mistake are
    // questioned once, by rank 0.
    auto takeSoil = [&] {
      // This has to run inside an action, after the parse, because it copies values out of p;
      // called any earlier it would copy the defaults.
      o.density = soilValue(p.density, true);
      o.frictionAngle = soilValue(p.frictionAngle, true);
      o.soilDepth = soilValue(p.soilDepth, true);
      o.cohesion = soilValue(p.cohesion, true);
      o.transmissivity = soilValue(p.transmissivity, false);
      o.noWarnings = p.noWarnings;
      if (job.root())
        options::warnImplausibleSoil({&p.density, &p.frictionAngle, &p.soilDepth, &p.cohesion, &p.transmissivity},
                                     p.noWarnings, "terrastab-mpi");
    };

    // The pattern for each subcommand: command() stores the action, then input(), common() and the
    // rest attach options to the returned pointer. The action captures main's locals by reference,
    // and they are still alive when it runs further down. sub is reassigned for the next
    // subcommand, so an action must not use it to find its own.
    CLI::App* sub = command("slope", "slope of an elevation grid", "mpirun -n 4 terrastab-mpi slope dem.asc -o slope.asc",
                            [&] { return distributed::runSlope(job, o); });
    input(sub, o.input, "DEM", "elevation grid");
    common(sub, "slope grid");
    encodingOption(sub, "how slopes are written (codes 0 to 7)");

    sub = command("curvature", "curvature of an elevation grid, positive in hollows",
                  "mpirun -n 4 terrastab-mpi curvature dem.asc -o curvature.asc",
                  [&] { return distributed::runCurvature(job, o); });
    input(sub, o.input, "DEM", "elevation grid");
    common(sub, "curvature grid");

    sub = command("hillshade", "shaded relief of an elevation grid (Horn's gradient, as gdaldem hillshade)",
                  "mpirun -n 4 terrastab-mpi hillshade dem.tif --azimuth 315 --altitude 45 -o hillshade.tif",
                  [&] { return distributed::runHillshade(job, o); });
    input(sub, o.input, "DEM", "elevation grid");
    common(sub, "hillshade grid");
    options::addHillshadeOptions(sub, o.light);

    sub = command("aspect", "aspect of an elevation grid: degrees clockwise from north (Horn, as gdaldem aspect)",
                  "mpirun -n 4 terrastab-mpi aspect dem.tif -o aspect.tif",
                  [&] { return distributed::runAspect(job, o); });
    input(sub, o.input, "DEM", "elevation grid");
    common(sub, "aspect grid");
    options::addAspectFlatOption(sub, o.aspectFlat, "--flat-value");

    // Lets the action find its own subcommand, which fillGiven() needs. The pointer is null when
    // the lambda captures it by reference and is set just after command() returns, well before the
    // action can run.
    CLI::App* removeSinks = nullptr;
    sub = command("remove-sinks", "fill the depressions of an elevation grid (priority-flood)",
                  "mpirun -n 4 terrastab-mpi remove-sinks dem.asc --fill priority-flood -o filled.asc",
                  [&] { return fillGiven(removeSinks) ? distributed::runRemoveSinks(job, o) : kUsageError; });
    removeSinks = sub;
    input(sub, o.input, "DEM", "elevation grid");
    common(sub, "sink-free elevation grid");
    fillOptions(sub);
    options::addMaxPasses(sub, p.maxPasses, "accepted for terrastab-ops' sake; the priority-flood fill has no passes",
                          INT16_MAX);

    sub = command("area", "specific catchment area by multiple-flow-direction partition",
                  "mpirun -n 4 terrastab-mpi area filled.asc --check-sinks -o area.asc",
                  [&] { return distributed::runArea(job, o); });
    input(sub, o.input, "DEM", "elevation grid, best without sinks");
    common(sub, "area grid");
    sub->add_flag("--no-divide", o.noDivide, "the contributing area in square units, not divided by the cell size");
    // A status of 10 is not handled as a failure: main still places the pending outputs for it,
    // then exits with 10.
    sub->add_flag("--check-sinks", o.checkSinks, "check the elevation for sinks first (exit status 10 when found)");

    // Read by the action and once more after the parse, where this operation alone keeps its
    // increment in double precision.
    CLI::App* flowDistance = nullptr;
    sub = command("flow-distance", "flow directions and distance to an outlet",
                  "mpirun -n 4 terrastab-mpi flow-distance dem.asc --fill priority-flood --direction-output "
                  "direction.asc -o distance.asc\n\n"
                  "Fills the depressions (priority-flood), then gives each cell the direction of steepest descent (0 "
                  "east,\n1 south-east, 2 south, ... 7 north-east, -1 none) and the distance along those directions "
                  "to an outlet:\nthe output of terrastab-ops flow-distance --fill priority-flood.",
                  [&] { return fillGiven(flowDistance) ? distributed::runFlowDistance(job, o) : kUsageError; });
    input(sub, o.input, "DEM", "elevation grid");
    common(sub, "distance-to-outlet grid");
    sub->add_option("--sink-output", o.sinkOutput, "sink-free elevation grid (not written when absent)")
        ->type_name("FILE");
    sub->add_option("--direction-output", o.directionOutput, "flow direction grid (not written when absent)")
        ->type_name("FILE");
    options::addChoice(sub, "--fill", p.fill, kFills, kFillHelp, "priority-flood");
    // The increment of this operation is a double, not rounded to float.
    addDecimal(sub, "--increment", o.increment, kIncrementHelp, "Z")->default_str("0.01");
    options::addMaxPasses(sub, p.maxPasses, "accepted for terrastab-ops' sake; the priority-flood fill has no passes",
                          INT32_MAX);
    flowDistance = sub;

    // Both variants share this body. The action captures cohesive by value because the loop
    // variable is gone by the time it runs; job, o and takeSoil belong to main and are captured by
    // reference.
    for (const bool cohesive : {false, true}) {
      sub = command(cohesive ? "qovert-cohesive" : "qovert",
                    cohesive ? "cohesive log10(q/T) from slope and area grids"
                             : "cohesionless log10(q/T) from slope and area grids",
                    std::string("mpirun -n 4 terrastab-mpi ") + (cohesive ? "qovert-cohesive" : "qovert") +
                        " slope.asc area.asc --density 1700 --friction-angle 35" +
                        (cohesive ? " --soil-depth 1 --cohesion 2000" : "") + " -o qovert.asc",
                    [&job, &o, &takeSoil, cohesive] {
                      takeSoil();
                      return distributed::runQoverT(job, o, cohesive);
                    });
      input(sub, o.input, "SLOPE", "slope grid");
      input(sub, o.second, "AREA", "specific catchment area grid, with the slope grid's header");
      common(sub, "log10(q/T) grid");
      encodingOption(sub, "how the slope grid's values are read (codes 0 to 7)");
      soil(sub, cohesive);
    }

    for (const bool cohesive : {false, true}) {
      sub = command(cohesive ? "pipeline-cohesive" : "pipeline",
                    std::string("elevation grid to ") + (cohesive ? "cohesive" : "cohesionless") +
                        " log10(q/T): fill, slope, area, q/T",
                    std::string("mpirun -n 4 terrastab-mpi ") + (cohesive ? "pipeline-cohesive" : "pipeline") +
                        " dem.asc --fill priority-flood --density 1700 --friction-angle 35" +
                        (cohesive ? " --soil-depth 1 --cohesion 2000" : "") + " --area-output area.asc -o qovert.asc",
                    [&job, &o, &takeSoil, &fillGiven, &actions, cohesive] {
                      // Two subcommands come out of this loop, so the action looks for the parsed
                      // one instead of keeping a pointer for each. The list is captured by
                      // reference and is complete by the time of the parse.
                      const CLI::App* me = nullptr;
                      for (const auto& [subcommand, action] : actions)
                        if (subcommand->parsed()) me = subcommand;
                      // --keep-sinks skips the fill, so it also lifts the demand for --fill. The
                      // test comes before takeSoil(), so a run refused here prints no warnings
                      // about the soil.
                      if (!o.keepSinks && !fillGiven(me)) return kUsageError;
                      takeSoil();
                      return distributed::runPipeline(job, o, cohesive);
                    });
      input(sub, o.input, "DEM", "elevation grid");
      common(sub, "log10(q/T) grid");
      // Kept in a variable so that --keep-sinks can exclude it: with the fill skipped there is no
      // sink-free grid to write.
      CLI::Option* sink =
          sub->add_option("--sink-output", o.sinkOutput, "sink-free elevation grid (not written when absent)")
              ->type_name("FILE");
      sub->add_flag("--keep-sinks", o.keepSinks, "skip the fill (the elevation is used as it is)")->excludes(sink);
      sub->add_option("--slope-output", o.slopeOutput, "slope grid, radians (not written when absent)")
          ->type_name("FILE");
      sub->add_option("--area-output", o.areaOutput, "specific catchment area grid (not written when absent)")
          ->type_name("FILE");
      CLI::Option* shade = sub->add_option("--hillshade-output", o.hillshadeOutput,
                                           "hillshade of the sink-free elevation (not written when absent)")
                               ->type_name("FILE");
      options::addHillshadeOptions(sub, o.light);
      // These options describe the extra hillshade, so giving one without --hillshade-output is a
      // parse error. The hillshade subcommand registers the same options without this tie, since
      // its main output is the hillshade.
      for (const char* name : {"--azimuth", "--altitude", "--z-factor", "--multidirectional"})
        sub->get_option(name)->needs(shade);
      CLI::Option* aspect = sub->add_option("--aspect-output", o.aspectOutput,
                                            "aspect of the sink-free elevation (not written when absent)")
                                ->type_name("FILE");
      options::addAspectFlatOption(sub, o.aspectFlat, "--aspect-flat-value");
      // The same tie for the aspect grid. The option is called --flat-value in the aspect
      // subcommand, but both names set o.aspectFlat.
      sub->get_option("--aspect-flat-value")->needs(aspect);
      sub->add_option("--wetness-index-output", o.wetnessIndexOutput,
                      "topographic wetness index ln(a / tan(slope)) (not written when absent)")
          ->type_name("FILE");
      fillOptions(sub);
      soil(sub, cohesive);
    }

    // The topographic wetness index.
    std::optional<std::string> wetSlope, wetArea;
    CLI::App* wetnessApp = nullptr;
    sub = command("wetness-index",
                  "topographic wetness index ln(a / tan(slope)) from an elevation grid or slope and area grids",
                  "mpirun -n 4 terrastab-mpi wetness-index dem.tif --fill priority-flood -o twi.tif\n\nThe bytes of terrastab-ops "
                  "wetness-index (with --fill priority-flood from a DEM) for any number of ranks.",
                  [&] {
                    const CLI::App* me = wetnessApp;
                    auto usage = [&job](const std::string& text) {
                      if (job.root()) std::cerr << "terrastab-mpi wetness-index: " << text << "\n";
                      return kUsageError;
                    };
                    const bool fromElevation = !wetSlope.has_value();
                    // An empty text means that the options fit together. The check has to come
                    // before wetArea is dereferenced below, which needs a value, because
                    // fromElevation looks at the slope grid alone.
                    if (const std::string misfit = options::inputFormMisfit(me, !o.input.empty(), wetSlope.has_value());
                        !misfit.empty())
                      return usage(misfit);
                    // A run from slope and area grids fills nothing and so needs no --fill, and
                    // neither does one with --keep-sinks.
                    if (fromElevation && !o.keepSinks && !fillGiven(me)) return kUsageError;
                    if (!fromElevation) {
                      // From here on the slope and area grids sit where qovert has them, in
                      // o.input and o.second.
                      o.input = *wetSlope;
                      o.second = *wetArea;
                    }
                    return distributed::runWetnessIndex(job, o);
                  });
    wetnessApp = sub;
    // The variables go in by position: input, slope, area, sink output, keep-sinks, slope output,
    // area output. The probability subcommand passes its own in the same order.
    options::addInputFormOptions(
        sub, {o.input, wetSlope, wetArea, o.sinkOutput, o.keepSinks, o.slopeOutput, o.areaOutput},
        "from a DEM: skip the fill");
    common(sub, "wetness index grid");
    encodingOption(sub, "with --slope: how the slope grid's values are read (codes 0 to 7)");
    fillOptions(sub);

    // The probability of failure.
    options::ProbabilityArgs probability;
    std::optional<std::string> slopeInput, areaInput;
    CLI::App* probabilityApp = nullptr;
    sub = command("probability",
                  "probability of failure per cell from distributions of the soil inputs and the recharge",
                  "mpirun -n 4 terrastab-mpi probability dem.asc --density 1700 --friction-angle uniform:30:40 "
                  "--soil-depth uniform:0.5:2 --cohesion triangular:500:2000:5000 --transmissivity uniform:2:20 "
                  "--recharge uniform:10:150 --fill priority-flood -o pfail.tif\n\nThe bytes of terrastab-ops probability (with --fill "
                  "priority-flood from a DEM) for any number of ranks.\n" +
                      std::string(options::kDistributionForms),
                  [&] {
                    const CLI::App* me = probabilityApp;
                    auto usage = [&job](const std::string& text) {
                      if (job.root()) std::cerr << "terrastab-mpi probability: " << text << "\n";
                      return kUsageError;
                    };
                    const bool fromElevation = !slopeInput.has_value();
                    if (const std::string misfit = options::inputFormMisfit(me, !o.input.empty(), slopeInput.has_value());
                        !misfit.empty())
                      return usage(misfit);
                    if (const std::string misfit = options::probabilityMisfit(me, probability); !misfit.empty())
                      return usage(misfit);
                    if (fromElevation && !o.keepSinks && !fillGiven(me)) return kUsageError;
                    if (!fromElevation) {
                      o.input = *slopeInput;
                      o.second = *areaInput;
                    }
                    // Carries the parsed settings into the run's own form. It comes before the
                    // copy made for the check below, which would otherwise test settings that are
                    // not filled in yet.
                    options::fillProbabilityRun(probability, o.probability, 0, o.modelGrids);
                    o.saturationOutput = probability.saturationOutput;
                    o.wetnessOutput = probability.wetnessOutput;
                    o.reliabilityOutput = probability.reliabilityOutput;
                    o.quantileOutputs = options::quantileNames(probability);
                    o.quantileTexts = probability.quantileTexts;
                    // A scratch copy for probabilityRefusal(). The output names are set on the
                    // copy alone, so this code leaves no pointers to them in o.probability. The
                    // c_str() pointers refer to strings held by o, which must stay unchanged until
                    // the check is done.
                    runs::ProbabilityRun check = o.probability;
                    check.failureOut = "-";
                    if (o.saturationOutput) check.saturationOut = o.saturationOutput->c_str();
                    if (o.wetnessOutput) check.wetnessOut = o.wetnessOutput->c_str();
                    if (o.reliabilityOutput) check.reliabilityOut = o.reliabilityOutput->c_str();
                    for (const std::string& q : o.quantileOutputs) check.quantileOuts.push_back(q.c_str());
                    if (const std::string refused = runs::probabilityRefusal(check); !refused.empty())
                      return usage(refused);
                    return distributed::runProbability(job, o);
                  });
    probabilityApp = sub;
    options::addInputFormOptions(
        sub, {o.input, slopeInput, areaInput, o.sinkOutput, o.keepSinks, o.slopeOutput, o.areaOutput},
        "from a DEM: skip the fill");
    common(sub, "probability of failure grid");
    encodingOption(sub, "with --slope: how the slope grid's values are read (codes 0 to 7)");
    options::addProbabilityOptions(sub, probability);
    // Writes o.noWarnings directly, while the q/T and pipeline subcommands set it through
    // p.noWarnings and takeSoil().
    options::addNoWarnings(sub, o.noWarnings);
    fillOptions(sub);

    // The stability classes: each rank its own rows, the counts summed over the ranks.
    std::optional<std::string> classSummary;
    // Filled by the action and read again at the end of main, so it has to live outside the
    // action.
    model::ClassSummary classCounts;
    CLI::App* classesApp = nullptr;
    sub = command(
        "classes", "the seven stability classes of a log10(q/T) grid as a GeoTIFF class raster, with their areas",
        "mpirun -n 4 terrastab-mpi classes qovert.tif -o classes.tif --summary classes.csv\n\nThe class raster "
        "(Byte, colour table, category names) holds the cells of terrastab-ops classes, and the summary its bytes, "
        "for any number of ranks.",
        [&] {
          auto usage = [&job](const std::string& text) {
            if (job.root()) std::cerr << "terrastab-mpi: " << text << "\n";
            return kUsageError;
          };
          // The name checks come first, so that a refused name costs no computing. o.output can be
          // tested here because main copies p.output into it before it runs the action.
          if (!raster::isGeoTiffName(o.output))
            return usage("the class raster " + o.output + " must be a GeoTIFF (.tif or .tiff)");
          if (const std::string refused = raster::refuseSpecialTarget(o.output, "GTiff"); !refused.empty())
            return usage(refused);
          std::vector<std::string> outputs = {o.output};
          if (classSummary) outputs.push_back(*classSummary);
          // The .prj name that goes with the input is listed as an input, so it takes part in the
          // check against the class raster and the summary. An empty text means no clash.
          if (const std::string clash = textfile::checkRunFiles({o.input, raster::prjNameFor(o.input)}, outputs);
              !clash.empty())
            return usage(clash);
          o.classCategories = options::classCategories();
          // classCounts receives the counts from which both the CSV file and the table on standard
          // output are made.
          int done = distributed::runClasses(job, o, classCounts);
          // The ranks have to enter this branch together, because agree() inside it is collective.
          // That rests on runClasses() returning the same status on each of them.
          if (done == 0 && classSummary) {
            GridStatus written = GRID_OK;
            // Rank 0 alone writes the file and hands it to the job's pending outputs, which
            // placeOutputs() later puts in place together. The other ranks keep GRID_OK and learn
            // of a failure through agree().
            if (job.root() &&
                !options::writeResultFile(*classSummary, options::classSummaryTable(classCounts).csv(), &job.outputs()))
              written = GRID_CANT_CREATE;  // said by the writer
            // The message is left out because the writer has already reported. Negating the status
            // gives the positive exit status, 21 for an output that cannot be written.
            if (job.agree(written, "") != GRID_OK) done = -GRID_CANT_CREATE;
          }
          return done;
        });
    classesApp = sub;
    input(sub, o.input, "QOVERT", "log10(q/T) grid");
    // Required here, where common() leaves it optional: the action turns away any name that is not
    // a GeoTIFF's, so there is no listing on standard output to fall back on.
    sub->add_option("-o,--output", p.output, "class raster (GeoTIFF)")->type_name("FILE")->required();
    sub->add_option("--summary", classSummary, "the summary as CSV: code, class, values, cells, area, share")
        ->type_name("FILE");
    options::addChoice(sub, "--format", p.format, kFormats, "grid file format of a text input", "arcinfo")
        ->default_str("arcinfo");
    {
      CLI::Option* q = sub->add_flag("-q,--quiet", p.quiet, "no progress messages (verbose 0)");
      addWhole(sub, "-v,--verbose", p.level, "verbose: 0 quiet, any other value progress messages (default 1)", "N",
               INT16_MIN, INT16_MAX);
      sub->get_option("--verbose")->excludes(q);
      options::addProgressFlag(sub, p.progress);
    }
    options::addInputOptions(sub, p.band, o.reading.allowGeographic, o.reading.assumeSameCrs);
    // Taken for terrastab-ops' command lines; the ranks do not look for grids that
    // cannot be log10(q/T), so there is nothing to silence.
    sub->add_flag("--no-warnings", o.noWarnings, "say nothing of a grid whose values cannot be log10(q/T)");

    // The subcommands of terrastab-ops that are not split over ranks: each refused
    // with the reason and what to run instead, whatever its arguments.
    struct Unsplit {
      const char* name;
      const char* reason;
    };
    static const Unsplit kUnsplit[] = {
        {"check-sinks",
         "a check that writes no grid gains nothing from ranks: run terrastab-ops check-sinks, or terrastab-mpi area "
         "--check-sinks, which counts the sinks over the ranks (exit status 10)"},
        {"remove-sinks2",
         "the second method's raise fill depends on the order of one scan over the whole grid: run terrastab-ops "
         "remove-sinks2, or terrastab-mpi remove-sinks --fill priority-flood"},
        {"random-classes",
         "its cells are drawn one after another from one generator seeded by the clock, an order no split keeps: run "
         "terrastab-ops random-classes"},
        {"add", "grid arithmetic reads and writes each cell once, at the speed of the disk: run terrastab-ops add"},
        {"subtract",
         "grid arithmetic reads and writes each cell once, at the speed of the disk: run terrastab-ops subtract"},
        {"multiply",
         "grid arithmetic reads and writes each cell once, at the speed of the disk: run terrastab-ops multiply"},
        {"divide", "grid arithmetic reads and writes each cell once, at the speed of the disk: run terrastab-ops divide"},
        {"convert", "a conversion of formats reads and writes each cell once: run terrastab-ops convert (or "
                    "gdal_translate)"},
        {"arc2surf", "a conversion of formats reads and writes each cell once: run terrastab-ops arc2surf"},
        {"surf2arc", "a conversion of formats reads and writes each cell once: run terrastab-ops surf2arc"},
        {"map", "a picture is drawn whole by one process (cairo): run terrastab-ops map on the grid terrastab-mpi "
                "wrote"},
        {"validate",
         "the AUC ranks every valid cell of the whole grid against every landslide cell: run terrastab-ops validate "
         "on the log10(q/T) grid terrastab-mpi wrote"},
        {"calibrate",
         "every parameter set's AUC ranks every valid cell of the whole grid against every landslide cell, and the "
         "sets share one terrain held whole: run terrastab-ops calibrate, from the slope and area grids terrastab-mpi "
         "pipeline writes (--slope-output, --area-output) when the DEM is large"},
    };
    for (const Unsplit& u : kUnsplit) {
      // Registered like the working subcommands, so the refusal is an action too: it prints on
      // rank 0 and returns kUsageError on each rank. u is captured by value, so the action does
      // not depend on the loop's reference.
      CLI::App* refused = command(u.name, std::string("not in terrastab-mpi: ") + u.reason,
                                  std::string("terrastab-ops ") + u.name + " ...", [&job, u] {
                                    if (job.root())
                                      std::cerr << "terrastab-mpi " << u.name << ": not split over ranks: " << u.reason
                                                << "\n";
                                    return kUsageError;
                                  });
      // This call and the next keep the parser from rejecting arguments it does not know, so that
      // validate typed with options from terrastab-ops still reaches the refusal and its reason.
      refused->allow_extras();
      refused->prefix_command();
    }

    std::ostringstream quietOut, quietErr;
    // The text given to each option, for the outputs' record of how they were made.
    options::GivenText given;
    // Comes after the last subcommand has been declared and before the parse, so that app is
    // handed over with its full set of options.
    options::recordGivenText(app, given);
    try {
      // Calls for help, unknown options and a missing subcommand leave here as exceptions, so the
      // lines below deal with a command line that parsed.
      app.parse(argc, argv);
      for (const auto& [subcommand, action] : actions)
        if (subcommand->parsed())
          o.outputs.provenance = {"terrastab-mpi", subcommand->get_name(), options::givenParameters(*subcommand, given)};
      o.output = p.output.value_or("");
      o.reading.band = static_cast<int>(p.band);
      // Options declared with addSingle need no second rounding, and it changes nothing for them;
      // the line is there for a default that no option touched. As a double, 0.01 becomes about
      // 0.0099999998. flow-distance is left out because it works with the unrounded double.
      if (!flowDistance->parsed()) o.increment = static_cast<double>(static_cast<float>(o.increment));  // the default
      o.verbose = p.quiet ? 0 : static_cast<int>(p.level);
      parallel::setThreadCount(static_cast<unsigned>(threads));
      // The status that stands if no action runs. Emptying the action list below therefore ends in
      // exit status 2 without any further test.
      status = kUsageError;
      // With --fill raise, p.fill is 0: rank 0 prints the reason, the list is emptied, the loop
      // over actions runs nothing, no output is placed and the status stays 2.
      if (p.fill == kRaiseFill) {
        if (job.root()) std::cerr << kRaiseRefused;
        actions.clear();
      }
      // This test does not depend on the one above, so a command line with both mistakes gets both
      // messages. When --memory and --temporary-folder are given together, only --memory is
      // explained.
      if (p.memory > 0 || !p.temporaryFolder.empty()) {
        if (job.root()) std::cerr << "terrastab-mpi: " << (p.memory > 0 ? kMemoryRefused : kTemporaryFolderRefused);
        actions.clear();
      }
      // Rank 0 alone draws the progress lines; under mpirun each rank's standard
      // error is a pipe, so they show only with --progress.
      {
        // Made on each rank, but with false on ranks other than 0. The block ends its life before
        // the outputs are placed and the class summary is printed.
        const options::ProgressScope lines(job.root() && options::showProgress(p.progress, o.verbose == 0));
        for (const auto& [subcommand, action] : actions)
          if (subcommand->parsed()) status = action();
      }
      // Every output written (the sink check's 10 included): all put in place by rank 0.
      if ((status == 0 || status == 10) && job.placeOutputs() != GRID_OK) status = -GRID_CANT_CREATE;
      // The class summary is shown once its files are in place.
      if (status == 0 && classesApp->parsed() && job.root()) {
        std::fputs(options::classSummaryTable(classCounts).aligned().c_str(), stdout);
        // fputs may do no more than fill the buffer, so a full disk or a closed pipe can first
        // show at the flush. The files are already in place by then, and the failure changes the
        // exit status of rank 0 alone.
        if (std::fflush(stdout) != 0) status = -GRID_CANT_CREATE;
      }
    } catch (const CLI::ParseError& e) {
      // Every rank parsed the same arguments; rank 0 alone tells the user.
      const bool help = dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr ||
                        dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr ||
                        dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr;
      if (help) {
        // exit() prints the help and returns the parser's code. The other ranks print into string
        // streams that are never shown, since otherwise K ranks would show the help K times.
        const int code = job.root() ? app.exit(e) : app.exit(e, quietOut, quietErr);
        status = code == 0 ? 0 : kUsageError;
      } else {
        if (job.root()) std::cerr << options::usageErrorText(e, app, "terrastab-mpi");
        status = kUsageError;
      }
    }
  }
  // Comes after the block in which job and its pending outputs were destroyed. Refusals and calls
  // for help pass through here as well, so those runs also leave MPI in the regular way.
  MPI_Finalize();
  return status;
}
