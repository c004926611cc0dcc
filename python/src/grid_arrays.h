#pragma once
// numpy arrays and the core's Grid: a 2-D float64 array with its frame (corner,
// cell sizes, nodata) becomes a field of a Grid, and a field comes back as an array.
// Row 0 of an array is row 0 of the Grid (the northern row of an ArcInfo grid).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <optional>

#include "core/field_grid.h"
#include "grid/grid.h"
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

// A Grid over `values` with the frame, the array read where it lies (never
// written), as the in-memory interface borrows its inputs. ValueError for an array
// that checkShape refuses.
std::unique_ptr<terrastab::detail::FieldGrid> borrowGrid(const InArray& values, const GridFrame& frame,
                                                         const char* what = "the grid");

// Copies `values` into `field`; ValueError when its shape differs from the Grid's.
void copyInto(Grid& grid, int field, const InArray& values, const char* what);

// A new array holding a copy of `field`.
py::array_t<double> arrayOf(const Grid& grid, int field);

}  // namespace tspy
