// The Grid's random generator and the random class fills.
//
// The state is the Grid's time stamp and nothing else, so two Grids stamped in
// the same second draw the same sequence, and one Grid's sequence runs on across
// all the random operations called on it. The generator is the minimal standard
// (multiplier 16807, modulus 2^31 - 1) in Schrage's overflow-free form; the word
// kept between draws is masked, and the mask cancels out from one draw to the next.
#include <cstdint>

#include "grid/grid.h"

namespace {
constexpr int32_t kMask = 123459876;
constexpr int32_t kMultiplier = 16807;
constexpr int32_t kModulus = 2147483647;
constexpr int32_t kQuotient = 127773;  // kModulus / kMultiplier
constexpr int32_t kRemainder = 2836;   // kModulus % kMultiplier
constexpr double kScale = 4.656612875245797e-10;  // the double nearest to 1 / kModulus
}  // namespace

double Grid::ranDouble() {
  int32_t s = timeStamp_ ^ kMask;
  const int32_t k = s / kQuotient;
  // The two products have opposite signs (or one is 0), so no step overflows.
  s = kMultiplier * (s - k * kQuotient) - kRemainder * k;
  if (s < 0) s += kModulus;
  const double r = static_cast<double>(s) * kScale;
  timeStamp_ = s ^ kMask;
  return r;
}

int Grid::ranInt(int n) {
  // Truncation toward zero of r * n + 0.5: the end values 0 and n come half as
  // often as the values between them.
  return static_cast<int>(ranDouble() * static_cast<double>(n) + 0.5);
}

void Grid::ranFill(int count, int nvalues, int distinct, int field) {
  if (!hasField(field)) return;
  const long long cells = static_cast<long long>(cellCount());
  long long wanted = count;
  if (wanted == 0 || (distinct != 0 && wanted > cells)) wanted = cells;
  long long written = 0;
  while (written < wanted) {
    const int col = ranInt(ncols_ - 1);
    const int row = ranInt(nrows_ - 1);
    if (distinct != 0 && isValid(col, row, field)) continue;
    cell(col, row, field) = static_cast<double>(ranInt(nvalues - 1) + 1);
    ++written;
  }
}

void Grid::ranFillMasked(int count, int nvalues, int distinct, int mask, int field) {
  // Without a mask field no draw could ever be accepted.
  if (!hasField(field) || !hasField(mask)) return;
  int written = 0;
  while (written < count) {
    const int col = ranInt(ncols_ - 1);
    const int row = ranInt(nrows_ - 1);
    if (!isValid(col, row, mask)) continue;
    if (distinct != 0 && isValid(col, row, field)) continue;
    cell(col, row, field) = static_cast<double>(ranInt(nvalues - 1) + 1);
    ++written;
  }
}
