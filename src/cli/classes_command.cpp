// terrastab-ops classes: the seven stability classes of a log10(q/T) grid as a
// class raster a GIS shows at once (colour table and category names in the file),
// with the cells, area and share of each class.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "grid/run_files.h"
#include "raster/prj_file.h"
#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "options/class_table.h"
#include "options/result_table.h"
#include "cli/subcommands.h"
#include "grid/grid.h"
#include "model/stability_classes.h"
#include "ops/message.h"
#include "raster/grid_raster.h"
#include "raster/output_route.h"
#include "raster/raster_writer.h"

namespace ops_cli {

using options::printResults;
using options::ResultTable;
using options::tableNumber;
using options::writeResultFile;

namespace {

// Registers one subcommand whose callback reads a grid, gives each cell a class code, and leaves a
// class raster, a printed table and, when asked for, the table as CSV. Name checks come first and
// return the usage status before the grid is read. The two output files then collect in one
// PendingOutputs, which is put in place before the table is printed. The callback runs after
// parsing, so it sees option values through a reference to the registry's argument struct.
struct ClassesArgs : CommonArgs {
  std::optional<std::string> summary;
  bool noWarnings = false;
};

// Prints its own failure text, so the caller just passes the status on. On success the raster has
// been committed to `outputs`, and it is the caller's placeAll that puts it in place.
GridStatus writeClassRaster(const Grid& grid, const GridFiles& files, const std::string& name,
                            const raster::Provenance& made, textfile::PendingOutputs& outputs) {
  const std::size_t ncols = static_cast<std::size_t>(grid.ncols()), nrows = static_cast<std::size_t>(grid.nrows());
  std::vector<double> codes(grid.cellCount());
  const double* v = grid.data(0);
  for (std::size_t r = 0; r < nrows; ++r) {
    // Rasters are written north row first; a Surfer grid's row 0 is its southern row.
    const std::size_t from = files.southFirst() ? nrows - 1 - r : r;
    // Codes are stored row by row at r * ncols + c whatever the source order: in a south-first
    // grid of 3 rows, output row 0 is taken from row 2 and output row 2 from row 0.
    for (std::size_t c = 0; c < ncols; ++c)
      codes[r * ncols + c] = model::classCode(v[from * ncols + c], grid.nodata);
  }
  // Georeferencing comes from the input, but the nodata value has to be replaced: the cells now
  // hold class codes, and the input's own nodata value would not mark the empty ones.
  raster::RasterGeo geo = files.geo();
  geo.width = grid.ncols();
  geo.height = grid.nrows();
  geo.nodata = model::kClassRasterNodata;
  raster::WriteOptions classRaster;
  raster::describeOutput(classRaster, raster::outputMeaning(raster::OutputKind::StabilityClass), made);
  classRaster.categories = options::classCategories();
  raster::RasterWriter writer;
  raster::RasterResult res = writer.create(name, geo, classRaster);
  // Each step runs only if the one before succeeded, so `res` still holds the first failure and
  // its message at the end.
  if (res.ok()) res = writer.writeRows(0, grid.nrows(), codes.data());
  if (res.ok()) res = writer.commit(&outputs);
  if (!res.ok()) std::fprintf(stderr, "%s\n", res.message.c_str());
  return res.status;
}

}  // namespace

void addClassesCommand(Subcommands& commands) {
  ClassesArgs& a = commands.options<ClassesArgs>();
  CLI::App* sub = commands.add(
      "classes", "the seven stability classes of a log10(q/T) grid as a GeoTIFF class raster, with their areas",
      "terrastab-ops classes qovert.tif -o classes.tif --summary classes.csv\n\n"
      "Codes (a lower bound belongs to its class): 1 unconditionally unstable (-10), 2 below -3.1, 3 -3.1 to -2.8,\n"
      "4 -2.8 to -2.5, 5 -2.5 to -2.2, 6 above -2.2, 7 unconditionally stable (+10); 0 nodata. The raster is\n"
      "Byte with a colour table and the class names as category names, and the grid's georeferencing. The\n"
      "summary (cells, area in map units squared, share of the valid cells) is printed as a table.",
      [&a] {
        const int verbose = a.verbose();
        // The output option is required, so it can be dereferenced here without a test.
        if (!raster::isGeoTiffName(*a.output)) {
          std::fprintf(stderr, "terrastab-ops: the class raster %s must be a GeoTIFF (.tif or .tiff)\n",
                       a.output->c_str());
          return kUsageError;
        }
        std::vector<std::string> outputs = {*a.output};
        if (a.summary) outputs.push_back(*a.summary);
        if (std::string refused = raster::refuseSpecialTarget(*a.output, "GTiff"); !refused.empty()) {
          std::fprintf(stderr, "terrastab-ops: %s\n", refused.c_str());
          return kUsageError;
        }
        // The .prj beside the input counts as a file that is read, so it is checked against the
        // outputs along with the input itself.
        if (const std::string clash = textfile::checkRunFiles({a.input, raster::prjNameFor(a.input)}, outputs);
            !clash.empty()) {
          std::fprintf(stderr, "terrastab-ops: %s\n", clash.c_str());
          return kUsageError;
        }
        // The output list is empty because writeClassRaster does the writing, which is why the
        // output names are checked above and not by GridFiles.
        GridFiles files(a.raster, a.format, {a.input}, {});
        // Has to come before the read, since the values are judged as the first input is read.
        files.questionLogQoverT(a.noWarnings);
        Grid grid;
        GridStatus s = files.read(grid, 0, 0, "Reading q/T grid ...\n", "Error reading q/T grid!", verbose);
        if (s != GRID_OK) return finish(s, verbose);
        printMessage("Writing class raster ...\n", verbose);
        // The raster and the summary are put in place together, once both are written.
        textfile::PendingOutputs written;
        if ((s = writeClassRaster(grid, files, *a.output,
                                   a.raster.provenance != nullptr ? *a.raster.provenance : raster::Provenance{}, written)) != GRID_OK) return finish(s, verbose);
        const ResultTable table = options::classSummaryTable(model::summariseClasses(grid, 0));
        // An early return here leaves the raster unplaced as well, because placeAll has not run
        // yet.
        if (a.summary && !writeResultFile(*a.summary, table.csv(), &written)) return finish(GRID_CANT_CREATE, 0);
        if (std::string error; !written.placeAll(error)) {
          std::fprintf(stderr, "%s\n", error.c_str());
          // Verbose 0 stops finish from adding a line end, as the message above already has one.
          return finish(GRID_CANT_CREATE, 0);
        }
        return printResults(table.aligned());
      });
  addInput(sub, a.input, "QOVERT", "log10(q/T) grid");
  addOutput(sub, a.output, "class raster (GeoTIFF)", true);
  sub->add_option("--summary", a.summary, "the summary as CSV: code, class, values, cells, area, share")
      ->type_name("FILE");
  addFormat(sub, a.format, "--format", "grid file format of a text input");
  sub->add_flag("--no-warnings", a.noWarnings, "say nothing of a grid whose values cannot be log10(q/T)");
  addVerbose(sub, a);
  // With false, the options that choose an output format are left out: the output is a GeoTIFF in
  // every run.
  addRasterOptions(sub, a.raster, false);
}

}  // namespace ops_cli
