// Grid lifecycle, fields and the small per-field operations.
#include "grid/grid.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>

#include "grid/huge_pages.h"
#include "grid/run_scope.h"

namespace {
// Whole seconds of clock time, so Grids stamped within the same second start the random generator
// from the same state.
int32_t clockStamp() { return static_cast<int32_t>(std::time(nullptr)); }
}  // namespace

Grid::Block Grid::allocateBlock(std::size_t cells) {
  // Bounds the byte count by what a pointer difference can span, so that `cells * sizeof(double)`
  // below cannot wrap round.
  if (cells > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(double)) return nullptr;
  // Zero cells still get a (one-element) block so that a field always exists.
  Block block(new (std::nothrow) double[cells == 0 ? 1 : cells]);
  hugepages::advise(block.get(), cells * sizeof(double));
  return block;
}

void Grid::releaseFields() {
  for (int k = 0; k < nfields_; ++k) fields_[k].reset();
  nfields_ = 0;
}

// Fills the slots from 0 up and raises nfields_ after each one, so that fields 0 to nfields_ - 1
// have a block even when a later allocation fails. It does not lower the count itself, so a caller
// with fields must run releaseFields first.
GridStatus Grid::allocateFields(int count) {
  const std::size_t cells = cellCount();
  for (int k = 0; k < count; ++k) {
    Block b = allocateBlock(cells);
    if (!b) return GRID_NO_MEMORY;  // keeps the fields allocated so far
    fields_[k] = std::move(b);
    nfields_ = k + 1;
  }
  return GRID_OK;
}

Grid::Grid(int ncols, int nrows, double xll, double yll, double cs, double nd, int nfields)
    : xllcorner(xll), yllcorner(yll), cellsize(cs), xcellsize(cs), ycellsize(cs), nodata(nd),
      timeStamp_(clockStamp()), ncols_(std::max(ncols, 0)), nrows_(std::max(nrows, 0)), outside_(nd) {
  // A failed allocation leaves fewer fields; callers check nfields() when it matters.
  allocateFields(std::clamp(nfields, 0, MAX_FIELDS));
}

// A deep copy, with a fresh stamp and the cursor at its zero start; a move carries both over
// instead.
Grid::Grid(const Grid& other)
    : xllcorner(other.xllcorner), yllcorner(other.yllcorner), cellsize(other.cellsize),
      xcellsize(other.xcellsize), ycellsize(other.ycellsize), nodata(other.nodata),
      timeStamp_(clockStamp()), ncols_(other.ncols_), nrows_(other.nrows_), outside_(other.nodata) {
  allocateFields(other.nfields_);
  const std::size_t cells = cellCount();
  // Runs over this Grid's own field count, which is lower than the other's when an allocation
  // failed.
  for (int k = 0; k < nfields_; ++k) std::copy_n(other.fields_[k].get(), cells, fields_[k].get());
}

Grid::Grid(Grid&& other) noexcept
    : xllcorner(other.xllcorner), yllcorner(other.yllcorner), cellsize(other.cellsize),
      xcellsize(other.xcellsize), ycellsize(other.ycellsize), nodata(other.nodata), fields_(std::move(other.fields_)),
      cursor_(other.cursor_), timeStamp_(other.timeStamp_), ncols_(other.ncols_), nrows_(other.nrows_),
      nfields_(other.nfields_), outside_(other.outside_) {
  // Moving the array leaves the other's block pointers null. Its counts must drop too, or hasField
  // would accept a field without a block.
  other.ncols_ = other.nrows_ = other.nfields_ = 0;
}

Grid& Grid::operator=(Grid&& other) noexcept {
  if (&other == this) return *this;
  xllcorner = other.xllcorner;
  yllcorner = other.yllcorner;
  cellsize = other.cellsize;
  xcellsize = other.xcellsize;
  ycellsize = other.ycellsize;
  nodata = other.nodata;
  fields_ = std::move(other.fields_);
  cursor_ = other.cursor_;
  timeStamp_ = other.timeStamp_;
  ncols_ = other.ncols_;
  nrows_ = other.nrows_;
  nfields_ = other.nfields_;
  outside_ = other.outside_;
  other.ncols_ = other.nrows_ = other.nfields_ = 0;
  return *this;
}

