#pragma once
// What is known of one model input: a number, a per-cell value, or a probability
// distribution, each confined to the input's physical domain.
//
// Text forms (numbers in the C locale's spelling, finite):
//   NUMBER                      a fixed value
//   uniform:MIN:MAX             MIN <= MAX
//   triangular:MIN:MODE:MAX     MIN <= MODE <= MAX
//   normal:MEAN:SD              mean and standard deviation of the variable, SD >= 0
//   lognormal:MEAN:SD           mean and standard deviation of the variable itself
//                               (not of its logarithm), MEAN > 0, SD >= 0
//   gumbel:LOCATION:SCALE       recharge only: annual maxima, SCALE >= 0
// A per-cell value (a grid) is given by the caller as a field; the text parser
// only says that a text is neither a number nor a distribution, so a front end can
// take it for a file name.
//
// Domains: friction angle (0, 90) degrees, density > 0, soil depth > 0,
// cohesion >= 0, transmissivity > 0, recharge >= 0. A number, and the support of a
// uniform or triangular distribution, must lie in the domain (an endpoint on an
// open end of the domain is allowed for a range, since samples never fall on an
// endpoint). Normal, lognormal and Gumbel distributions are truncated to the
// domain: a sample is drawn by inverse-CDF sampling on the truncated range,
// x = F^-1(F(lo) + u (F(hi) - F(lo))) with u uniform on (0, 1), and the survival
// function is renormalised the same way. The mass a distribution puts in its
// domain must be at least 1e-6.
//
// A distribution of no spread (MIN = MAX, SD = 0, SCALE = 0) is the number itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace model {

// The inputs that may be uncertain, in the order of their parameter index (part of
// the key of their random numbers, so never reordered).
enum class Parameter : int { Density = 0, FrictionAngle, SoilDepth, Cohesion, Transmissivity, Recharge };
constexpr int kParameterCount = 6;

// "density", "friction angle", "soil depth", "cohesion", "transmissivity", "recharge".
const char* parameterName(Parameter p);

enum class DistributionKind : std::uint8_t { Number, Field, Uniform, Triangular, Normal, Lognormal, Gumbel };

struct Distribution {
  DistributionKind kind = DistributionKind::Number;
  // Number: a. Uniform: a = MIN, b = MAX. Triangular: a = MIN, b = MODE, c = MAX.
  // Normal, lognormal: a = MEAN, b = SD. Gumbel: a = LOCATION, b = SCALE.
  double a = 0.0, b = 0.0, c = 0.0;
  // Field: one value per cell of the inputs' rows (row-major, the inputs' shape),
  // nodata (or NaN) making the cell's results nodata.
  const double* cells = nullptr;
  double nodata = -9999.0;

  static Distribution number(double v);
  static Distribution field(const double* cells, double nodata);
  bool isField() const { return kind == DistributionKind::Field; }
  // Neither a number nor a field: samples differ.
  bool isRandom() const { return kind != DistributionKind::Number && kind != DistributionKind::Field; }
};

enum class ParseStatus : std::uint8_t {
  Ok,
  NotADistribution,  // neither a number nor a known "kind:" form: may be a file name
  Malformed,         // a known form with wrong numbers; the message says what
};

struct ParseResult {
  ParseStatus status = ParseStatus::Ok;
  std::string message;  // empty when Ok
  Distribution distribution;
};

// Parses a text form for parameter p (see the top of this file). Never throws
// (an allocation failure of the message aside).
ParseResult parseDistribution(std::string_view text, Parameter p);

// Builds and checks a distribution from its numbers (as the parser does), for
// callers that hold numbers rather than text. Field distributions are not checked.
ParseResult makeDistribution(DistributionKind kind, double a, double b, double c, Parameter p);

// The standard normal distribution function and its inverse (0 < p < 1).
double normalCdf(double z);
// P(Z >= z), accurate far into the upper tail.
inline double normalUpperTail(double z) { return 0.5 * std::erfc(z * 0.70710678118654752440); }
double normalQuantile(double p);

// A checked, non-field distribution, ready to be sampled: the truncation to the
// domain worked out once.
class Sampler {
 public:
  Sampler() = default;
  Sampler(const Distribution& d, Parameter p);

  // The value at u in (0, 1) by inverse-CDF sampling on the truncated range.
  double draw(double u) const;
  // draw() of u[0..n) into x[0..n).
  void drawMany(const double* u, double* x, std::size_t n) const;
  // survival() of x[0..n) into s[0..n).
  void survivalMany(const double* x, double* s, std::size_t n) const;
  // P(X >= x) under the truncated distribution; for a number v: 1 when v >= x,
  // else 0. +inf gives 0, and anything at or below the domain's lower end 1.
  double survival(double x) const;
  // True when survival(q) is 0 or 1 for every q within a relative 1e-9 of
  // `approximate` (positive), with that value in `s`: outside a bounded support,
  // or away from a number. The caller can then skip forming q exactly.
  bool decided(double approximate, double& s) const {
    if (approximate < certainBelow_) {
      s = 1.0;
      return true;
    }
    if (approximate > certainAbove_) {
      s = 0.0;
      return true;
    }
    return false;
  }
  // The band of decided(): survival is 1 below `below` and 0 above `above`.
  void decidedBand(double& below, double& above) const {
    below = certainBelow_;
    above = certainAbove_;
  }
  // Mean and standard deviation of the distribution as given (not truncated): the
  // moments a first-order second-moment method takes.
  double mean() const;
  double sd() const;
  // The probability mass of the untruncated distribution inside the domain.
  double massInDomain() const;

