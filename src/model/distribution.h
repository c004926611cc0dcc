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
#include <cstdint>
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
double normalQuantile(double p);

// A checked, non-field distribution, ready to be sampled: the truncation to the
// domain worked out once.
class Sampler {
 public:
  Sampler() = default;
  Sampler(const Distribution& d, Parameter p);

  // The value at u in (0, 1) by inverse-CDF sampling on the truncated range.
  double draw(double u) const;
  // P(X >= x) under the truncated distribution; for a number v: 1 when v >= x,
  // else 0. +inf gives 0, and anything at or below the domain's lower end 1.
  double survival(double x) const;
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
};

}  // namespace model
