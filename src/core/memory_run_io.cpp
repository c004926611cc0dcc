/*
 * Serves a run's reads from the caller's views and keeps what it writes in a map by output name.
 * readInput() borrows or copies a view into a grid field, writeOutput() moves a field's cells into
 * the map, and take() moves them on to the caller. Input 0 read into field 0 creates the grid, so
 * it has to come first: later inputs are compared with its size.
 */
#include "core/memory_run_io.h"

#include <algorithm>
#include <climits>

#include "core/field_grid.h"
#include "ops/message.h"

namespace terrastab::detail {

namespace {

bool usable(const FieldView& v) {
  return v.data != nullptr && v.ncols >= 1 && v.nrows >= 1 && v.ncols <= INT_MAX && v.nrows <= INT_MAX &&
         (v.rowStride == 0 || v.rowStride >= v.ncols);
}

}  // namespace

GridStatus MemoryRunIO::readInput(Grid& grid, int field, std::size_t input, const char* errorText, int verbose) {
  GridStatus s = GRID_OK;
  const Input& in = inputs_[input];
  const FieldView& v = in.view;
  if (!usable(v)) {
    s = GRID_BAD_ARGUMENT;
  } else if (input == 0 && field == 0) {
    const Header& h = v.header;
    grid = Grid(static_cast<int>(v.ncols), static_cast<int>(v.nrows), h.xllcorner, h.yllcorner, h.cellsize,
                h.nodata, 0);
    grid.xcellsize = h.xcellsize;
    grid.ycellsize = h.ycellsize;
  } else if (v.ncols != grid.ncols() || v.nrows != grid.nrows()) {
    // The Status value travels as a GridStatus of the same number, since the run's functions
    // return that type.
    s = static_cast<GridStatus>(Status::UnequalGrids);
  }
  const std::int64_t stride = v.rowStride == 0 ? v.ncols : v.rowStride;
  if (s == GRID_OK && !in.copy && stride == v.ncols) {
    // The sequence only reads this field: borrowed as it lies.
    s = grid.borrowField(field, const_cast<double*>(v.data));
  } else if (s == GRID_OK) {
    // A field that already exists is overwritten; otherwise a new one is added for the copy.
    if (!grid.hasField(field)) s = grid.addField(-1);
    if (s == GRID_OK) {
      double* to = grid.data(field);
      for (std::int64_t r = 0; r < v.nrows; ++r) std::copy_n(v.data + r * stride, v.ncols, to + r * v.ncols);
      // Its nodata cells take the first input's nodata value, as a second file's do.
      if (input != 0 && !(v.header.nodata == grid.nodata))
        for (std::size_t k = 0, n = grid.cellCount(); k < n; ++k)
          if (!validValue(to[k], v.header.nodata)) to[k] = grid.nodata;
    }
  }
  if (s != GRID_OK) printMessage(errorText, verbose);
  return s;
}

GridStatus MemoryRunIO::writeOutput(Grid& grid, int field, const char* name, const char* errorText, int verbose) {
  if (name == nullptr || !grid.hasField(field)) {
    printMessage(errorText, verbose);
    return GRID_BAD_ARGUMENT;
  }
  const Header header = headerOf(grid);
  FieldBlock block = grid.handOverField(field);
  if (block) {
    // Ownership passes from the block to the Field, so no cell is copied. A second write under the
    // same name replaces the first.
    outputs_[name] = Field(std::unique_ptr<double[]>(block.release()), grid.ncols(), grid.nrows(), header);
    return GRID_OK;
  }
  // A field the Grid borrows (an input written as it is): copied.
  Field copy(grid.ncols(), grid.nrows(), header);
  if (copy.empty()) {
    printMessage(errorText, verbose);
    return GRID_NO_MEMORY;
  }
  std::copy_n(grid.data(field), grid.cellCount(), copy.data());
  outputs_[name] = std::move(copy);
  return GRID_OK;
}

// The entry is erased along with the move, so a second call for the same name gives an empty
// Field, just like a name that was never written. Callers use this to ask for optional outputs
// without knowing whether the run made them.
Field MemoryRunIO::take(const std::string& name) {
  auto it = outputs_.find(name);
  if (it == outputs_.end()) return Field();
  Field f = std::move(it->second);
  outputs_.erase(it);
  return f;
}

}  // namespace terrastab::detail
