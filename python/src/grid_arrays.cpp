/*
 * Turns numpy arrays into views of their own cells, so that a computation reads them without a
 * copy. viewOf passes each array through checkShape before it builds the view, and areaViewBeside
 * goes through viewOf before it compares the two grids' sizes. Input that does not fit leaves as a
 * ValueError naming the grid.
 */
#include "grid_arrays.h"

#include <climits>
#include <string>
#include <stdexcept>
#include <string>

namespace tspy {

void checkShape(const InArray& values, const char* what) {
  // The dimension count is tested first, because shape(1) below needs a second dimension.
  if (values.ndim() != 2)
    throw py::value_error(std::string(what) + " must be a 2-D array (rows, columns), not " +
                          std::to_string(values.ndim()) + "-D");
  if (values.shape(0) == 0 || values.shape(1) == 0)
    throw py::value_error(std::string(what) + " has no cells (" + std::to_string(values.shape(0)) + " x " +
                          std::to_string(values.shape(1)) + ")");
  if (values.shape(0) > INT_MAX || values.shape(1) > INT_MAX)
    throw py::value_error(std::string(what) + " has more than " + std::to_string(INT_MAX) +
                          " rows or columns");
}

terrastab::FieldView viewOf(const InArray& values, const GridFrame& frame, const char* what) {
  checkShape(values, what);
  // Columns come from shape(1) and rows from shape(0): a 3 x 5 array gives ncols 5, nrows 3. The
  // array must outlive the view.
  return terrastab::FieldView{values.data(), values.shape(1), values.shape(0), 0, frame};
}

std::optional<terrastab::FieldView> areaViewBeside(const std::optional<InArray>& area, const GridFrame& frame,
                                                   const terrastab::FieldView& first) {
  if (!area) return std::nullopt;
  const terrastab::FieldView view = viewOf(*area, frame, "the area grid");
  if (view.ncols != first.ncols || view.nrows != first.nrows)
    throw py::value_error("the area grid has " + std::to_string(view.nrows) + " x " + std::to_string(view.ncols) +
                          " cells where the first grid has " + std::to_string(first.nrows) + " x " +
                          std::to_string(first.ncols));
  return view;
}

}  // namespace tspy