 private:
  DistributionKind kind_ = DistributionKind::Number;
  double a_ = 0.0, b_ = 0.0, c_ = 0.0;
  // Truncation: normal and lognormal in standard units z (the logarithm's for the
  // lognormal): z = sign * normalQuantile(base + u * width), and the survival's
  // upper-tail masses at the domain's ends. Gumbel: distribution function at 0.
  double mu_ = 0.0, sigma_ = 1.0;
  double sign_ = 1.0, base_ = 0.0, width_ = 1.0;
  double tailLo_ = 1.0, tailHi_ = 0.0;
  double lo_ = 0.0;
  double certainBelow_ = -std::numeric_limits<double>::infinity();
  double certainAbove_ = std::numeric_limits<double>::infinity();
};

// The draws and the survival function are in the inner loops of the probability
// computations: defined here so they inline.
inline double Sampler::draw(double u) const {
  switch (kind_) {
    case DistributionKind::Number:
    case DistributionKind::Field: return a_;
    case DistributionKind::Uniform: return a_ + u * (b_ - a_);
    case DistributionKind::Triangular: {
      const double range = c_ - a_;
      const double left = b_ - a_;
      if (u * range < left) return a_ + std::sqrt(u * range * left);
      return c_ - std::sqrt((1.0 - u) * range * (c_ - b_));
    }
    case DistributionKind::Normal: return mu_ + sigma_ * (sign_ * normalQuantile(base_ + u * width_));
    case DistributionKind::Lognormal: return std::exp(mu_ + sigma_ * (sign_ * normalQuantile(base_ + u * width_)));
    case DistributionKind::Gumbel: return a_ - b_ * std::log(-std::log(base_ + u * width_));
  }
  return a_;
}

inline void Sampler::drawMany(const double* u, double* x, std::size_t n) const {
  // The uniform's loop apart, where it can run on the vector units (the same
  // expression as draw()'s, so the same doubles).
  // The members are read into locals first: a store through x might otherwise be
  // taken to change them, and the loops would not run on the vector units.
  const double a = a_, b = b_, c = c_;
  if (kind_ == DistributionKind::Uniform) {
    for (std::size_t j = 0; j < n; ++j) x[j] = a + u[j] * (b - a);
    return;
  }
  // The triangular's both sides formed and one taken, in place of a branch the
  // processor would guess wrong a third of the time (the same expressions).
  if (kind_ == DistributionKind::Triangular) {
    const double range = c - a, left = b - a, right = c - b;
    for (std::size_t j = 0; j < n; ++j) {
      const double low = a + std::sqrt(u[j] * range * left);
      const double high = c - std::sqrt((1.0 - u[j]) * range * right);
      x[j] = u[j] * range < left ? low : high;
    }
    return;
  }
  for (std::size_t j = 0; j < n; ++j) x[j] = draw(u[j]);
}

inline void Sampler::survivalMany(const double* x, double* s, std::size_t n) const {
  // A uniform's or a number's survival on the vector units: the quotient formed for
  // every value first, in a loop of its own, then the cases of survival() as selects
  // between values already formed, the first that holds written last.
  const double inf = std::numeric_limits<double>::infinity();
  const double a = a_, b = b_, lo = lo_;  // locals, as in drawMany
  if (kind_ == DistributionKind::Uniform) {
    for (std::size_t j = 0; j < n; ++j) s[j] = (b - x[j]) / (b - a);
    for (std::size_t j = 0; j < n; ++j) {
      const double v = x[j];
      const double aboveRange = v >= b ? 0.0 : s[j];
      const double belowRange = v <= a ? 1.0 : aboveRange;
      const double infinite = v == inf ? 0.0 : belowRange;
      s[j] = v > lo ? infinite : 1.0;
    }
    return;
  }
  if (kind_ == DistributionKind::Number) {
    for (std::size_t j = 0; j < n; ++j) {
      const double v = x[j];
      const double atOrBelow = a >= v ? 1.0 : 0.0;
      const double infinite = v == inf ? 0.0 : atOrBelow;
      s[j] = v > lo ? infinite : 1.0;
    }
    return;
  }
  for (std::size_t j = 0; j < n; ++j) s[j] = survival(x[j]);
}

inline double Sampler::survival(double x) const {
  if (!(x > lo_)) return 1.0;  // everything lies at or above the domain's lower end
  if (x == std::numeric_limits<double>::infinity()) return 0.0;
  switch (kind_) {
    case DistributionKind::Number:
    case DistributionKind::Field: return a_ >= x ? 1.0 : 0.0;
    case DistributionKind::Uniform:
      if (x <= a_) return 1.0;
      if (x >= b_) return 0.0;
      return (b_ - x) / (b_ - a_);
    case DistributionKind::Triangular:
      if (x <= a_) return 1.0;
      if (x >= c_) return 0.0;
      if (x < b_) return 1.0 - ((x - a_) * (x - a_)) / ((c_ - a_) * (b_ - a_));
      return ((c_ - x) * (c_ - x)) / ((c_ - a_) * (c_ - b_));
    case DistributionKind::Normal:
    case DistributionKind::Lognormal: {
      const double z = kind_ == DistributionKind::Normal ? (x - mu_) / sigma_ : (std::log(x) - mu_) / sigma_;
      const double s = (normalUpperTail(z) - tailHi_) / (tailLo_ - tailHi_);
      return s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
    }
    case DistributionKind::Gumbel: {
      const double s = -std::expm1(-std::exp(-(x - a_) / b_)) / width_;
      return s > 1.0 ? 1.0 : s;
    }
  }
  return 0.0;
}

}  // namespace model