// The block is obtained before any member changes, so a failure leaves the existing fields as they
// were. Unless `copyFrom` names a field that existed before the call, the new cells stay
// uninitialised.
GridStatus Grid::addField(int copyFrom) {
  Block b = nfields_ < MAX_FIELDS ? allocateBlock(cellCount()) : nullptr;
  if (!b) {
    runscope::writef("Not enough memory for %d fields ...\n", nfields_ + 1);
    return GRID_NO_MEMORY;
  }
  fields_[nfields_] = std::move(b);
  ++nfields_;
  if (copyFrom >= 0 && copyFrom < nfields_ - 1) copyField(nfields_ - 1, copyFrom);
  return GRID_OK;
}

GridStatus Grid::dropField() {
  if (nfields_ == 0) return GRID_NO_FIELD;
  --nfields_;
  fields_[nfields_].reset();
  return GRID_OK;
}

// The old blocks go before the new ones are allocated, so the two sets need not fit in memory
// together; the old values are lost even when this fails. `nodata` survives a header reset, and
// the new cells are uninitialised.
GridStatus Grid::reshape(int nrows, int ncols, int resetHeader, int nfields) {
  releaseFields();
  ncols_ = std::max(ncols, 0);
  nrows_ = std::max(nrows, 0);
  if (resetHeader != 0) {
    cursor_ = {};
    xllcorner = 0.0;
    yllcorner = 0.0;
    cellsize = xcellsize = ycellsize = 1.0;
  }
  return allocateFields(std::clamp(nfields, 0, MAX_FIELDS));
}

GridStatus Grid::copyShape(const Grid& other) {
  releaseFields();
  ncols_ = other.ncols_;
  nrows_ = other.nrows_;
  xllcorner = other.xllcorner;
  yllcorner = other.yllcorner;
  cellsize = other.cellsize;
  xcellsize = other.xcellsize;
  ycellsize = other.ycellsize;
  nodata = other.nodata;
  cursor_ = {};
  return allocateFields(other.nfields_);
}

GridStatus Grid::recreate(int nrows, int ncols, int resetHeader, double cs, double value, int field) {
  GridStatus s = reshape(nrows, ncols, resetHeader, 1);
  if (s != GRID_OK) return s;
  fill(value, field);
  // Must follow reshape, whose header reset puts the cell sizes back to 1.
  cellsize = xcellsize = ycellsize = cs;
  timeStamp_ = clockStamp();
  return GRID_OK;
}

GridStatus Grid::recreateLike(const Grid& other, double value, int field) {
  GridStatus s = copyShape(other);
  if (s != GRID_OK) return s;
  fill(value, field);
  timeStamp_ = clockStamp();
  return GRID_OK;
}

GridStatus Grid::copyFrom(const Grid& other) {
  // copyShape releases this Grid's fields before it reads the other's field count, so a copy onto
  // itself has to stop here or lose its data.
  if (&other == this) {
    timeStamp_ = clockStamp();
    return GRID_OK;
  }
  GridStatus s = copyShape(other);
  if (s != GRID_OK) return s;
  const std::size_t cells = cellCount();
  for (int k = 0; k < nfields_; ++k) std::copy_n(other.fields_[k].get(), cells, fields_[k].get());
  timeStamp_ = clockStamp();
  return GRID_OK;
}

Grid& Grid::setNodata(double value) {
  nodata = value;
  return *this;
}

void Grid::fill(double value, int field) {
  if (!hasField(field)) return;
  std::fill_n(fields_[field].get(), cellCount(), value);
}

void Grid::copyField(int dst, int src) {
  if (!hasField(dst) || !hasField(src) || dst == src) return;
  std::copy_n(fields_[src].get(), cellCount(), fields_[dst].get());
}

// NaN cells are replaced whatever `oldValue` is: replacing 0 by 5 turns 0, NaN, 3 into 5, 5, 3.
void Grid::replaceValue(double oldValue, double newValue, int field) {
  if (!hasField(field)) return;
  double* p = fields_[field].get();
  const std::size_t n = cellCount();
  for (std::size_t k = 0; k < n; ++k)
    if (matchesValue(p[k], oldValue)) p[k] = newValue;
}

// The cells are searched with the old nodata value, so the header changes last. Other fields keep
// their old fill, which counts as valid data once `nodata` differs from it.
void Grid::replaceNodata(double newValue, int makeNodata, int field) {
  replaceValue(nodata, newValue, field);
  if (makeNodata != 0) setNodata(newValue);
}

// Each mask cell is read before the same cell is written, so `dst` and `mask` may be one field.
void Grid::fillValid(int dst, double value, int mask) {
  if (!hasField(dst) || !hasField(mask)) return;
  const double* m = fields_[mask].get();
  double* d = fields_[dst].get();
  const std::size_t n = cellCount();
  for (std::size_t k = 0; k < n; ++k) d[k] = validValue(m[k], nodata) ? value : nodata;
}
