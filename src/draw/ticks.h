#pragma once
// Tick positions and labels of an axis: round steps (1, 2 or 5 times a power of
// ten) and labels with as many decimals as the step needs, written the same in
// every locale.
#include <string>
#include <vector>

namespace draw {

struct Ticks {
  double step = 0.0;
  std::vector<double> values;  // within [lo, hi], ascending
};

// About `count` (at least 2) round ticks within [lo, hi]; none when the range is
// empty or not finite.
Ticks niceTicks(double lo, double hi, int count);

// The value with the decimals the step needs ("0.25" for a step of 0.05, "1200"
// for a step of 200), never "-0". Decimal point, no grouping.
std::string tickLabel(double value, double step);

}  // namespace draw
