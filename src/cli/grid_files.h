#pragma once
// The grid files of one terrastab-ops run: which reader each input needs and which
// writer each output, and the reading and writing of them for runs that involve a
// raster (GeoTIFF or any other GDAL format).
//
// Inputs: with --format (--from) given, every input is read as that text format.
// Otherwise a file whose content is an ArcInfo or Surfer text grid is read by the
// project's reader of that format; binary content, XML and GDAL-only names
// (/vsi..., DRIVER:...) go to GDAL (band --band); any other text, and a file that
// cannot be opened, go to the text reader of --format, which reports them as it
// always has.
//
// Outputs: --cog writes a Cloud-Optimized GeoTIFF; --output-format names arcinfo,
// surfer or a GDAL driver; otherwise .tif and .tiff mean GeoTIFF. When every input
// is a text grid, .asc, .grd and other names keep the inputs' text format (runs of
// text grids write what they always wrote); when an input is a raster, .asc means
// ArcInfo and .grd Surfer, and any other name is a usage error. No output name
// lists the grid on standard output in the first input's text format (ArcInfo for
// a raster).
//
// Before anything runs, an output named twice (by any spelling: the same file), an
// output that is an input (or whose .prj would replace an input's), and a raster
// output that is a device, FIFO or socket are usage errors. The outputs of a run
// through this class are written under temporary names and put in place together
// when the run succeeds (runWithFiles); a failed run leaves every previous output.
//
// A run whose inputs and outputs are all text grids calls the operation itself
// (textOnly()); any other run reads and writes through this class: the
// georeferencing of the first input (geotransform, coordinate system -- from NAME.prj
// beside a text grid --, nodata) goes to every output, a text output gets NAME.prj
// when there is a coordinate system, and a further input must describe the same
// cells (size, geotransform, coordinate system) or the run stops with
// GRID_HEADER_MISMATCH and a message that says what differs.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grid/grid.h"
#include "grid/pending_outputs.h"
#include "raster/neighbourhood_stripes.h"
#include "raster/output_meaning.h"
#include "raster/output_route.h"
#include "raster/raster_geo.h"
#include "raster/raster_reader.h"
#include "raster/raster_writer.h"
#include "grid/run_io.h"

namespace CLI {
class App;
}

namespace ops_cli {

// The raster options of a subcommand.
struct RasterArgs {
  long long band = 1;
  std::optional<std::string> outputFormat;  // arcinfo, surfer or a GDAL driver
  bool float32 = false;
  bool cog = false;
  bool allowGeographic = false;
  bool assumeSameCrs = false;  // grids in two coordinate systems taken as one (a warning)
  std::optional<double> nodata;  // --nodata: cells of the inputs holding it are missing
  // The subcommands sharing these options, each with the name of its format option
  // (to tell a given --format from its default).
  std::vector<std::pair<const CLI::App*, std::string>> formatOptions;
  bool formatGiven() const;
  // The format option of the subcommand that runs, when it has one.
  std::optional<std::string> formatOptionName() const;
  bool ownOutputFormat = false;  // the operation takes an output format code of its own
  // How the run's outputs are made (program, subcommand, parameters), written into
  // each raster output; kept by the registry of the subcommands.
  raster::Provenance* provenance = nullptr;
  bool noAux = false;  // --no-aux: no NAME.aux.xml beside text outputs
};

// --band, --allow-geographic; with outputs also --output-format (unless the
// subcommand has its own), --float32, --cog, --no-aux.
// --nodata VALUE, for the subcommands whose inputs are read through GridFiles.
void addNodataOption(CLI::App* app, RasterArgs& r);
void addRasterOptions(CLI::App* app, RasterArgs& r, bool outputs, bool outputFormat = true,
                      const std::string& formatOption = "--format");

class GridFiles;

// A warning on standard error when field 0 of `grid` (read from `name`) cannot be
// log10(q/T) (model::logQoverTDoubt).
void warnNotLogQoverT(const Grid& grid, const std::string& name);

// Runs `run` when the files need the raster layer and returns the exit status;
// nullopt when every file is a text grid and the operation itself should run. A
// usage error in the names is reported here (exit status 2).
// With evenForText, run also when every file is a text grid (a capability the
// operations themselves lack).
std::optional<int> runWithFiles(GridFiles& files, int verbose, const std::function<GridStatus(GridFiles&)>& run,
                                bool evenForText = false);

class GridFiles : public runio::RunIO {
 public:
  // inputs: the input names, the first being the one whose georeferencing the
  // outputs carry; outputs: the output names given (absent ones are skipped).
  // textOutput: the text format (FORMAT_ARCINFO, FORMAT_SURFER, or 2 for the bare
  // values) of the outputs and the listing of a run with a raster input, whatever
  // the output's name (a .tif or .tiff name, --cog and --output-format still choose a
  // raster); a run of text inputs ignores it.
  GridFiles(const RasterArgs& r, int format, std::vector<std::string> inputs,
            const std::vector<std::optional<std::string>>& outputs, std::optional<int> textOutput = std::nullopt);

