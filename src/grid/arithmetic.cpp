// Whole-field and whole-grid arithmetic, counting, reclassing and thresholding.
//
// Every loop runs once over the cells in storage order (rows outer, columns
// inner). Validity is always judged against the Grid's current nodata value, and
// value searches (countValue, reclass) let a NaN cell match, as replaceValue does.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "grid/grid.h"
#include "grid/run_scope.h"

namespace {

int saturatedCount(std::size_t n) { return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

}  // namespace

// ---- per-field operations ----------------------------------------------------------

void Grid::addScalar(int dst, int src, double x) {
  if (!hasField(dst) || !hasField(src)) return;
  const double* s = data(src);
  double* d = data(dst);
  const std::size_t n = cellCount();
  for (std::size_t k = 0; k < n; ++k) d[k] = validValue(s[k], nodata) ? x + s[k] : nodata;
}

int Grid::countValue(double value, int field) const {
  if (!hasField(field)) return 0;
  const double* v = data(field);
  const std::size_t n = cellCount();
  std::size_t count = 0;
  for (std::size_t k = 0; k < n; ++k)
    if (matchesValue(v[k], value)) ++count;
  return saturatedCount(count);
}

int Grid::countValid(int field) const {
  if (!hasField(field)) return 0;
  const double* v = data(field);
  const std::size_t n = cellCount();
  std::size_t count = 0;
  for (std::size_t k = 0; k < n; ++k)
    if (validValue(v[k], nodata)) ++count;
  return saturatedCount(count);
}

void Grid::reclass(int n, const double* values, double newValue, int field) {
  if (!hasField(field) || n <= 0 || values == nullptr) return;
  double* v = data(field);
  const std::size_t cells = cellCount();
  for (std::size_t k = 0; k < cells; ++k) {
    for (int m = 0; m < n; ++m) {
      if (matchesValue(v[k], values[m])) {
        v[k] = newValue;
        break;
      }
    }
  }
}

void Grid::plusField(int dst, int src) {
  if (!hasField(dst) || !hasField(src)) return;
  const double* s = data(src);
  double* d = data(dst);
  const std::size_t n = cellCount();
  for (std::size_t k = 0; k < n; ++k)
    if (validValue(d[k], nodata) && validValue(s[k], nodata)) d[k] = d[k] + s[k];
}

void Grid::minusField(int dst, int src) {
  if (!hasField(dst) || !hasField(src)) return;
  const double* s = data(src);
  double* d = data(dst);
  const std::size_t n = cellCount();
  for (std::size_t k = 0; k < n; ++k)
    if (validValue(d[k], nodata) && validValue(s[k], nodata)) d[k] = d[k] - s[k];
}

void Grid::threshold(double t, int invert, int src, int dst) {
  if (!hasField(dst) || !hasField(src)) return;
  const double* s = data(src);
  double* d = data(dst);
  const std::size_t n = cellCount();
  for (std::size_t k = 0; k < n; ++k) {
    const double v = s[k];
    if (!validValue(v, nodata)) {
      d[k] = v;
    } else if (invert == 0) {
      d[k] = v > t ? 1.0 : 0.0;
    } else {
      d[k] = v <= t ? 1.0 : 0.0;
    }
  }
}

// ---- Grid-level operations -----------------------------------------------------------

Grid& Grid::assign(const Grid& other) {
  if (&other == this) return *this;  // copyShape would release the very fields to copy
  // On a failed allocation copyShape keeps the fields it got; those are filled.
  copyShape(other);
  const std::size_t n = cellCount();
  const int copied = std::min(nfields_, other.nfields_);
  for (int k = 0; k < copied; ++k) std::copy_n(other.fields_[k].get(), n, fields_[k].get());
  return *this;
}

Grid& Grid::setAll(double x) {
  fill(x, 0);
  return *this;
}

Grid& Grid::subtractAll(double x) {
  if (double* v = data(0)) {
    const std::size_t n = cellCount();
    for (std::size_t k = 0; k < n; ++k) v[k] = v[k] - x;
  }
  return *this;
}

Grid& Grid::addAll(double x) {
  if (double* v = data(0)) {
    const std::size_t n = cellCount();
    for (std::size_t k = 0; k < n; ++k) v[k] = x + v[k];
  }
  return *this;
}

Grid& Grid::multiplyAll(double x) {
  if (double* v = data(0)) {
    const std::size_t n = cellCount();
    for (std::size_t k = 0; k < n; ++k) v[k] = x * v[k];
  }
  return *this;
}

Grid& Grid::divideAll(double x) {
  // A zero divisor is allowed: the cells become infinities, or NaN where they are 0.
  if (double* v = data(0)) {
    const std::size_t n = cellCount();
    for (std::size_t k = 0; k < n; ++k) v[k] = v[k] / x;
  }
  return *this;
}

namespace {

// this = this op other, field by field, with nodata wherever either side is not
// valid (each side against its own nodata value). Grids of unequal size end the
// process: the callers have no status to receive.
template <typename Op>
void combineWholeGrid(Grid& self, const Grid& other, const char* message, Op op) {
  if (self.ncols() != other.ncols() || self.nrows() != other.nrows()) {
    runscope::write(message);
    std::exit(-7);
  }
  const std::size_t n = self.cellCount();
  const double nd = self.nodata;
  const double otherNd = other.nodata;
  for (int f = 0; f < self.nfields(); ++f) {
    double* a = self.data(f);
    const double* b = other.data(f);  // a field the other Grid lacks reads as nodata
    for (std::size_t k = 0; k < n; ++k) {
      a[k] = (b != nullptr && validValue(a[k], nd) && validValue(b[k], otherNd)) ? op(a[k], b[k]) : nd;
    }
  }
}

}  // namespace

Grid& Grid::subtractGrid(const Grid& other) {
  combineWholeGrid(*this, other, "Error- Attempt to perform subtraction on grids of unequal dimension.\n",
                   [](double a, double b) { return a - b; });
  return *this;
}

Grid& Grid::addGrid(const Grid& other) {
  combineWholeGrid(*this, other, "Error- Attempt to perform addition on grids of unequal dimension.\n",
                   [](double a, double b) { return a + b; });
  return *this;
}

Grid& Grid::setBorder(double x, int field) {
  if (!hasField(field) || ncols_ == 0 || nrows_ == 0) return *this;
  double* v = data(field);
  std::fill_n(v, ncols_, x);                                 // first row
  std::fill_n(v + index(0, nrows_ - 1), ncols_, x);          // last row
  for (int r = 0; r < nrows_; ++r) {
    v[index(0, r)] = x;                                      // first column
    v[index(ncols_ - 1, r)] = x;                             // last column
  }
  return *this;
}
