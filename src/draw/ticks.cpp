#include "draw/ticks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "grid/number_text.h"

namespace draw {

Ticks niceTicks(double lo, double hi, int count) {
  Ticks ticks;
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return ticks;
  const double rough = (hi - lo) / std::max(count, 2);
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = 10.0 * power;
  for (double m : {1.0, 2.0, 5.0}) {
    if (m * power >= rough) {
      step = m * power;
      break;
    }
  }
  ticks.step = step;
  // Each tick is a whole multiple of the step, computed from its index so no
  // error accumulates; a hair of tolerance keeps the ends that round just outside.
  const double tolerance = step * 1e-9;
  for (double k = std::ceil((lo - tolerance) / step); k * step <= hi + tolerance; k += 1.0)
    ticks.values.push_back(k * step);
  return ticks;
}

Ticks atLeastTicks(double lo, double hi, int count, int least) {
  Ticks ticks = niceTicks(lo, hi, count);
  // A finer step each time; a step a thousandth of the range always gives enough.
  for (int more = std::max(count, 2) + 1; !ticks.values.empty() && static_cast<int>(ticks.values.size()) < least &&
                                          more <= 1000;
       ++more)
    ticks = niceTicks(lo, hi, more);
  return ticks;
}

Ticks logTicks(double lo, double hi) {
  Ticks best;
  if (!(lo > 0.0) || !(hi > lo) || !std::isfinite(hi)) return best;
  static const std::vector<std::vector<double>> kMultiples = {
      {1.0}, {1.0, 2.0, 5.0}, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0}};
  const int first = static_cast<int>(std::floor(std::log10(lo))) , last = static_cast<int>(std::ceil(std::log10(hi)));
  for (const std::vector<double>& multiples : kMultiples) {
    Ticks t;
    for (int e = first; e <= last; ++e)
      for (double m : multiples) {
        // The power from its exponent (no accumulated error), nudged for the ends.
        const double v = m * std::pow(10.0, e);
        if (v >= lo * (1.0 - 1e-9) && v <= hi * (1.0 + 1e-9)) t.values.push_back(v);
      }
    if (t.values.size() > 10 && !best.values.empty()) break;
    best = std::move(t);
    if (best.values.size() >= 3) break;
  }
  return best;
}

std::string logTickLabel(double value) {
  return tickLabel(value, value > 0.0 ? std::pow(10.0, std::floor(std::log10(value) + 1e-9)) : 1.0);
}

std::string tickLabel(double value, double step) {
  int decimals = 0;
  if (step > 0.0 && std::isfinite(step)) decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(value * scale) / scale;
  if (rounded == 0.0) rounded = 0.0;  // no "-0"
  // %.<digits>g with enough digits for the integer part and the decimals gives
  // the fixed-point text without an exponent for the values an axis shows.
  char buffer[numtext::kMaxChars];
  const double magnitude = std::fabs(rounded);
  const int integerDigits = magnitude < 1.0 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
  const int digits = std::clamp(integerDigits + decimals, 1, 17);
  std::string text(buffer, numtext::formatG(buffer, rounded, digits));
  return text;
}

}  // namespace draw
