/*
 * Builds one Grid over the caller's buffers and appends fields to it in call order: the first
 * input, further inputs, then outputs or scratch. Rows without gaps can be borrowed; rows with
 * gaps are packed into an owned field on the way in and spread out again by deliver() on the way
 * out. The order of the calls fixes the field numbers a computation must use. A refused first view
 * leaves a 0 by 0 grid, so status() has to be looked at before anything is added.
 */
#include "core/field_grid.h"

#include <algorithm>
#include <climits>

namespace terrastab::detail {

namespace {
constexpr std::int64_t kMaxSide = INT_MAX;

std::int64_t strideOf(std::int64_t stride, std::int64_t ncols) { return stride == 0 ? ncols : stride; }
}  // namespace

Header headerOf(const Grid& g) {
  return Header{g.xllcorner, g.yllcorner, g.cellsize, g.xcellsize, g.ycellsize, g.nodata};
}

Status FieldGrid::check(std::int64_t ncols, std::int64_t nrows, std::int64_t stride, const void* data) const {
  if (data == nullptr || ncols < 1 || nrows < 1 || ncols > kMaxSide || nrows > kMaxSide ||
      (stride != 0 && stride < ncols))
    return Status::BadArgument;
  return Status::Ok;
}

FieldGrid::FieldGrid(const FieldView& first) : grid_(0, 0, 0.0, 0.0, 1.0, first.header.nodata, 0) {
  // The placeholder grid is replaced only after check() has passed, which also keeps the casts to
  // int below lossless.
  if ((status_ = check(first.ncols, first.nrows, first.rowStride, first.data)) != Status::Ok) return;
  const Header& h = first.header;
  grid_ = Grid(static_cast<int>(first.ncols), static_cast<int>(first.nrows), h.xllcorner, h.yllcorner, h.cellsize,
               h.nodata, 0);
  grid_.xcellsize = h.xcellsize;
  grid_.ycellsize = h.ycellsize;
  status_ = addInput(first);
}

Status FieldGrid::addInput(const FieldView& view) {
  if (Status s = check(view.ncols, view.nrows, view.rowStride, view.data); s != Status::Ok) return s;
  if (view.ncols != grid_.ncols() || view.nrows != grid_.nrows()) return Status::UnequalGrids;
  const int field = grid_.nfields();
  const std::int64_t stride = strideOf(view.rowStride, view.ncols);
  if (stride == view.ncols) {
    // The computations only read their input fields: borrowed as they are.
    return static_cast<Status>(grid_.borrowField(field, const_cast<double*>(view.data)));
  }
  if (GridStatus s = grid_.addField(-1); s != GRID_OK) return static_cast<Status>(s);
  double* to = grid_.data(field);
  // With 3 columns and a stride of 5, row 2 is read from offset 10 and written at offset 6.
  for (std::int64_t r = 0; r < view.nrows; ++r) std::copy_n(view.data + r * stride, view.ncols, to + r * view.ncols);
  return Status::Ok;
}

Status FieldGrid::addOutput(const FieldBuffer& target, bool inPlace) {
  if (Status s = check(target.ncols, target.nrows, target.rowStride, target.data); s != Status::Ok) return s;
  if (target.ncols != grid_.ncols() || target.nrows != grid_.nrows()) return Status::BadArgument;
  const int field = grid_.nfields();
  // In place, the computation writes straight into the caller's cells, so a failure half way
  // leaves them changed.
  if (inPlace && strideOf(target.rowStride, target.ncols) == target.ncols)
    return static_cast<Status>(grid_.borrowField(field, target.data));
  if (GridStatus s = grid_.addField(-1); s != GRID_OK) return static_cast<Status>(s);
  pending_.push_back({field, target});
  return Status::Ok;
}

// The Field owns the cells and the grid only borrows them, so `field` has to keep them for as long
// as the grid is used.
Status FieldGrid::addOwnedOutput(Field& field) {
  field = Field(grid_.ncols(), grid_.nrows(), headerOf(grid_));
  if (field.empty()) return Status::NoMemory;
  return static_cast<Status>(grid_.borrowField(grid_.nfields(), field.data()));
}

Status FieldGrid::addScratch() { return static_cast<Status>(grid_.addField(-1)); }

void FieldGrid::deliver() {
  for (const Pending& p : pending_) {
    const double* from = grid_.data(p.field);
    const std::int64_t stride = strideOf(p.target.rowStride, p.target.ncols);
    // Only the first ncols cells of each target row are written; the gap up to the stride keeps
    // its content.
    for (std::int64_t r = 0; r < p.target.nrows; ++r)
      std::copy_n(from + r * p.target.ncols, p.target.ncols, p.target.data + r * stride);
  }
  pending_.clear();
}

}  // namespace terrastab::detail
