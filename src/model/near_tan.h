#pragma once
// tan x for 0 < x < pi/2 within a few units in the last place (4.4e-16 relative at
// worst against std::tan over the friction angles' whole range, checked by the
// tests to 1e-15): Cody and Waite's rational form on [0, pi/4], and 1 / tan(pi/2 - x)
// above, pi/2 - x formed exactly in two parts. Without calls or branches, so a
// loop over many samples runs on the vector units. The probability of failure uses
// it only to sort out the samples whose failure term is settled far from every
// threshold; every number that reaches an output is formed with std::tan.
namespace model {

#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline double nearTan(double x) {
  constexpr double kHalfPiHigh = 1.5707963267948966, kHalfPiLow = 6.123233995736766e-17;
  const bool upper = x > 0.7853981633974483;
  const double y = upper ? (kHalfPiHigh - x) + kHalfPiLow : x;
  const double z = y * y;
  const double p = (-1.30936939181383777646e4 * z + 1.15351664838587416140e6) * z - 1.79565251976484877988e7;
  const double q =
      (((z + 1.36812963470692954678e4) * z - 1.32089234440210967447e6) * z + 2.50083801823357915839e7) * z -
      5.38695755929454629881e7;
  const double t = y + y * (z * p / q);
  return upper ? 1.0 / t : t;
}

}  // namespace model
