#pragma once
// numpy arrays and the core's Grid: a 2-D float64 array with its frame (corner,
// cell sizes, nodata) becomes a field of a Grid, and a field comes back as an array.
// Row 0 of an array is row 0 of the Grid (the northern row of an ArcInfo grid).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>

#include "grid/grid.h"
#include "terrastab/core.h"

namespace tspy {

namespace py = pybind11;

// The header of a grid without its size, which the array gives: the interface's.
using GridFrame = terrastab::Header;

// The arrays the computations take: C-contiguous float64, as the Python layer
// hands them over after its one conversion.
using InArray = py::array_t<double, py::array::c_style>;

// A Grid of `nfields` fields shaped like `values`, with the frame; field 0 holds a
// copy of `values`. ValueError for an array that is not 2-D or too large for the
// Grid's int counts; MemoryError when the fields cannot be had.
std::unique_ptr<Grid> gridFrom(const InArray& values, const GridFrame& frame, int nfields);

// Copies `values` into `field`; ValueError when its shape differs from the Grid's.
void copyInto(Grid& grid, int field, const InArray& values, const char* what);

// A new array holding a copy of `field`.
py::array_t<double> arrayOf(const Grid& grid, int field);

}  // namespace tspy