  // A usage error found in the names (an output name without a known format, a
  // raster output that exists and is not a regular file, an output named twice
  // or one that is an input).
  const std::string& usageError() const { return usageError_; }
  // An output whose folder is missing (the writer's words); empty when none is.
  const std::string& folderError() const { return folderError_; }
  // Every input and output is a text grid: the operation itself runs, with
  // textFormat() for its files.
  bool textOnly() const { return textOnly_; }
  // --nodata was given: every run goes through these files, which apply it.
  bool nodataDeclared() const { return r_.nodata.has_value(); }
  // An input is read through GDAL.
  bool rasterInput() const { return !allTextInputs_; }
  int textFormat() const { return textFormat_; }

  // runio::RunIO: input 0 gives the Grid its header (field 0); a later one must
  // match it. A raster input and output, input 0 a band with a nodata value:
  // streamNeighbourhood runs the step a stripe of rows at a time
  // (raster::streamNeighbourhood).
  std::optional<GridStatus> streamNeighbourhood(const char* name, const DeriveTexts& texts,
                                                const runio::NeighbourhoodStep& step, int verbose) override;
  const std::string& inputName(std::size_t k) const override { return inputs_[k].name; }

  // Puts every output written so far in place (they were written under temporary
  // names); false, with the message on standard error, when one cannot be. A
  // GridFiles destroyed before this removes them all.
  bool placeOutputs();
  // The group of the run's outputs, for files a subcommand writes beside its grids
  // (a table, a plot), put in place with them.
  textfile::PendingOutputs& pending() { return pending_; }

  // What the output holds (output_meaning.h): a raster output's band carries its
  // description and unit, for a GIS to show, and the file the run's provenance.
  void describe(const std::optional<std::string>& output, raster::OutputMeaning meaning) {
    if (output) meanings_[*output] = std::move(meaning);
  }

  // For a run that reads input 0 and writes its raster outputs itself, a window of
  // rows at a time (a run within a memory budget, cli/within_memory.h): whether
  // input 0 is read through GDAL, the options it opens with, and the write options
  // of the output `name` (its driver, cells, description and provenance), or
  // nothing when it is not written through GDAL.
  bool firstInputThroughGdal() const { return !inputs_.empty() && inputs_[0].gdal; }
  raster::OpenOptions rasterOpenOptions() const { return openOptions(); }
  std::optional<raster::WriteOptions> rasterWriteOptions(const std::string& name) const;

  // The text format of an --output-format arcinfo|surfer, else `otherwise`.
  int textOutputFormat(int otherwise) const;
  // The text format (FORMAT_ARCINFO, FORMAT_SURFER) the output `name` is written
  // in, or nothing when it goes through GDAL (or has no known format).
  std::optional<int> textFormatOf(const std::string& name) const;

