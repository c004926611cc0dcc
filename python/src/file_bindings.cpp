// Grid files through the interface's grid files (terrastab/grid_files.h): ArcInfo
// and Surfer text grids as terrastab-ops writes them, every other raster through
// GDAL, with the coordinate system. Arrays cross this boundary north row first.
#include <optional>
#include <string>

#include <pybind11/stl.h>

#include "bindings.h"
#include "call_scope.h"
#include "errors.h"
#include "fields.h"
#include "grid_arrays.h"
#include "terrastab/grid_files.h"

namespace tspy {

namespace {

py::object wktOrNone(const std::string& wkt) { return wkt.empty() ? py::object(py::none()) : py::str(wkt); }

// Raises the exception of a failed call on files: the stop of Ctrl-C as
// KeyboardInterrupt, the others by their status.
void throwOnFileFailure(terrastab::Status status, const std::string& message, CallScope& scope) {
  if (status == terrastab::Status::Stopped) scope.raiseStop();
  throwOnFailure(status, message);
}

// (values north row first, frame, coordinate system as WKT or None)
py::tuple readGridFile(const std::string& path, int band) {
  CallScope scope(0);
  terrastab::GridFile file;
  scope.run([&] { file = terrastab::readGridFile(path, band, scope.context()); });
  throwOnFileFailure(file.status, file.message, scope);
  const GridFrame frame = file.field.header();
  return py::make_tuple(arrayOf(std::move(file.field)), frame, wktOrNone(file.wkt));
}

// Writes `values` (north row first): .asc ArcInfo and .grd Surfer text grids, any
// other name through the GDAL driver `driver` (GeoTIFF when empty).
// kind: a key of the table of outputs or empty; the parameters go into the file's
// record of how it was made (program "terrastab").
void writeGridFile(const std::string& path, const InArray& values, const GridFrame& frame,
                   const std::string& wkt, int format, const std::string& driver, bool float32, bool cog,
                   const std::string& kind, const std::vector<std::pair<std::string, std::string>>& parameters,
                   bool aux) {
  terrastab::GridWriteOptions options;
  options.format = format == FORMAT_ARCINFO   ? terrastab::GridFormat::ArcInfo
                   : format == FORMAT_SURFER ? terrastab::GridFormat::Surfer
                                             : terrastab::GridFormat::Raster;
  options.wkt = wkt;
  options.driver = driver;
  options.float32 = float32;
  options.cog = cog;
  options.kind = kind;
  options.parameters = parameters;
  options.aux = aux;
  const terrastab::FieldView view = viewOf(values, frame);
  CallScope scope(0);
  terrastab::FileStatus written;
  scope.run([&] { written = terrastab::writeGridFile(view, path, options, scope.context()); });
  throwOnFileFailure(written.status, written.message, scope);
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
        std::optional<std::string> wkt = terrastab::coordinateSystemWkt(text, why);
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
        const std::optional<terrastab::OutputKind> meaning = terrastab::outputKind(kind, encoding, percent);
        if (!meaning) {
          std::string keys;
          for (const std::string& k : terrastab::outputKinds()) keys += (keys.empty() ? "" : ", ") + k;
          throw py::value_error("kind " + kind + " is not an output of terrastab; one of: " + keys);
        }
        return py::make_tuple(meaning->kind, meaning->description, meaning->unit);
      },
      py::arg("kind"), py::arg("encoding") = 0, py::arg("percent") = "",
      "(kind, band description, unit) of an output kind of the table of outputs, as terrastab-ops writes them; a "
      "slope's follow its encoding code, a quantile's name its percentage.");
  m.def(
      "provenance_items",
      [](const std::string& command, const std::string& kind,
         const std::vector<std::tuple<std::string, std::string, bool>>& parameters) {
        std::vector<terrastab::ProvenanceParameter> made;
        for (const auto& [name, value, given] : parameters) made.push_back({name, value, given});
        return terrastab::provenanceItems(command, kind, made);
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
