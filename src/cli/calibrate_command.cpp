// terrastab-ops calibrate: the soil sets of a grid search or a Latin hypercube
// scored against a landslide inventory on one terrain (model/calibration_run.h):
// every set's objectives as a table, the best set on standard output as options
// to paste back, its log10(q/T) map, per calibration zone or cross-validated.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/calibration_plot.h"
#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "cli/inventory.h"
#include "cli/number_options.h"
#include "cli/subcommands.h"
#include "draw/canvas.h"
#include "draw/curve_plot.h"
#include "grid/run_files.h"
#include "model/calibration_run.h"
#include "ops/message.h"
#include "options/choice_option.h"
#include "options/input_form.h"
#include "options/number_options.h"
#include "options/result_table.h"
#include "raster/prj_file.h"
#include "raster/text_grid.h"

namespace ops_cli {

using options::ResultTable;
using options::tableNumber;

namespace {

// The parsed options of one run: CLI11 writes into these fields, and runCalibrate reads them only
// after parsing. Choices are kept as plain ints and cast to their enums there. Optional fields
// stay empty when the option is absent, which is how runCalibrate tells a missing option from a
// given one.
struct CalibrateArgs : CommonArgs {
  std::optional<std::string> slope, area;
  int encoding = 0;
  double increment = 0.01;
  FillMethod fill = FillMethod::Raise;
  std::optional<std::string> sinkOutput, slopeOutput, areaOutput;
  bool keepSinks = false;
  std::string inventory;
  // The raw texts, in the order density, friction angle, depth, cohesion. The plan's parameters,
  // the value sets and the option and column name tables use the same index, and the tests p < 2
  // and k >= 2 split off the two cohesive ones. An empty text at 2 or 3 means the option was not
  // given.
  std::string soil[model::kSoilParameters];
  std::string search = "grid";
  long long seed = 0;
  int objective = 0;
  std::optional<std::string> zones, table, bestOutput, plot, title;
  // 0 means no cross-validation; the option itself accepts 2 to 1000 only.
  long long folds = 0;
  bool noWarnings = false, invalidAsNodata = false;
  // Kept so that runCalibrate can ask whether an option was given, which its value alone does not
  // tell.
  CLI::App* app = nullptr;
};

// Returns the status as well as printing, so a check can end the run with return usage(...).
int usage(const std::string& message) {
  std::fprintf(stderr, "terrastab-ops calibrate: %s\n", message.c_str());
  return kUsageError;
}

// The parameters' columns of the tables: those that are numbers or searched.
std::vector<int> parameterColumns(const model::SearchPlan& plan) {
  std::vector<int> columns;
  // A parameter read from a grid has no single value per set, so it gets no column. A density of
  // 1700 with a friction angle grid and no cohesion leaves column 0 alone.
  for (int p = 0; p < model::kSoilParameters; ++p)
    if ((plan.cohesive || p < 2) && plan.parameters[p].kind != model::ParameterValues::Kind::Grid)
      columns.push_back(p);
  return columns;
}

// Appends ten cells in the order of kScoreColumns. The two lists are matched by position only, so
// a score added to one must be added to the other at the same place.
void addScores(std::vector<std::string>& row, const model::Scores& s) {
  row.insert(row.end(), {tableNumber(s.auc), tableNumber(s.tss), tableNumber(s.tssBest),
                         tableNumber(s.tssBestThreshold), tableNumber(s.landslideShare), tableNumber(s.areaShare),
                         std::to_string(s.validCells), std::to_string(s.landslideCells),
                         std::to_string(s.unstableCells), std::to_string(s.unstableLandslideCells)});
}

const std::vector<std::string> kScoreColumns = {"auc",         "tss",
                                                "tss_best",    "tss_best_threshold",
                                                "landslide_share_unstable", "area_share_unstable",
                                                "valid_cells", "landslide_cells",
                                                "unstable_cells", "unstable_landslide_cells"};

// Every set (per zone), as the CSV lists it.
ResultTable setTable(const runs::CalibrationResult& r, const std::vector<int>& columns) {
  // Rows run zone by zone and, within a zone, in set order, although the scores are stored the
  // other way round. The header and each row are built by the same sequence of conditions and have
  // to stay in step.
  ResultTable t;
  t.header = {"set"};
  if (!r.zones.empty()) t.header.push_back("zone");
  for (int p : columns) t.header.push_back(model::kSoilColumnNames[p]);
  t.header.insert(t.header.end(), kScoreColumns.begin(), kScoreColumns.end());
  const std::size_t groups = r.groups();
  for (std::size_t g = 0; g < groups; ++g)
    for (std::size_t s = 0; s < r.sets.size(); ++s) {
      // Sets count from 0 inside the program and from 1 in everything printed, so a set number in
      // the CSV is the same as in the report.
      std::vector<std::string> row = {std::to_string(s + 1)};
      if (!r.zones.empty()) row.push_back(std::to_string(r.zones[g]));
      for (int p : columns) row.push_back(tableNumber(r.sets[s][static_cast<std::size_t>(p)]));
      // The scores of one set lie side by side, one per group. With 3 zones, the third set (s = 2)
      // in the second zone (g = 1) is at 2 * 3 + 1 = 7.
      addScores(row, r.scores[s * groups + g]);
      t.rows.push_back(std::move(row));
    }
  return t;
}

// The best set as options of qovert, pipeline and calibrate itself.
std::string bestOptions(const CalibrateArgs& a, const model::SearchPlan& plan,
                        const std::array<double, model::kSoilParameters>& set) {
  std::string text;
  for (int p = 0; p < model::kSoilParameters; ++p) {
    // Without the cohesive model, depth and cohesion were never parsed and must not appear among
    // the options.
    if (!plan.cohesive && p >= 2) continue;
    text += text.empty() ? "--" : " --";
    text += model::kSoilOptionNames[p];
    text += " ";
    // For a grid the file name is repeated as the user typed it, since the set holds no usable
    // number for that parameter. Other parameters get the set's value, whether it was fixed or
    // searched.
    text += plan.parameters[p].kind == model::ParameterValues::Kind::Grid
                ? a.soil[p]
                : model::numberText(set[static_cast<std::size_t>(p)]);
  }
  return text;
}

// Builds the whole text for standard output: the best set of each group, the folds and their
// spread if there are any, and last the options to paste. It computes no scores; every figure
// comes from the finished result.
std::string report(const CalibrateArgs& a, const model::SearchPlan& plan, const runs::CalibrationResult& r,
                   model::Objective objective, const std::vector<int>& columns) {
  std::string out;
  ResultTable best;
  best.header = {"set"};
  // Here the zone comes before the set, unlike in setTable, because there is one row per zone. The
  // rows below push their cells in that same order.
  if (!r.zones.empty()) best.header.insert(best.header.begin(), "zone");
  for (int p : columns) best.header.push_back(model::kSoilColumnNames[p]);
  best.header.insert(best.header.end(), kScoreColumns.begin(), kScoreColumns.end());
  for (std::size_t g = 0; g < r.groups(); ++g) {
    std::vector<std::string> row;
    if (!r.zones.empty()) row.push_back(std::to_string(r.zones[g]));
    const std::size_t s = r.best[g];
    row.push_back(std::to_string(s + 1));
    for (int p : columns) row.push_back(tableNumber(r.sets[s][static_cast<std::size_t>(p)]));
    addScores(row, r.scores[s * r.groups() + g]);
    best.rows.push_back(std::move(row));
  }
  char head[200];
  std::snprintf(head, sizeof head, "%zu sets, ranked by %s; best:\n", r.sets.size(), model::objectiveName(objective));
  out += head + best.aligned();
  // The fold tables appear only when the result holds folds. Each row shows the set chosen on the
  // other blocks and the ranking objective twice, on the training cells and on the held-out block,
  // so that the two can be compared.
  if (!r.folds.empty()) {
    ResultTable folds;
    folds.header = {"fold", "cells", "landslide_cells", "best_set"};
    for (int p : columns) folds.header.push_back(model::kSoilColumnNames[p]);
    folds.header.insert(folds.header.end(), {"training", "held_out"});
    for (const runs::FoldReport& f : r.folds) {
      std::vector<std::string> row = {std::to_string(f.fold), std::to_string(f.cells), std::to_string(f.landslideCells),
                                      std::to_string(f.bestSet + 1)};
      for (int p : columns) row.push_back(tableNumber(r.sets[f.bestSet][static_cast<std::size_t>(p)]));
      row.push_back(tableNumber(f.training.objective(objective)));
      row.push_back(tableNumber(f.heldOut.objective(objective)));
      folds.rows.push_back(std::move(row));
    }
    ResultTable spread;
    spread.header = {objective == model::Objective::Auc ? "auc" : model::objectiveName(objective), "mean", "sd", "min",
                     "max"};
    for (const auto& [name, s] : {std::pair{"training", r.training}, std::pair{"held_out", r.heldOut}})
      spread.rows.push_back({name, tableNumber(s.mean), tableNumber(s.sd), tableNumber(s.min), tableNumber(s.max)});
    out += "\nCross-validation in " + std::to_string(r.folds.size()) + " spatial blocks:\n" + folds.aligned() + "\n" +
           spread.aligned();
  }
  out += "\n";
  // Without zones the last line is the bare options, ready to paste. With zones each line starts
  // with "zone N: ", which has to be dropped before pasting.
  if (r.zones.empty()) {
    out += bestOptions(a, plan, r.sets[r.best[0]]) + "\n";
  } else {
    for (std::size_t g = 0; g < r.zones.size(); ++g)
      out += "zone " + std::to_string(r.zones[g]) + ": " + bestOptions(a, plan, r.sets[r.best[g]]) + "\n";
  }
  return out;
}

// Works in three stages: check the options and fill the run, compute and write the files inside
// runWithFiles, then print the report. Mistakes in the options are refused in the first stage,
// before any grid is computed. The return value is the exit status of the command.
int runCalibrate(CalibrateArgs& a) {
  const CLI::App* p = a.app;
  const int verbose = a.verbose();
  const bool fromElevation = !a.slope.has_value();
  if (const std::string misfit = options::inputFormMisfit(p, !a.input.empty(), a.slope.has_value()); !misfit.empty())
    return usage(misfit);

  runs::CalibrationRun run;
  model::SearchPlan& plan = run.plan;
  // Every input file by position. The soil grids, the inventory and the zones are referred to by
  // their index in this list, and GridFiles later receives the same list, so names may only be
  // appended, never inserted or reordered.
  std::vector<std::string> inputs;
  if (fromElevation) {
    inputs.push_back(a.input);
  } else {
    inputs.push_back(*a.slope);
    inputs.push_back(*a.area);
  }
  // Giving both depth and cohesion is what selects the cohesive model; there is no separate switch
  // for it. One without the other is refused.
  const bool depthGiven = !a.soil[2].empty(), cohesionGiven = !a.soil[3].empty();
  if (depthGiven != cohesionGiven) return usage("--soil-depth and --cohesion go together (the cohesive model)");
  plan.cohesive = depthGiven;
  for (int k = 0; k < model::kSoilParameters; ++k) {
    if (!plan.cohesive && k >= 2) continue;
    const std::string& text = a.soil[k];
    std::string why;
    model::ParameterValues& v = plan.parameters[k];
    // True means the text was taken as a number or a range, with the reason in why if it is a bad
    // one. False leaves it to be tried as a grid file. As the numeric reading comes first, a grid
    // whose name reads as a number cannot be given by that bare name.
    if (model::parseParameterText(text, v, why)) {
      if (!why.empty()) return usage(std::string("--") + model::kSoilOptionNames[k] + " " + text + ": " + why);
      continue;
    }
    if (raster::classifyGridFile(text) == raster::GridSource::Missing)
      return usage(std::string("--") + model::kSoilOptionNames[k] + " " + text +
                   ": neither a number, MIN:MAX:STEP, MIN:MAX nor a grid file");
    v.kind = model::ParameterValues::Kind::Grid;
    // The index is taken before the name is appended. With one DEM at 0, the first soil grid
    // becomes input 1; with slope and area at 0 and 1 it becomes input 2.
    v.input = static_cast<int>(inputs.size());
    inputs.push_back(text);
  }
  if (a.search == "grid") {
    plan.kind = model::SearchKind::Grid;
  } else if (a.search.rfind("lhs:", 0) == 0) {
    double n = 0.0;
    // The number is parsed as a decimal and then has to survive the round trip through an integer:
    // 2.5 becomes 2, differs and is refused, while 0 fails the last test.
    if (!options::parseDecimal(a.search.substr(4), n) || n != static_cast<double>(static_cast<long long>(n)) || n < 1)
      return usage("--search " + a.search + ": lhs:N takes a whole number of sets N of 1 or more");
    plan.kind = model::SearchKind::LatinHypercube;
    plan.lhsSets = static_cast<std::uint64_t>(n);
  } else {
    return usage("--search " + a.search + ": not one of grid, lhs:N");
  }
  // Asks whether the option was given, not what it holds, because 0 is both the default and a
  // valid seed.
  if (p->count("--seed") > 0 && plan.kind != model::SearchKind::LatinHypercube)
    return usage("--seed keys the Latin hypercube's random numbers: give --search lhs:N");
  plan.seed = static_cast<std::uint64_t>(a.seed);
  run.objective = static_cast<model::Objective>(a.objective);
  run.folds = static_cast<int>(a.folds);

  const Inventory kind = inventoryKind(a.inventory);
  // An unusable inventory ends the run with the status of a file that cannot be opened, not with a
  // usage error.
  if (kind == Inventory::Missing || kind == Inventory::Unknown) {
    refuseInventory(a.inventory, kind, verbose);
    return finish(GRID_CANT_OPEN, 0);
  }
  // Remembered for both kinds of inventory, since the mask marking below needs the position either
  // way. The run itself learns it only for a raster; a vector inventory reaches it through the
  // inventoryMask callback.
  const std::size_t inventoryInput = inputs.size();
  inputs.push_back(a.inventory);
  if (kind == Inventory::Raster) run.inventoryInput = static_cast<int>(inventoryInput);
  if (a.zones) {
    run.zonesInput = static_cast<int>(inputs.size());
    inputs.push_back(*a.zones);
  }
  const std::optional<std::string> sink = sinkStepName(a.sinkOutput, a.keepSinks);
  run.terrain = {fromElevation, a.encoding, optionalName(sink), optionalName(a.slopeOutput),
                 optionalName(a.areaOutput), static_cast<double>(f32(a.increment)), a.fill};
  run.invalidAsNodata = a.invalidAsNodata;
  run.bestOut = optionalName(a.bestOutput);
  // A raster inventory is complete at this point, so a refusal can be reported before the plot and
  // file checks. A vector one still lacks its callback, and the same check is made for it further
  // down, once that is set.
  if (const std::string refused = runs::calibrationRefusal(run); !refused.empty() && kind == Inventory::Raster)
    return usage(refused);

  if (a.title && !a.plot) return usage("--title names the plot: give --plot");
  if (a.plot) {
    if (const std::string refused = calibrationPlotRefusal(plan, a.zones.has_value()); !refused.empty())
      return usage(refused);
    // The picture format follows from the file name, so an unknown ending is refused now and not
    // after the whole search has run.
    if (!draw::formatOfName(*a.plot))
      return usage("--plot " + *a.plot + ": no picture format by its name; use .png, .svg or .pdf");
  }
  // The table and the plot are written beside the grids: no name twice, none an input.
  std::vector<std::string> inputNames = inputs;
  // The projection file that belongs to the first input counts as an input too, so that neither
  // the table nor the plot can take its name.
  inputNames.push_back(raster::prjNameFor(inputs[0]));
  std::vector<std::string> results;
  for (const std::optional<std::string>* name : {&a.table, &a.plot})
    if (*name) results.push_back(**name);
  if (const std::string clash = textfile::checkRunFiles(inputNames, results); !clash.empty()) return usage(clash);

  // Only grids belong in this list; the table and the plot were checked separately above. The
  // terrain grids join it only when they are derived from an elevation grid.
  std::vector<std::optional<std::string>> outputs = {a.bestOutput};
  if (fromElevation) outputs.insert(outputs.end(), {a.sinkOutput, a.slopeOutput, a.areaOutput});
  GridFiles files(a.raster, a.format, inputs, outputs);
  files.maskInput(inventoryInput);
  if (a.zones) files.maskInput(static_cast<std::size_t>(run.zonesInput));
  using raster::OutputKind;
  files.describe(a.bestOutput, raster::outputMeaning(OutputKind::QOverT));
  files.describe(a.sinkOutput, raster::outputMeaning(OutputKind::FilledElevation));
  files.describe(a.slopeOutput, raster::slopeMeaning(0));
  files.describe(a.areaOutput, raster::outputMeaning(OutputKind::SpecificArea));
  if (kind == Inventory::Vector)
    run.inventoryMask = [&](const Grid& grid, std::vector<std::uint8_t>& mask) {
      std::uint64_t outside = 0;
      Unplaced unplaced;
      const GridStatus s = burnVectorInventory(a.inventory, files, grid, mask, outside, unplaced, verbose);
      if (s == GRID_OK && outside > 0)
        std::fprintf(stderr, "terrastab-ops: %s: %llu points or features lie outside the grid\n", a.inventory.c_str(),
                     static_cast<unsigned long long>(outside));
      return s;
    };
  // The second check covers vector inventories now that their callback is in place; for a raster
  // it repeats the earlier one.
  if (const std::string refused = runs::calibrationRefusal(run); !refused.empty()) return usage(refused);

  runs::CalibrationResult result;
  const std::vector<int> columns = parameterColumns(plan);
  const int status = *runWithFiles(
      files, verbose,
      [&](GridFiles& f) {
        f.questionModelScale(a.noWarnings);
        GridStatus s = runs::calibrate(f, run, verbose, result);
        // Status 10 is let through like GRID_OK: the table and the plot are still written, the
        // report is still printed, and 10 is passed on as the exit status at the end.
        if (s != GRID_OK && s != 10) return s;
        // A table that cannot be written ends the run before the plot is drawn. Both go through
        // the pending files of this run.
        if (a.table && !options::writeResultFile(*a.table, setTable(result, columns).csv(), &f.pending()))
          return static_cast<GridStatus>(GRID_CANT_CREATE);
        if (a.plot) {
          printMessage("Drawing the objective of the sets ...\n", verbose);
          // The default title counts the sets: one density with --friction-angle 28:40:1 gives 13,
          // as both ends are included.
          const std::string title = a.title ? *a.title
                                            : std::string(model::objectiveName(run.objective)) + " of " +
                                                  std::to_string(result.sets.size()) + " soil parameter sets";
          const GridStatus drawn =
              draw::writeCurvePlot(calibrationPlot(plan, result, run.objective, title), a.plot->c_str(),
                                   "terrastab-ops", draw::kPlotWidth, draw::kPlotHeight, &f.pending());
          if (drawn != GRID_OK) return drawn;
        }
        return s;
      },
      true);
  // After any other status the result may be incomplete, so no report is printed from it.
  if (status != 0 && status != 10) return status;
  // The warning goes to standard error, which keeps standard output to the report and its options
  // to paste.
  if (result.inventoryOnNodata > 0)
    std::fprintf(stderr, "terrastab-ops: %llu inventory cells lie on cells left out (nodata terrain, soil or zone)\n",
                 static_cast<unsigned long long>(result.inventoryOnNodata));
  const int shown = options::printResults(report(a, plan, result, run.objective, columns));
  // A failure to print outranks the status of the run, even when the files were written.
  return shown != 0 ? shown : status;
}

}  // namespace

// Only declares the command and binds its options; the work starts when the parser calls the
// callback. The callback refers to the argument object that commands hands out, so that object has
// to outlive this function.
void addCalibrateCommand(Subcommands& commands) {
  CalibrateArgs& a = commands.options<CalibrateArgs>();
  CLI::App* p = a.app = commands.add(
      "calibrate", "soil parameter sets scored against a landslide inventory on one terrain: the best set, a table",
      "terrastab-ops calibrate dem.tif --inventory landslides.gpkg --density 1700 --friction-angle 28:40:1 "
      "--table sets.csv\n\n"
      "Each soil option takes a number, a grid, MIN:MAX:STEP (a grid search over MIN, MIN+STEP, ... up to MAX)\n"
      "or MIN:MAX (with --search lhs:N, a Latin hypercube of N sets). The fill, slope and area are computed once;\n"
      "each set runs only the q/T model and the scoring. Every set's AUC, TSS of the two unstable classes\n"
      "(log10 q/T below -3.1), best TSS over all thresholds, share of the landslide cells and of the area in the\n"
      "unstable classes are reported; --objective ranks (ties: the smaller unstable area share, then the earlier\n"
      "set). The last line is the best set as options (with --zones, one line per zone).",
      [&a] { return runCalibrate(a); });
  p->add_option("DEM", a.input, "elevation grid (or give --slope and --area)")->type_name("");
  CLI::Option* slope = p->add_option("--slope", a.slope, "slope grid, in place of an elevation grid")->type_name("FILE");
  CLI::Option* area =
      p->add_option("--area", a.area, "specific catchment area grid, with the slope grid's cells")->type_name("FILE");
  // Each needs the other, so runCalibrate may read the area as soon as it has seen a slope.
  slope->needs(area);
  area->needs(slope);
  addEncoding(p, a.encoding, "with --slope: how the slope grid's values are read (codes 0 to 7)");
  p->add_option("--inventory", a.inventory, "landslide inventory: raster mask or vector file")
      ->required()
      ->type_name("FILE");
  // The soil options are bound as text, because one option may hold a number, a range or a file
  // name; runCalibrate sorts them out. Only density and friction angle are required, and the
  // pairing of the other two is checked there as well.
  const char* forms = "; a number, a grid, MIN:MAX:STEP (grid search) or MIN:MAX (--search lhs:N)";
  p->add_option("--density", a.soil[0], std::string("soil bulk density, kg/m3") + forms)
      ->required()
      ->type_name("VALUES");
  p->add_option("--friction-angle", a.soil[1], std::string("soil friction angle, degrees") + forms)
      ->required()
      ->type_name("VALUES");
  p->add_option("--soil-depth", a.soil[2], std::string("soil depth, metres, for the cohesive model") + forms)
      ->type_name("VALUES");
  p->add_option("--cohesion", a.soil[3], std::string("soil cohesion, N/m2, for the cohesive model") + forms)
      ->type_name("VALUES");
  p->add_option("--search", a.search, "grid (every combination of the MIN:MAX:STEP values, default) or lhs:N")
      ->type_name("grid|lhs:N");
  // The upper limit is 2^53 - 1; up to there a double holds every whole number exactly.
  addWhole(p, "--seed", a.seed, "seed of the Latin hypercube's random numbers (default 0)", "S", 0,
           9007199254740991LL);
  // The enum values are stored as ints and cast back to model::Objective in runCalibrate, so the
  // names here are the only link between text and objective.
  options::addChoice(p, "--objective", a.objective,
                     {{"auc", static_cast<int>(model::Objective::Auc)},
                      {"tss", static_cast<int>(model::Objective::Tss)},
                      {"tss-best", static_cast<int>(model::Objective::TssBest)}},
                     "the objective that ranks the sets (default auc)", "auc|tss|tss-best");
  p->add_option("--zones", a.zones,
                "integer grid of calibration zones: each zone searched and scored on its own cells")
      ->type_name("FILE");
  addWhole(p, "--cross-validate", a.folds,
           "K spatial blocks of the inventory: per block the best set on the others, scored on it", "K", 2, 1000);
  p->add_option("--table", a.table,
                "every set as CSV: set, zone, parameters, objectives, cells, unstable shares")
      ->type_name("FILE");
  p->add_option("--plot", a.plot,
                "picture (.png, .svg, .pdf) of the ranking objective over the searched parameter (a line per zone), "
                "or over the first of two parameters of a grid search (a line for each value of the second)")
      ->type_name("FILE");
  p->add_option("--title", a.title, "title of the --plot picture (default: the objective and the number of sets)")
      ->type_name("TEXT");
  p->add_option("--best-output", a.bestOutput, "log10(q/T) grid of the best set (per zone with --zones)")
      ->type_name("FILE");
  CLI::Option* sink =
      p->add_option("--sink-output", a.sinkOutput, "from a DEM: sink-free elevation grid (not written when absent)")
          ->type_name("FILE");
  // With the removal skipped there is no sink-free grid to write, hence the exclusion.
  p->add_flag("--keep-sinks", a.keepSinks, "from a DEM: skip the sink removal")->excludes(sink);
  p->add_option("--slope-output", a.slopeOutput, "from a DEM: slope grid, radians (not written when absent)")
      ->type_name("FILE");
  p->add_option("--area-output", a.areaOutput, "from a DEM: specific catchment area grid (not written when absent)")
      ->type_name("FILE");
  addFormat(p, a.format);
  addIncrement(p, a.increment);
  addFill(p, a.fill);
  addVerbose(p, a, true);
  addRasterOptions(p, a.raster, true);
  addNodataOption(p, a.raster);
  p->add_flag("--no-warnings", a.noWarnings,
              "say nothing of inputs that are possible but likely a mistake (cells of hundreds of metres, degrees)");
  p->add_flag("--invalid-as-nodata", a.invalidAsNodata,
              "cells of the soil grids outside their physical domain become nodata instead of stopping the run");
}

}  // namespace ops_cli