  // Text outputs get NAME.aux.xml (raster/aux_file.h): unless --no-aux, beside each
  // named text output that is a file (not a device, FIFO or socket) and whose side
  // file's name holds no device, FIFO or folder. Such a run goes through these files
  // even when every file is a text grid, so that the side files are put in place
  // with the outputs.
  bool writesSideFiles() const { return !auxOutputs_.empty(); }
  // A run of text grids through these files only for the side files reads and
  // writes as the operations do: no .prj read or written, no warning of a frame of
  // fill values (their outputs and messages stay as they were).
  void keepTextConventions() { textConventions_ = true; }
  // No side files: a text run that the operation itself must make (its bytes or
  // messages differ from the steps on these files).
  void withoutSideFiles() { auxOutputs_.clear(); }

  // Row 0 of the Grid is its southern row (the first input is a Surfer grid).
  bool southFirst() const { return southFirst_; }
  // The georeferencing of the first input (after it was read).
  const raster::RasterGeo& geo() const { return geo_; }
  // The largest magnitude of the first input's valid, finite cells as read, for the
  // warnings about filled grids written as text: measured only by runs that asked
  // with measureFirstLargest() before reading (0 otherwise, or when it holds none).
  void measureFirstLargest() override { measureFirstLargest_ = true; }
  // The run computes the stability model, which describes hillslopes: a first input
  // whose cells are too coarse for it, or degrees let through --allow-geographic,
  // is questioned with a warning when read (not with noWarnings).
  void questionModelScale(bool noWarnings) { questionScale_ = !noWarnings; }
  // The run takes its first input as log10(q/T) (classes, validate): values that
  // cannot be that (an elevation, a slope) are questioned with a warning when read.
  void questionLogQoverT(bool noWarnings) { questionQoverT_ = !noWarnings; }
  // Input k is a mask or a class grid, whose edge may well be all zeros: no frame
  // of fill values is looked for in it.
  void maskInput(std::size_t k) { maskInputs_.push_back(k); }
  double firstLargest() const { return firstLargest_; }

 protected:
  GridStatus readInput(Grid& grid, int field, std::size_t input, const char* errorText, int verbose) override;
  GridStatus writeOutput(Grid& grid, int field, const char* name, const char* errorText, int verbose) override;

 private:
  struct Input {
    std::string name;
    bool gdal = false;
    int format = FORMAT_ARCINFO;  // of a text grid
  };
  std::optional<raster::OutputRoute> routeOf(const std::string& name, std::string& error) const;
  bool isMask(std::size_t k) const { return std::find(maskInputs_.begin(), maskInputs_.end(), k) != maskInputs_.end(); }
  GridStatus readInto(Grid& grid, const Input& in, raster::RasterGeo& geo, bool& southFirst, std::string& message);
  raster::OpenOptions openOptions() const;
  raster::WriteOptions writeOptions(const raster::OutputRoute& route, const std::string& name) const;

  const RasterArgs& r_;
  std::vector<Input> inputs_;
  bool allTextInputs_ = true;
  bool textOnly_ = true;
  int textFormat_ = FORMAT_ARCINFO;
  std::optional<int> textOutput_;
  std::string usageError_;
  std::string folderError_;
  raster::RasterGeo geo_;  // of the first input
  bool southFirst_ = false;
  bool measureFirstLargest_ = false;
  bool questionScale_ = false;
  bool questionQoverT_ = false;
  std::vector<std::size_t> maskInputs_;
  double firstLargest_ = 0.0;
  std::map<std::string, raster::OutputMeaning> meanings_;
  std::vector<std::string> auxOutputs_;  // text outputs that get NAME.aux.xml
  bool textConventions_ = false;
  textfile::PendingOutputs pending_;  // written outputs waiting to be put in place together
};

}  // namespace ops_cli
