#pragma once
// numpy arrays as the interface's fields: a 2-D float64 array with its frame
// (corner, cell sizes, nodata) becomes a view of its cells, read where they lie.
// Row 0 of an array is row 0 of the field (the northern row of an ArcInfo grid).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>

#include "terrastab/core.h"

namespace tspy {

namespace py = pybind11;

// The header of a grid without its size, which the array gives: the interface's.
using GridFrame = terrastab::Header;

// The arrays the computations take: C-contiguous float64, as the Python layer
// hands them over after its one conversion.
using InArray = py::array_t<double, py::array::c_style>;

// ValueError for an array that is not 2-D, has no cells or more rows or columns
// than a Grid.
void checkShape(const InArray& values, const char* what);

// A view of `values` with the frame for the in-memory interface (no copy);
// ValueError as checkShape.
terrastab::FieldView viewOf(const InArray& values, const GridFrame& frame, const char* what = "the grid");

// The view of the area grid of a run's slope and area form (none without one);
// ValueError when its cells are not the first grid's.
std::optional<terrastab::FieldView> areaViewBeside(const std::optional<InArray>& area, const GridFrame& frame,
                                                   const terrastab::FieldView& first);

}  // namespace tspy
