// terrastab-ops validate: a log10(q/T) grid checked against a landslide inventory
// (a raster mask or a vector file): the AUC, the success-rate (ROC) curve and the
// landslide density of each stability class.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "grid/run_files.h"
#include "raster/prj_file.h"
#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "cli/inventory.h"
#include "cli/number_options.h"
#include "options/result_table.h"
#include "cli/subcommands.h"
#include "draw/curve_plot.h"
#include "grid/grid.h"
#include "model/stability_classes.h"
#include "model/validation.h"
#include "ops/message.h"
#include "raster/grid_raster.h"
#include "raster/text_grid.h"
#include "raster/vector_mask.h"
#include "options/text_option.h"

namespace ops_cli {

using options::printResults;
using options::ResultTable;
using options::tableNumber;
using options::writeResultFile;

namespace {

// The colour of the success-rate curve in the plot.
constexpr draw::Rgb kCurveColour{0xd7, 0x30, 0x27};

struct ValidateArgs : CommonArgs {
  std::string inventory;
  // Optional, so that an option left out differs from an empty value: a missing title gives the
  // default one, an empty title gives none.
  std::optional<std::string> report, curve, plot, title;
  double curveStep = 0.0;
  bool noWarnings = false;
};

// The landslide cells of the inventory on the grid's cells (row 0 as the grid's
// row 0), and the points or features outside the grid.
GridStatus readInventory(const ValidateArgs& a, GridFiles& files, Grid& grid, std::vector<std::uint8_t>& mask,
                         std::uint64_t& outside, Unplaced& unplaced, int verbose) {
  // The caller has already read q/T into field 0 of the grid. Both kinds of inventory end up as
  // the same mask, so validation need not know which one was given.
  const Inventory kind = inventoryKind(a.inventory);
  if (kind == Inventory::Missing || kind == Inventory::Unknown) return refuseInventory(a.inventory, kind, verbose);
  if (kind == Inventory::Raster) {
    // Field 1 must exist before the second input can be read into it. The || skips the read when
    // adding the field fails, and s keeps the status of whichever step failed.
    GridStatus s = grid.addField(-1);
    if (s != GRID_OK ||
        (s = files.read(grid, 1, 1, "Reading inventory raster ...\n", "Error reading inventory!", verbose)) !=
            GRID_OK)
      return s;
    mask = model::landslideMask(grid, 1);
    // A raster mask has no points or features to fall outside the grid. The unplaced counts are
    // left as the caller made them.
    outside = 0;
    return GRID_OK;
  }
  printMessage("Rasterising inventory ...\n", verbose);
  return burnVectorInventory(a.inventory, files, grid, mask, outside, unplaced, verbose);
}

// One row per stability class, used both for the CSV report and for the printed table, so the two
// have the same columns and rows.
ResultTable reportTable(const model::Validation& v) {
  ResultTable t;
  t.header = {"code", "class", "values", "cells", "landslide_cells", "density", "inventory_share"};
  for (int k = 0; k < model::kStabilityClasses; ++k) {
    const model::StabilityClassInfo& info = model::stabilityClassTable()[static_cast<std::size_t>(k)];
    const model::ClassReport& c = v.classes[static_cast<std::size_t>(k)];
    // Codes start at 1 while the arrays start at 0: k = 0 is written as code 1.
    t.rows.push_back({std::to_string(k + 1), info.name, info.range, std::to_string(c.cells),
                      std::to_string(c.landslideCells), tableNumber(c.density()), tableNumber(v.inventoryShare(k))});
  }
  return t;
}

// One row per kept curve point, in the order of v.curve, with the counts beside the rates.
ResultTable curveTable(const model::Validation& v) {
  ResultTable t;
  t.header = {"threshold", "cells", "landslide_cells", "false_positive_rate", "true_positive_rate", "area_share"};
  for (const model::CurvePoint& p : v.curve)
    t.rows.push_back({tableNumber(p.threshold), std::to_string(p.cells), std::to_string(p.landslideCells),
                      tableNumber(p.falsePositiveRate), tableNumber(p.truePositiveRate), tableNumber(p.areaShare)});
  return t;
}

// The success-rate curve with the chance diagonal, the AUC and what it counted:
// the landslides (a vector inventory's features) and the cells.
draw::CurvePlot curvePlot(const model::Validation& v, const std::string& gridName,
                          const std::optional<std::string>& title, std::optional<std::uint64_t> landslides) {
  draw::CurvePlot plot;
  const std::size_t slash = gridName.rfind('/');
  // A given title wins even when it is empty. Otherwise the folder is cut off: out/qovert.tif
  // gives "Success rate of qovert.tif", and a name without a slash is used whole.
  plot.title = title ? *title : "Success rate of " + (slash == std::string::npos ? gridName : gridName.substr(slash + 1));
  plot.x = {"share of the other valid cells (false positive rate)", 0.0, 1.0};
  plot.y = {"share of the landslide cells (true positive rate)", 0.0, 1.0};
  // The diagonal is what a grid that ranks the cells at random would give, an AUC of 0.5. A curve
  // above it means that landslide cells tend to have the lower log10(q/T).
  plot.curves.push_back({{{0.0, 0.0}, {1.0, 1.0}}, draw::kGrey, 1.0, true});
  draw::Curve roc;
  roc.colour = kCurveColour;
  for (const model::CurvePoint& p : v.curve) roc.points.push_back({p.falsePositiveRate, p.truePositiveRate});
  plot.curves.push_back(std::move(roc));
  char auc[64];
  // Rounded for the picture only: 0.84567 is drawn as "AUC 0.846", while the printed result goes
  // through tableNumber.
  std::snprintf(auc, sizeof auc, "AUC %.3f", v.auc);
  // The notes stand 0.08 apart at heights 0.22, 0.14 and 0.06. Without a feature count the middle
  // line is missing, so the AUC moves down to 0.14 to close the gap.
  plot.notes.push_back({auc, 0.45, landslides ? 0.22 : 0.14});
  if (landslides)
    plot.notes.push_back({std::to_string(*landslides) + (*landslides == 1 ? " landslide" : " landslides") +
                              " (inventory features)",
                          0.45, 0.14});
  plot.notes.push_back({std::to_string(v.landslideCells) + " landslide cells of " + std::to_string(v.validCells) +
                            " valid cells",
                        0.45, 0.06});
  return plot;
}

// Names are checked first, then the q/T grid and the inventory are read, the statistics computed,
// the files written and the tables printed. Each failure returns at once with its exit status.
int run(ValidateArgs& a) {
  const int verbose = a.verbose();
  // Tested before anything is read, so a wrong extension does not cost a whole validation first.
  if (a.plot && !draw::formatOfName(*a.plot)) {
    std::fprintf(stderr, "terrastab-ops: the plot %s has no picture format by its name; use %s\n", a.plot->c_str(),
                 draw::kFormatChoices);
    return kUsageError;
  }
  std::vector<std::string> outputs;
  // Pointers avoid copying the optionals: *out is the optional, **out its string. Outputs that
  // were not asked for stay off the list.
  for (const std::optional<std::string>* out : {&a.report, &a.curve, &a.plot})
    if (*out) outputs.push_back(**out);
  // The grid's projection file counts as an input too, so an output may not take its name.
  if (const std::string clash =
          textfile::checkRunFiles({a.input, raster::prjNameFor(a.input), a.inventory}, outputs);
      !clash.empty()) {
    std::fprintf(stderr, "terrastab-ops: %s\n", clash.c_str());
    return kUsageError;
  }
  // The output list is empty because the tables and the plot are placed through the pending group
  // below, which is why their names are checked separately above.
  GridFiles files(a.raster, a.format, {a.input, a.inventory}, {});
  files.questionLogQoverT(a.noWarnings);
  // Inputs count from 0, so 1 is the inventory. It is marked as a mask before the first read.
  files.maskInput(1);
  Grid grid;
  GridStatus s = files.read(grid, 0, 0, "Reading q/T grid ...\n", "Error reading q/T grid!", verbose);
  if (s != GRID_OK) return finish(s, verbose);
  std::vector<std::uint8_t> mask;
  std::uint64_t outside = 0;
  Unplaced unplaced;
  if ((s = readInventory(a, files, grid, mask, outside, unplaced, verbose)) != GRID_OK) return finish(s, verbose);
  printMessage("Validating ...\n", verbose);
  // The number of cells is taken from the mask, so the mask needs one entry for each cell of field
  // 0, in the same order. For the AUC, landslide cells at -3 and -2 against others at -2 and -1
  // win three of four pairs and tie one: 3.5 / 4 = 0.875.
  model::Validation v = model::validate(grid.data(0), grid.nodata, mask.data(), mask.size(), a.curveStep);
  // validate() sees cells only, so what fell outside the grid is added here for the table of
  // counts.
  v.inventoryOutside = outside;
  // An AUC compares landslide cells with the others: without either it has no
  // value, and nothing is written.
  if (const char* why = model::undefinedAucReason(v)) {
    std::fprintf(stderr, "terrastab-ops: %s: the AUC cannot be defined: %s\n", a.inventory.c_str(), why);
    // The reason has just been printed, so finish() gets verbosity 0 instead of the user's level.
    return finish(GRID_BAD_DATA, 0);
  }
  // The report, the curve and the plot are put in place together, once all are written.
  textfile::PendingOutputs written;
  if (a.report && !writeResultFile(*a.report, reportTable(v).csv(), &written)) return finish(GRID_CANT_CREATE, 0);
  if (a.curve && !writeResultFile(*a.curve, curveTable(v).csv(), &written)) return finish(GRID_CANT_CREATE, 0);
  if (a.plot) {
    printMessage("Drawing the success-rate curve ...\n", verbose);
    // Only a vector inventory has features to count. For a raster the value stays empty and the
    // plot names landslide cells alone.
    const std::optional<std::uint64_t> landslides =
        inventoryKind(a.inventory) == Inventory::Vector ? std::optional<std::uint64_t>(unplaced.placed) : std::nullopt;
    if ((s = draw::writeCurvePlot(curvePlot(v, a.input, a.title, landslides), a.plot->c_str(), "terrastab-ops", draw::kPlotWidth,
                                  draw::kPlotHeight, &written)) != GRID_OK)
      return finish(s, 0);
  }
  // Comes before the results are printed, so a printed AUC means that the requested files are in
  // place.
  if (std::string error; !written.placeAll(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return finish(GRID_CANT_CREATE, 0);
  }
  ResultTable counts;
  counts.header = {"cells", "count"};
  counts.rows = {{"valid cells", std::to_string(v.validCells)},
                 {"landslide cells (on valid cells)", std::to_string(v.landslideCells)},
                 {"inventory cells on nodata", std::to_string(v.inventoryOnNodata)},
                 {"inventory points or features outside the grid", std::to_string(v.inventoryOutside)},
                 {"inventory features without a geometry", std::to_string(unplaced.withoutGeometry)},
                 {"inventory features with an empty geometry", std::to_string(unplaced.emptyGeometry)},
                 {"inventory features out of range", std::to_string(unplaced.outOfRange)}};
  // The AUC line has to stay last, as the help text of the subcommand promises.
  return printResults(counts.aligned() + "\n" + reportTable(v).aligned() + "\nAUC " + tableNumber(v.auc) + "\n");
}

}  // namespace

void addValidateCommand(Subcommands& commands) {
  ValidateArgs& a = commands.options<ValidateArgs>();
  CLI::App* sub = commands.add(
      "validate", "a log10(q/T) grid against a landslide inventory: AUC, success-rate curve, class densities",
      "terrastab-ops validate qovert.tif --inventory landslides.gpkg --report report.csv --curve roc.csv "
      "--plot roc.png\n\n"
      "The inventory is a raster mask of the grid's cells (valid non-zero cells are landslide cells) or a vector\n"
      "file OGR opens (polygons and lines are rasterised on the grid, a point marks its cell). The last line is\n"
      "AUC <value>: the probability that a landslide cell has a lower log10(q/T) than another valid cell, ties\n"
      "counting one half (Mann-Whitney), counted exactly. Inventory cells on nodata and points or features\n"
      "outside the grid are counted and listed.",
      [&a] { return run(a); });
  addInput(sub, a.input, "QOVERT", "log10(q/T) grid");
  // Being required, it is set whenever the action runs, so run() does not test for an empty name.
  sub->add_option("--inventory", a.inventory, "landslide inventory: raster mask or vector file")
      ->required()
      ->type_name("FILE");
  sub->add_option("--report", a.report,
                  "per class as CSV: code, class, values, cells, landslide cells, density, share of the inventory")
      ->type_name("FILE");
  sub->add_option("--curve", a.curve,
                  "the success-rate (ROC) curve as CSV: threshold, cells, landslide cells, false and true positive "
                  "rates, area share")
      ->type_name("FILE");
  // The pointer is kept because --title below depends on this option.
  CLI::Option* plot = sub->add_option("--plot", a.plot,
                  "the success-rate curve drawn with its AUC and the counts of landslides and cells, as PNG, SVG or PDF by "
                  "the extension (.png, .svg, .pdf)")
      ->type_name("FILE");
  // needs(plot) makes CLI11 reject a --title given without --plot, where it would have no effect.
  options::requireUtf8(sub->add_option("--title", a.title,
                                       "the plot's title, UTF-8 text, wrapped to its width; a line end or \\n "
                                       "breaks it (default: \"Success rate of\" and the grid's file name; \"\": none)"))
      ->type_name("TEXT")
      ->needs(plot);
  // With 0.01 and a last kept point at rates (0.100, 0.300), a point at (0.104, 0.306) is left
  // out, while one at (0.104, 0.312) stays because one rate moved by 0.012.
  addDecimal(sub, "--curve-step", a.curveStep,
             "leave out curve points closer than this to the last kept one in both rates (default 0: one point per "
             "distinct value); the AUC never depends on it",
             "RATE");
  addFormat(sub, a.format, "--format", "grid file format of text inputs");
  sub->add_flag("--no-warnings", a.noWarnings, "say nothing of a grid whose values cannot be log10(q/T)");
  addVerbose(sub, a);
  addRasterOptions(sub, a.raster, false);
}

}  // namespace ops_cli
