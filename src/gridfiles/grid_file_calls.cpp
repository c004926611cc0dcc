// Reading and writing one grid file for the front ends that hold fields in memory:
// the raster layer's routes (text grids through the project's own readers and
// writers, every other raster through GDAL) behind the public interface.
#include <algorithm>
#include <optional>
#include <string>

#include "core/call_scope.h"
#include "core/field_grid.h"
#include "grid/grid.h"
#include "grid/pending_outputs.h"
#include "raster/aux_file.h"
#include "raster/crs_units.h"
#include "raster/grid_raster.h"
#include "raster/output_meaning.h"
#include "raster/output_route.h"
#include "raster/prj_file.h"
#include "raster/raster_geo.h"
#include "raster/text_grid.h"
#include "terrastab/grid_files.h"

namespace terrastab {

namespace {

using detail::toStatus;

// Called only after readGrid has failed. Any status besides the two named gets the general
// wording, so the caller is never left without a message.
std::string textReadFailure(GridStatus s, const std::string& path) {
  switch (s) {
    case GRID_CANT_OPEN: return "cannot open the grid file " + path;
    case GRID_BAD_DATA: return path + " is not a well-formed grid file";
    default: return "cannot read the grid file " + path;
  }
}

// The table's entry for an output kind, its unit following a slope's encoding
// when the parameters name it; an empty meaning for no kind.
std::optional<raster::OutputMeaning> meaningOf(const GridWriteOptions& options, std::string& why) {
  // An empty meaning says that no kind was asked for, which is allowed; std::nullopt says that the
  // request is refused and why holds the reason.
  raster::OutputMeaning meaning;
  if (options.kind.empty()) return meaning;
  std::string keys;
  for (const auto& [k, m] : raster::outputTable()) {
    if (m.kind == options.kind) meaning = m;
    keys += (keys.empty() ? "" : ", ") + m.kind;
  }
  // A kind was named, so a meaning that is still empty here matched no entry of the table. The
  // names gathered in the same pass over the table go into the message.
  if (meaning.empty()) {
    why = "kind " + options.kind + " is not an output of terrastab; one of: " + keys;
    return std::nullopt;
  }
  // The position in this array is the encoding's code, so "tangent" and "1" both select code 1.
  // Reordering the names would change the unit written for a slope.
  static const char* const kEncodings[] = {"radians", "tangent", "sine", "cosine", "degrees",
                                           "scaled-tangent", "scaled-sine", "scaled-cosine"};
  // When the encoding is given more than once, the last recognised value wins. A value that
  // matches neither a name nor a code leaves the table's own entry in place.
  if (options.kind == "slope")
    for (const auto& [name, value] : options.parameters)
      for (int code = 0; code < 8; ++code)
        if (name == "encoding" && (value == kEncodings[code] || value == std::to_string(code)))
          meaning = raster::slopeMeaning(code);
  return meaning;
}

// Refused before anything is written: a request no file can fulfil.
std::string rasterRequestRefusal(const std::string& path, const GridWriteOptions& options) {
  // A request for a COG outranks the driver named in the options; with neither, the driver is
  // GTiff.
  const std::string driverName = options.cog ? "COG" : (options.driver.empty() ? "GTiff" : options.driver);
  if (options.cog)
    if (const auto why = raster::cogConflict(
            path, options.driver.empty() ? std::nullopt : std::optional<std::string>(options.driver), "cog=True"))
      return *why;
  // Cell types are checked only for a driver that can write. Any other name passes here without a
  // message and goes on to writeGridField.
  if (raster::driverCanWrite(driverName))
    if (const auto why = raster::cellTypeRefusal(driverName)) return path + ": " + *why;
  return {};
}

}  // namespace

// The path is classified first, then read into field 0 of a local grid by the text route or the
// GDAL route. Both routes report through res, so failure handling and the copy into the result are
// shared.
GridFile readGridFile(const std::string& path, int band, const RunContext& ctx) {
  return detail::guardedResult(ctx, [&]() -> GridFile {
    GridFile out;
    if (band < 1) {
      out.status = Status::BadArgument;
      out.message = "band numbers start at 1, not " + std::to_string(band);
      return out;
    }
    Grid grid;
    raster::RasterResult res;
    bool southFirst = false;
    const raster::GridSource source = raster::classifyGridFile(path);
    if (source == raster::GridSource::Stream) {
      res = raster::RasterResult::failure(GRID_BAD_ARGUMENT,
                                          path + ": cannot detect the format of a stream: read it from a file");
    } else if (raster::isTextGrid(source)) {
      const int format = source == raster::GridSource::SurferText ? FORMAT_SURFER : FORMAT_ARCINFO;
      // Surfer text holds its southernmost row first and readGrid leaves the rows in that order;
      // the flag asks for the reversal further down.
      southFirst = format == FORMAT_SURFER;
      // The file is read before the band is checked, so a malformed text grid is reported as such
      // even when the band is wrong too.
      const GridStatus s = grid.readGrid(path.c_str(), 0, format);
      if (s != GRID_OK) {
        res = raster::RasterResult::failure(s, textReadFailure(s, path));
      } else if (band != 1) {
        res = raster::RasterResult::failure(
            GRID_BAD_ARGUMENT, path + " is a text grid with one band; band " + std::to_string(band) + " does not exist");
      } else {
        // A text grid carries no coordinate system of its own, so it comes from the .prj file
        // beside it and is then checked by refuseGeographic.
        res = raster::readPrj(path, out.wkt);
        if (res.ok()) res = raster::refuseGeographic(path, out.wkt, false);
      }
    } else {
      raster::RasterGeo geo;
      res = raster::readGridField(path, raster::OpenOptions{band}, grid, 0, geo);
      out.wkt = geo.wkt;
    }
    // The coordinate system may already be filled in when a later check fails, so it is cleared
    // and a failed result carries only its status and message.
    if (!res.ok()) {
      out.status = toStatus(res.status);
      out.message = res.message;
      out.wkt.clear();
      return out;
    }
    // The reversal must come before the copy, because the field handed back has its northern row
    // first whichever route read it.
    if (southFirst) raster::reverseRows(grid.data(0), grid.ncols(), grid.nrows());
    out.field = Field(grid.ncols(), grid.nrows(), detail::headerOf(grid));
    // The grid was read successfully, so a field without cells is taken to mean that its memory
    // could not be had.
    if (out.field.empty()) {
      out.status = Status::NoMemory;
      return out;
    }
    std::copy_n(grid.data(0), grid.cellCount(), out.field.data());
    return out;
  });
}

// The kind and, for rasters, the driver are checked before any file is touched. Text grids are
// then written through pending outputs, other formats through writeGridField.
FileStatus writeGridFile(const FieldView& values, const std::string& path, const GridWriteOptions& options,
                         const RunContext& ctx) {
  return detail::guardedResult(ctx, [&]() -> FileStatus {
    FileStatus r;
    const std::optional<raster::OutputMeaning> meaning = meaningOf(options, r.message);
    if (!meaning) {
      r.status = Status::BadArgument;
      return r;
    }
    raster::Provenance made{"terrastab", "write", {}};
    // The last member marks each parameter as given by the caller, as opposed to a default.
    for (const auto& [name, value] : options.parameters) made.parameters.push_back({name, value, true});
    raster::WriteOptions described;
    raster::describeOutput(described, *meaning, made);
    const bool text = options.format != GridFormat::Raster;
    if (!text) {
      r.message = rasterRequestRefusal(path, options);
      if (!r.message.empty()) {
        r.status = Status::BadArgument;
        return r;
      }
    }
    // The Grid used below belongs to this wrapper, which therefore has to live until the writing
    // is done.
    detail::FieldGrid borrowed(values);
    if ((r.status = borrowed.status()) != Status::Ok) return r;
    const Grid& grid = borrowed.grid();
    GridStatus status = GRID_OK;
    if (text) {
      const int format = options.format == GridFormat::Surfer ? FORMAT_SURFER : FORMAT_ARCINFO;
      std::string prjError;
      // The grid and its side files are put in place together, once all are written.
      textfile::PendingOutputs written;
      status = raster::writeTextGrid(grid, 0, false, path, format, options.wkt, prjError, &written);
      // The message is filled in before the outcome is looked at; the end of the function clears
      // it when the write succeeded.
      r.message = prjError.empty() ? "cannot write the grid file " + path : prjError;
      // A path that auxRefusal declines gets no side file, and the grid is still written without
      // an error.
      if (status == GRID_OK && options.aux && raster::auxRefusal(path).empty()) {
        const raster::RasterResult res = raster::writeAuxFile(path, grid, 0, false, described, &written);
        status = res.status;
        if (!res.ok()) r.message = res.message;
      }
      // Nothing is put in place unless every earlier step succeeded, so a failed side file also
      // holds back the grid.
      if (status == GRID_OK && !written.placeAll(r.message)) status = GRID_CANT_CREATE;
    } else {
      raster::RasterGeo geo = raster::geoOfGrid(grid);
      geo.wkt = options.wkt;
      // Starting from described keeps the band's meaning and provenance; only the caller's choices
      // are laid over it, and an unnamed driver keeps the default.
      raster::WriteOptions how = described;
      if (!options.driver.empty()) how.driver = options.driver;
      how.float32 = options.float32;
      how.cog = options.cog;
      const raster::RasterResult res = raster::writeGridField(grid, 0, false, path, geo, how);
      status = res.status;
      r.message = res.message;
    }
    r.status = toStatus(status);
    if (r.status == Status::Ok) r.message.clear();
    return r;
  });
}

}  // namespace terrastab
