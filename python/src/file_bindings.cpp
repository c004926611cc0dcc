// Text grid files through the core's own readers and writers: the bytes written
// are those terrastab-ops writes for the same grid.
#include <cstdio>
#include <string>

#include "bindings.h"
#include "errors.h"
#include "grid_arrays.h"
#include "grid/grid.h"

namespace tspy {

namespace {

std::string readFailure(GridStatus s, const std::string& path) {
  switch (s) {
    case GRID_CANT_OPEN: return "cannot open the grid file " + path;
    case GRID_BAD_DATA: return path + " is not a well-formed grid file";
    default: return "cannot read the grid file " + path;
  }
}

// Reads a text grid in `format` (ArcInfo 0, Surfer 1) as it is stored: row 0 is the
// first row of values in the file.
py::tuple readText(const std::string& path, int format) {
  Grid grid;
  GridStatus s = GRID_OK;
  {
    py::gil_scoped_release release;
    s = grid.readGrid(path.c_str(), 0, format);
  }
  throwOnFailure(s, readFailure(s, path));
  return py::make_tuple(arrayOf(grid, 0), frameOf(grid));
}

// Writes `values` (row 0 first) in `format`. A file of the name is kept as NAME.old.
void writeText(const std::string& path, const InArray& values, const GridFrame& frame, int format) {
  auto grid = gridFrom(values, frame, 1);
  GridStatus s = GRID_OK;
  {
    py::gil_scoped_release release;
    s = grid->writeGrid(path.c_str(), 0, format, 0.0, 0.0);
  }
  throwOnFailure(s, "cannot write the grid file " + path);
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
  m.def("read_text", &readText, py::arg("path"), py::arg("format"),
        "Reads an ArcInfo (0) or Surfer (1) text grid: (values, frame), rows as stored.");
  m.def("write_text", &writeText, py::arg("path"), py::arg("values"), py::arg("frame"), py::arg("format"),
        "Writes values (rows as stored) as an ArcInfo (0) or Surfer (1) text grid.");
}

}  // namespace tspy
