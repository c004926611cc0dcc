// Grid files through the raster layer: ArcInfo and Surfer text grids through the
// project's own readers and writers (the bytes terrastab-ops writes), every other
// raster through GDAL, with the coordinate system (a .prj side file for text grids).
// Arrays cross this boundary north row first.
#include <cmath>
#include <optional>
#include <string>

#include <pybind11/stl.h>

#include "bindings.h"
#include "call_scope.h"
#include "errors.h"
#include "grid_arrays.h"
#include "grid/grid.h"
#include "raster/crs_text.h"
#include "raster/aux_file.h"
#include "raster/crs_units.h"
#include "raster/output_meaning.h"
#include "raster/grid_raster.h"
#include "raster/output_route.h"
#include "raster/prj_file.h"
#include "raster/raster_geo.h"
#include "raster/text_grid.h"

namespace tspy {

namespace {

std::string textReadFailure(GridStatus s, const std::string& path) {
  switch (s) {
    case GRID_CANT_OPEN: return "cannot open the grid file " + path;
    case GRID_BAD_DATA: return path + " is not a well-formed grid file";
    default: return "cannot read the grid file " + path;
  }
}

py::object wktOrNone(const std::string& wkt) { return wkt.empty() ? py::object(py::none()) : py::str(wkt); }

// (values north row first, frame, coordinate system as WKT or None)
py::tuple readGridFile(const std::string& path, int band) {
  if (band < 1) throw py::value_error("band numbers start at 1, not " + std::to_string(band));
  Grid grid;
  std::string wkt;
  raster::RasterResult res;
  bool southFirst = false;
  CallScope(0).run([&] {
    const raster::GridSource source = raster::classifyGridFile(path);
    if (source == raster::GridSource::Stream) {
      res = raster::RasterResult::failure(GRID_BAD_ARGUMENT, path + ": cannot detect the format of a stream: "
                                                                    "read it from a file");
    } else if (raster::isTextGrid(source)) {
      const int format = source == raster::GridSource::SurferText ? FORMAT_SURFER : FORMAT_ARCINFO;
      southFirst = format == FORMAT_SURFER;
      const GridStatus s = grid.readGrid(path.c_str(), 0, format);
      if (s != GRID_OK) {
        res = raster::RasterResult::failure(s, textReadFailure(s, path));
      } else if (band != 1) {
        res = raster::RasterResult::failure(
            GRID_BAD_ARGUMENT, path + " is a text grid with one band; band " + std::to_string(band) + " does not exist");
      } else {
        res = raster::readPrj(path, wkt);
        if (res.ok()) res = raster::refuseGeographic(path, wkt, false);
      }
    } else {
      raster::RasterGeo geo;
      res = raster::readGridField(path, raster::OpenOptions{band}, grid, 0, geo);
      wkt = geo.wkt;
    }
    if (res.ok() && southFirst) raster::reverseRows(grid.data(0), grid.ncols(), grid.nrows());
  });
  throwOnFailure(res.status, res.message);
  return py::make_tuple(arrayOf(grid, 0), terrastab::detail::headerOf(grid), wktOrNone(wkt));
}

// Writes `values` (north row first): .asc ArcInfo and .grd Surfer text grids, any
// other name through the GDAL driver `driver` (GeoTIFF when empty).
// kind: a key of the table of outputs (raster/output_meaning.h) or empty; the
// parameters go into the file's record of how it was made (program "terrastab").
void writeGridFile(const std::string& path, const InArray& values, const GridFrame& frame,
                   const std::string& wkt, int format, const std::string& driver, bool float32, bool cog,
                   const std::string& kind, const std::vector<std::pair<std::string, std::string>>& parameters,
                   bool aux) {
  raster::OutputMeaning meaning;
  if (!kind.empty()) {
    std::string keys;
    for (const auto& [k, m] : raster::outputTable()) {
      if (m.kind == kind) meaning = m;
      keys += (keys.empty() ? "" : ", ") + m.kind;
    }
    if (meaning.empty()) throw py::value_error("kind " + kind + " is not an output of terrastab; one of: " + keys);
    // A slope's unit and description follow its encoding, when the parameters name it.
    static const char* const kEncodings[] = {"radians", "tangent", "sine", "cosine", "degrees",
                                             "scaled-tangent", "scaled-sine", "scaled-cosine"};
    if (kind == "slope")
      for (const auto& [name, value] : parameters)
        for (int code = 0; code < 8; ++code)
          if (name == "encoding" && (value == kEncodings[code] || value == std::to_string(code)))
            meaning = raster::slopeMeaning(code);
  }
  raster::Provenance made{"terrastab", "write", {}};
  for (const auto& [name, value] : parameters) made.parameters.push_back({name, value, true});
  raster::WriteOptions described;
  raster::describeOutput(described, meaning, made);
  if (format != FORMAT_ARCINFO && format != FORMAT_SURFER) {
    // Refused before anything is written: a request no file can fulfil.
    const std::string driverName = cog ? "COG" : (driver.empty() ? "GTiff" : driver);
    if (cog)
      if (const auto why = raster::cogConflict(path, driver.empty() ? std::nullopt : std::optional<std::string>(driver),
                                               "cog=True"))
        throw py::value_error(*why);
    if (raster::driverCanWrite(driverName))
      if (const auto why = raster::cellTypeRefusal(driverName))
        throw py::value_error(path + ": " + *why);
  }
  const auto borrowed = borrowGrid(values, frame);
  const Grid& grid = borrowed->grid();
  GridStatus status = GRID_OK;
  std::string message;
  CallScope(0).run([&] {
    if (format == FORMAT_ARCINFO || format == FORMAT_SURFER) {
      std::string prjError;
      // The grid and its .prj are put in place together, once both are written.
      textfile::PendingOutputs written;
      status = raster::writeTextGrid(grid, 0, false, path, format, wkt, prjError, &written);
      message = prjError.empty() ? "cannot write the grid file " + path : prjError;
      if (status == GRID_OK && aux && raster::auxRefusal(path).empty()) {
        const raster::RasterResult res = raster::writeAuxFile(path, grid, 0, false, described, &written);
        status = res.status;
        if (!res.ok()) message = res.message;
      }
      if (status == GRID_OK && !written.placeAll(message)) status = GRID_CANT_CREATE;
    } else {
      raster::RasterGeo geo = raster::geoOfGrid(grid);
      geo.wkt = wkt;
      raster::WriteOptions options = described;
      if (!driver.empty()) options.driver = driver;
      options.float32 = float32;
      options.cog = cog;
      const raster::RasterResult res = raster::writeGridField(grid, 0, false, path, geo, options);
      status = res.status;
      message = res.message;
    }
  });
  throwOnFailure(status, message);
}

}  // namespace

void bindFiles(py::module_& m) {
  py::class_<GridFrame>(m, "GridFrame", "The header of a grid without its size: corner, cell sizes, nodata.")
      .def(py::init<double, double, double, double, double, double>(), py::arg("xllcorner"), py::arg("yllcorner"),
           py::arg("cellsize"), py::arg("xcellsize"), py::arg("ycellsize"), py::arg("nodata"))
      .def_readonly("xllcorner", &GridFrame::xllcorner)
      .def_readonly("yllcorner", &GridFrame::yllcorner)
      .def_readonly("cellsize", &GridFrame::cellsize)
      .def_readonly("xcellsize", &GridFrame::xcellsize)
      .def_readonly("ycellsize", &GridFrame::ycellsize)
      .def_readonly("nodata", &GridFrame::nodata);
  m.def(
      "crs_wkt",
      [](const std::string& text) {
        std::string why;
        std::optional<std::string> wkt = raster::crsAsWkt(text, why);
        if (!wkt) {
          const std::string shown = text.size() > 60 ? text.substr(0, 60) + "..." : text;
          throw py::value_error("crs " + std::string(py::repr(py::str(shown))) +
                                " is not a coordinate system: " + why +
                                " (give WKT, 'EPSG:<code>' or a PROJ string)");
        }
        return *wkt;
      },
      py::arg("text"), "The WKT of a coordinate system given as WKT, 'EPSG:<code>', a PROJ string, ...");
  m.def(
      "output_meaning",
      [](const std::string& kind, int encoding, const std::string& percent) {
        raster::OutputMeaning meaning;
        std::string keys;
        for (const auto& [k, m] : raster::outputTable()) {
          if (m.kind == kind) meaning = m;
          keys += (keys.empty() ? "" : ", ") + m.kind;
        }
        if (meaning.empty()) throw py::value_error("kind " + kind + " is not an output of terrastab; one of: " + keys);
        if (kind == "slope") meaning = raster::slopeMeaning(encoding);
        if (kind == "critical-rainfall-quantile" && !percent.empty()) meaning = raster::quantileMeaning(percent);
        return py::make_tuple(meaning.kind, meaning.description, meaning.unit);
      },
      py::arg("kind"), py::arg("encoding") = 0, py::arg("percent") = "",
      "(kind, band description, unit) of an output kind of the table of outputs, as terrastab-ops writes them; a "
      "slope's follow its encoding code, a quantile's name its percentage.");
  m.def(
      "provenance_items",
      [](const std::string& command, const std::string& kind,
         const std::vector<std::tuple<std::string, std::string, bool>>& parameters) {
        raster::Provenance made{"terrastab", command, {}};
        for (const auto& [name, value, given] : parameters) made.parameters.push_back({name, value, given});
        raster::OutputMeaning meaning;
        meaning.kind = kind;
        return raster::provenanceItems(made, meaning);
      },
      py::arg("command"), py::arg("kind"), py::arg("parameters"),
      "The TERRASTAB_ metadata items of an output of `command` (program terrastab) with its parameters "
      "(name, value, given).");
  m.def("read_grid", &readGridFile, py::arg("path"), py::arg("band"),
        "Reads one band of a grid file: (values north row first, frame, WKT or None).");
  m.def("write_grid", &writeGridFile, py::arg("path"), py::arg("values"), py::arg("frame"), py::arg("wkt"),
        py::arg("format"), py::arg("driver"), py::arg("float32"), py::arg("cog"), py::arg("kind"),
        py::arg("parameters"), py::arg("aux"),
        "Writes values (north row first): format 0 ArcInfo, 1 Surfer, -1 through GDAL's driver.");
}

}  // namespace tspy
