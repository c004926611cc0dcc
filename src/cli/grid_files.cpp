#include "cli/grid_files.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>

#include "cli/exit_status.h"
#include "cli/number_options.h"
#include "cli/output_warnings.h"
#include "grid/run_files.h"
#include "grid/run_scope.h"
#include "options/output_options.h"
#include "ops/message.h"
#include "raster/aux_file.h"
#include "model/stability_classes.h"
#include "raster/crs_units.h"
#include "grid/fill_frame.h"
#include "options/input_options.h"
#include "raster/grid_raster.h"
#include "raster/model_scale.h"
#include "raster/prj_file.h"
#include "raster/text_grid.h"

namespace ops_cli {

void addRasterOptions(CLI::App* app, RasterArgs& r, bool outputs, bool outputFormat, const std::string& formatOption) {
  r.formatOptions.emplace_back(app, formatOption);
  options::addInputOptions(app, r.band, r.allowGeographic, r.assumeSameCrs);
  if (!outputs) return;
  if (outputFormat) options::addOutputFormatOption(app, r.outputFormat, options::kOutputFormatHelp, "FORMAT");
  options::addRasterOutputFlags(app, r.float32, r.cog);
  options::addNoAuxFlag(app, r.noAux);
}

std::optional<std::string> RasterArgs::formatOptionName() const {
  for (const auto& [app, option] : formatOptions)
    if (app->parsed() && app->get_option_no_throw(option) != nullptr) return option;
  return std::nullopt;
}

void addNodataOption(CLI::App* app, RasterArgs& r) { options::addNodataValue(app, r.nodata); }

bool RasterArgs::formatGiven() const {
  for (const auto& [app, option] : formatOptions)
    if (app->parsed() && app->get_option_no_throw(option) != nullptr && app->count(option) > 0) return true;
  return false;
}

GridFiles::GridFiles(const RasterArgs& r, int format, std::vector<std::string> inputs,
                     const std::vector<std::optional<std::string>>& outputs, std::optional<int> textOutput)
    : r_(r) {
  const bool forced = r.formatGiven();
  std::optional<int> firstText;
  for (std::string& name : inputs) {
    Input in;
    in.name = std::move(name);
    in.format = format;
    if (!forced) {
      switch (raster::classifyGridFile(in.name)) {
        case raster::GridSource::ArcInfoText: in.format = FORMAT_ARCINFO; break;
        case raster::GridSource::SurferText: in.format = FORMAT_SURFER; break;
        case raster::GridSource::Gdal: in.gdal = true; break;
        case raster::GridSource::OtherText: in.gdal = raster::gdalRecognises(in.name); break;
        case raster::GridSource::Missing: break;
        case raster::GridSource::Stream:
          // Read as text in the format named; a subcommand whose input format is
          // its own (arc2surf) has no option to name it and reads its format.
          if (const std::optional<std::string> option = r.formatOptionName()) {
            usageError_ = raster::streamFormatRefusal(in.name, *option);
            return;
          }
          break;
      }
    }
    if (in.gdal) {
      allTextInputs_ = false;
    } else if (!firstText) {
      firstText = in.format;
    } else if (*firstText != in.format) {
      allTextInputs_ = false;  // ArcInfo beside Surfer: each read by its own reader
    }
    inputs_.push_back(std::move(in));
  }
  textFormat_ = allTextInputs_ && firstText ? *firstText : format;
  if (!allTextInputs_) textOutput_ = textOutput;
  textOnly_ = allTextInputs_;
  // --output-format arcinfo|surfer of the operations that take an output format of
  // their own is theirs to apply.
  const bool ownOutputFormat =
      r.outputFormat && r.ownOutputFormat && raster::textFormatNamed(*r.outputFormat).has_value();
  std::vector<std::string> outputNames, textOutputs;
  for (const std::optional<std::string>& out : outputs) {
    if (!out) continue;
    std::string error;
    const std::optional<raster::OutputRoute> route = routeOf(*out, error);
    if (!route) {
      usageError_ = error;
      return;
    }
    if (route->gdal()) {
      if (std::string refused = raster::refuseSpecialTarget(*out, route->driver); !refused.empty()) {
        usageError_ = std::move(refused);
        return;
      }
    } else {
      textOutputs.push_back(*out);
      if (!r.noAux && raster::auxRefusal(*out).empty()) auxOutputs_.push_back(*out);
    }
    outputNames.push_back(*out);
    if (route->gdal() || (route->textFormat != textFormat_ && !ownOutputFormat)) textOnly_ = false;
  }
  if (r.band != 1 && !allTextInputs_) textOnly_ = false;
  // A text grid whose side file names a geographic coordinate system goes the
  // raster layer's way, whose read refuses it as it refuses such a GeoTIFF.
  for (const Input& in : inputs_) {
    std::string wkt;
    if (!in.gdal && raster::readPrj(in.name, wkt).ok() && !raster::refuseGeographic(in.name, wkt, r.allowGeographic).ok())
      textOnly_ = false;
  }
  // The files the run reads: its inputs and the coordinate systems beside its text
  // inputs; the .prj files it may write beside text outputs (not in runs of the
  // operations themselves, which write none).
  std::vector<std::string> read;
  for (const Input& in : inputs_) {
    read.push_back(in.name);
    if (!in.gdal) read.push_back(raster::prjNameFor(in.name));
  }
  std::vector<std::string> sides;
  if (!textOnly_)
    for (const std::string& out : textOutputs) sides.push_back(raster::prjNameFor(out));
  for (const std::string& out : auxOutputs_) sides.push_back(raster::auxNameFor(out));
  usageError_ = textfile::checkRunFiles(read, outputNames, sides);
  folderError_ = textfile::missingOutputFolder(outputNames);
}

bool GridFiles::placeOutputs() {
  std::string error;
  if (pending_.placeAll(error)) return true;
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

std::optional<raster::OutputRoute> GridFiles::routeOf(const std::string& name, std::string& error) const {
  return raster::routeOutput(name, r_.outputFormat, r_.cog, allTextInputs_ ? std::optional<int>(textFormat_) : textOutput_,
                             "terrastab-ops", error);
}

raster::OpenOptions GridFiles::openOptions() const {
  raster::OpenOptions options;
  options.band = static_cast<int>(r_.band);
  options.allowGeographic = r_.allowGeographic;
  return options;
}

raster::WriteOptions GridFiles::writeOptions(const raster::OutputRoute& route, const std::string& name) const {
  raster::WriteOptions options;
  const auto meaning = meanings_.find(name);
  raster::describeOutput(options, meaning != meanings_.end() ? meaning->second : raster::OutputMeaning{},
                         r_.provenance != nullptr ? *r_.provenance : raster::Provenance{});
  options.driver = route.driver;
  options.float32 = r_.float32;
  options.cog = route.driver == "COG";
  return options;
}

std::optional<raster::WriteOptions> GridFiles::rasterWriteOptions(const std::string& name) const {
  std::string error;
  const std::optional<raster::OutputRoute> route = routeOf(name, error);
  if (!route || !route->gdal()) return std::nullopt;
  return writeOptions(*route, name);
}

GridStatus GridFiles::readInto(Grid& grid, const Input& in, raster::RasterGeo& geo, bool& southFirst,
                               std::string& message) {
  if (in.gdal) {
    const raster::RasterResult res = raster::readGridField(in.name, openOptions(), grid, 0, geo);
    southFirst = false;
    if (!res.ok()) message = res.message;
    return res.status;
  }
  const GridStatus s = grid.readGrid(in.name.c_str(), 0, in.format);
  if (s != GRID_OK) return s;
  geo = raster::geoOfGrid(grid);
  southFirst = in.format == FORMAT_SURFER;
  if (textConventions_) return GRID_OK;
  raster::RasterResult prj = raster::readPrj(in.name, geo.wkt);
  if (prj.ok()) prj = raster::refuseGeographic(in.name, geo.wkt, r_.allowGeographic);
  if (!prj.ok()) {
    message = prj.message;
    return prj.status;
  }
  return GRID_OK;
}

namespace {

void warnFillFrame(const std::optional<fillframe::Frame>& frame, const std::string& name, double nodata) {
  if (frame) std::fprintf(stderr, "terrastab-ops: warning: %s\n", fillframe::frameQuestion(*frame, name, nodata).c_str());
}

// The cells of an input as the run takes them: those holding the --nodata value
// become the grid's nodata; without it, a frame of common fill values on the edge
// that the file does not declare is named.
void settleNodata(Grid& grid, const std::string& name, const std::optional<double>& declared, bool mask) {
  double* cells = grid.data(0);
  const std::size_t n = grid.cellCount();
  if (declared) {
    const double v = *declared;
    for (std::size_t k = 0; k < n; ++k)
      if (cells[k] == v || (v != v && cells[k] != cells[k])) cells[k] = grid.nodata;
    return;
  }
  if (mask) return;
  warnFillFrame(fillframe::undeclaredFill(cells, grid.ncols(), grid.nrows(), grid.nodata), name, grid.nodata);
}

void warnModelScale(const Grid& grid, const std::string& name, const raster::RasterGeo& geo) {
  const std::string question = raster::modelScaleQuestion(grid.cellsize, geo.wkt);
  if (!question.empty()) std::fprintf(stderr, "terrastab-ops: warning: %s: %s\n", name.c_str(), question.c_str());
}

}  // namespace

void warnNotLogQoverT(const Grid& grid, const std::string& name) {
  const std::string doubt = model::logQoverTDoubt(grid.data(0), grid.cellCount(), grid.nodata);
  if (!doubt.empty()) std::fprintf(stderr, "terrastab-ops: warning: %s: %s\n", name.c_str(), doubt.c_str());
}

GridStatus GridFiles::readInput(Grid& grid, int field, std::size_t input, const char* errorText, int verbose) {
  const Input& in = inputs_.at(input);
  std::string message;
  GridStatus s = GRID_OK;
  if (field == 0) {
    s = readInto(grid, in, geo_, southFirst_, message);
    if (s == GRID_OK && !(textConventions_ && !r_.nodata)) settleNodata(grid, in.name, r_.nodata, isMask(input));
    if (s == GRID_OK && input == 0 && questionScale_) warnModelScale(grid, in.name, geo_);
    if (s == GRID_OK && input == 0 && questionQoverT_) warnNotLogQoverT(grid, in.name);
    if (s == GRID_OK && input == 0 && measureFirstLargest_) firstLargest_ = largestMagnitude(grid.data(0), grid.cellCount(), grid.nodata);
  } else {
    Grid other;
    raster::RasterGeo geo;
    bool otherSouthFirst = false;
    s = readInto(other, in, geo, otherSouthFirst, message);
    if (s == GRID_OK && !(textConventions_ && !r_.nodata)) settleNodata(other, in.name, r_.nodata, isMask(input));
    if (s == GRID_OK) {
      const std::string differs = raster::describeMismatch(geo_, geo, r_.assumeSameCrs);
      if (!differs.empty()) {
        message = in.name + ": " + differs + " from the first grid's";
        if (differs.find("coordinate system") != std::string::npos)
          message += "; --assume-same-crs takes them as one";
        s = GRID_HEADER_MISMATCH;
      } else if (!grid.hasField(field)) {
        s = GRID_NO_FIELD;
      } else {
        const std::string note = raster::crsNote(geo_, geo);
        if (!note.empty()) std::fprintf(stderr, "terrastab-ops: %s: %s\n", in.name.c_str(), note.c_str());
        double* cells = grid.data(field);
        std::copy_n(other.data(0), other.cellCount(), cells);
        if (otherSouthFirst != southFirst_) raster::reverseRows(cells, grid.ncols(), grid.nrows());
        // Its nodata cells take the Grid's nodata value.
        const double from = other.nodata;
        const std::size_t n = grid.cellCount();
        if (!(from == grid.nodata))
          for (std::size_t k = 0; k < n; ++k)
            if (!validValue(cells[k], from)) cells[k] = grid.nodata;
      }
    }
  }
  if (s != GRID_OK) {
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    printMessage(errorText, verbose);
  }
  return s;
}

GridStatus GridFiles::writeOutput(Grid& grid, int field, const char* name, const char* errorText, int verbose) {
  GridStatus s = GRID_OK;
  std::string message;
  if (name == nullptr && allTextInputs_) {
    s = grid.list(field, southFirst_ ? FORMAT_SURFER : textFormat_, 0.0, 0.0);
  } else if (name == nullptr) {
    s = raster::listTextGrid(grid, field, southFirst_,
                             textOutput_ ? *textOutput_ : textOutputFormat(southFirst_ ? FORMAT_SURFER : FORMAT_ARCINFO));
  } else {
    std::string error;
    const std::optional<raster::OutputRoute> route = routeOf(name, error);
    if (!route) {  // checked before the run; kept for safety
      message = error;
      s = GRID_BAD_ARGUMENT;
    } else if (route->gdal()) {
      // A Grid whose rows or cell sizes came from a text grid carries them itself.
      const raster::WriteOptions options = writeOptions(*route, name);
      const raster::RasterResult res = raster::writeGridField(grid, field, southFirst_, name, geo_, options, &pending_);
      s = res.status;
      message = res.message;
    } else {
      s = raster::writeTextGrid(grid, field, southFirst_, name, route->textFormat, geo_.wkt, message, &pending_);
      if (s == GRID_OK && std::find(auxOutputs_.begin(), auxOutputs_.end(), name) != auxOutputs_.end()) {
        // The side file is put in place with the outputs, or removed with them.
        raster::WriteOptions options;
        const auto meaning = meanings_.find(name);
        raster::describeOutput(options, meaning != meanings_.end() ? meaning->second : raster::OutputMeaning{},
                               r_.provenance != nullptr ? *r_.provenance : raster::Provenance{});
        const raster::RasterResult aux = raster::writeAuxFile(name, grid, field, southFirst_, options, &pending_);
        s = aux.status;
        message = aux.message;
      }
    }
  }
  if (s != GRID_OK) {
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    printMessage(errorText, verbose);
  }
  return s;
}

int GridFiles::textOutputFormat(int otherwise) const {
  if (!r_.outputFormat) return otherwise;
  return raster::textFormatNamed(*r_.outputFormat).value_or(otherwise);
}

std::optional<int> GridFiles::textFormatOf(const std::string& name) const {
  std::string error;
  const std::optional<raster::OutputRoute> route = routeOf(name, error);
  if (!route || route->gdal()) return std::nullopt;
  return route->textFormat;
}

std::optional<int> runWithFiles(GridFiles& files, int verbose, const std::function<GridStatus(GridFiles&)>& run,
                                bool evenForText) {
  if (!files.usageError().empty()) {
    std::fprintf(stderr, "terrastab-ops: %s\n", files.usageError().c_str());
    return kUsageError;
  }
  // A declared --nodata is the raster layer's to apply, text files or not; side
  // files beside text outputs are put in place with them.
  if (files.textOnly() && !evenForText && !files.nodataDeclared()) {
    if (!files.writesSideFiles()) return std::nullopt;
    files.keepTextConventions();
  }
  // An output that could never be created stops the run before the work, not after.
  if (!files.folderError().empty()) {
    std::fprintf(stderr, "%s\n", files.folderError().c_str());
    return finish(GRID_CANT_CREATE, verbose);
  }
  GridStatus s = run(files);
  // Every output complete: all put in place now; a failure leaves the previous ones.
  if (s >= 0 && !files.placeOutputs()) s = GRID_CANT_CREATE;
  return finish(s, verbose);
}

namespace {

GridStatus failed(const raster::RasterResult& res, const char* errorText, int verbose) {
  if (!res.message.empty()) std::fprintf(stderr, "%s\n", res.message.c_str());
  printMessage(errorText, verbose);
  return res.status;
}

}  // namespace

std::optional<GridStatus> GridFiles::streamNeighbourhood(const char* name, const DeriveTexts& texts,
                                                         const runio::NeighbourhoodStep& step, int verbose) {
  // A declared --nodata is applied to the whole grid as it is read.
  if (name == nullptr || inputs_.empty() || !inputs_[0].gdal || r_.nodata) return std::nullopt;
  std::string error;
  const std::optional<raster::OutputRoute> route = routeOf(name, error);
  if (!route || !route->gdal()) return std::nullopt;
  raster::RasterReader reader;
  // A file that does not open, or a band without nodata (whose nodata value is
  // chosen from all its cells), goes the whole grid's way, which reports it.
  if (!reader.open(inputs_[0].name, openOptions()).ok() || !reader.geo().nodata) return std::nullopt;
  printMessage(texts.announce, verbose);
  runscope::beginStep(texts.step);
  geo_ = reader.geo();
  southFirst_ = false;
  auto writeFailed = [&](const raster::RasterResult& res) {
    printMessage(texts.computing, verbose);
    printMessage(texts.writing, verbose);
    return failed(res, texts.writeError, verbose);
  };
  raster::RasterWriter writer;
  // The frame question of a grid read whole, asked of its stripes as they pass.
  const std::int64_t ncols = reader.geo().width, nrows = reader.geo().height;
  fillframe::EdgeTally edge;
  const runio::NeighbourhoodStep tallied = [&](Grid& window, int firstRow, int rows) {
    fillframe::combine(edge, fillframe::tallyEdge(window.data(0) + ncols, ncols, nrows, firstRow, rows, window.nodata));
    runscope::checkpoint(static_cast<double>(firstRow) / static_cast<double>(nrows));
    return step(window, firstRow, rows);
  };
  // The output is created only once the stripes' memory is had: a refusal for
  // memory leaves no file behind and nothing being written.
  raster::RasterResult res = raster::streamNeighbourhood(
      reader, writer, tallied, [&] { return writer.create(name, geo_, writeOptions(*route, name)); });
  if (res.ok() && !isMask(0)) warnFillFrame(fillframe::judgeEdge(edge, ncols, nrows, *geo_.nodata), inputs_[0].name, *geo_.nodata);
  // The writer fails with GRID_CANT_CREATE; the reader and the step otherwise.
  if (!res.ok()) return res.status == GRID_CANT_CREATE ? writeFailed(res) : failed(res, texts.readError, verbose);
  printMessage(texts.computing, verbose);
  printMessage(texts.writing, verbose);
  if (!(res = writer.commit(&pending_)).ok()) return failed(res, texts.writeError, verbose);
  runscope::endStep();
  return GRID_OK;
}

}  // namespace ops_cli
