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

// Round ticks within [lo, hi], at least `least` of them: about `count`, more
// (a finer step) when the range holds fewer. None for an empty range.
Ticks atLeastTicks(double lo, double hi, int count, int least = 3);

// Ticks of a logarithmic axis over [lo, hi] (0 < lo < hi): the powers of ten, or
// 1, 2 and 5 times them, or every whole multiple of them, whichever is the
// coarsest to give at least three ticks (and at most ten); step is left 0.
Ticks logTicks(double lo, double hi);

// The value with the decimals the step needs ("0.25" for a step of 0.05, "1200"
// for a step of 200), never "-0". Decimal point, no grouping.
std::string tickLabel(double value, double step);
// The label of a tick of a logarithmic axis: the value with the decimals its own
// order of magnitude needs ("0.02", "500").
std::string logTickLabel(double value);

}  // namespace draw
