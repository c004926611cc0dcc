/*
 * Turns a text or a few numbers into a checked distribution of one model input, and works out the
 * constants needed to sample it. The parser only splits and converts the text; makeDistribution
 * holds the checks of order, spread and domain, so callers with numbers get the same rules. For
 * the kinds with unbounded tails it builds a Sampler just to ask how much mass the domain keeps.
 * The Sampler constructor checks nothing itself and divides by the spread, so it expects a
 * distribution that has passed makeDistribution. Failures come back as a status and a message in
 * ParseResult.
 */
#include "model/distribution.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "grid/number_text.h"

namespace model {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kEulerGamma = 0.57721566490153286061;
constexpr double kPi = 3.14159265358979323846;
// The least probability mass a truncated distribution must keep in its domain.
constexpr double kLeastMass = 1e-6;

// An open end excludes the endpoint itself. An infinite upper end is marked open, so insideDomain
// refuses infinity.
struct Domain {
  double lo, hi;
  bool loOpen, hiOpen;
  const char* text;  // as messages show it
};

Domain domainOf(Parameter p) {
  switch (p) {
    case Parameter::Density: return {0.0, kInf, true, true, "> 0 kg/m3"};
    case Parameter::FrictionAngle: return {0.0, 90.0, true, true, "between 0 and 90 degrees, exclusive"};
    case Parameter::SoilDepth: return {0.0, kInf, true, true, "> 0 m"};
    case Parameter::Cohesion: return {0.0, kInf, false, true, ">= 0 N/m2"};
    case Parameter::Transmissivity: return {0.0, kInf, true, true, "> 0 m2/day"};
    case Parameter::Recharge: break;
  }
  // Recharge leaves the switch to reach this return, which also gives the function a value after
  // the switch.
  return {0.0, kInf, false, true, ">= 0 mm/day"};
}

// Both comparisons are false for a NaN, so a NaN is never inside.
bool insideDomain(double v, const Domain& d) {
  const bool aboveLo = d.loOpen ? v > d.lo : v >= d.lo;
  const bool belowHi = d.hiOpen ? v < d.hi : v <= d.hi;
  return aboveLo && belowHi;
}

// Inside the domain's closure: the endpoints of a range of values.
bool insideClosure(double v, const Domain& d) { return v >= d.lo && v <= d.hi; }

// Text pieces joined (one allocation, and no temporaries for the compiler to doubt).
std::string join(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}

std::string numberText(double v) {
  char buf[numtext::kMaxChars];
  return std::string(buf, numtext::formatG(buf, v, 15));
}

ParseResult failure(Parameter p, std::string what) {
  ParseResult r;
  r.status = ParseStatus::Malformed;
  r.message = join({parameterName(p), ": ", what});
  return r;
}

// One row per text form: its name before the colon, how many numbers follow, and the usage text
// quoted in messages. The parser and makeDistribution both read this table.
struct Form {
  const char* name;
  DistributionKind kind;
  int numbers;
  const char* usage;
};

constexpr Form kForms[] = {
    {"uniform", DistributionKind::Uniform, 2, "uniform:MIN:MAX"},
    {"triangular", DistributionKind::Triangular, 3, "triangular:MIN:MODE:MAX"},
    {"normal", DistributionKind::Normal, 2, "normal:MEAN:SD"},
    {"lognormal", DistributionKind::Lognormal, 2, "lognormal:MEAN:SD"},
    {"gumbel", DistributionKind::Gumbel, 2, "gumbel:LOCATION:SCALE"},
};

// Number and Field have no row and fall back to the first one, so for those kinds the returned
// count and usage must not be used.
const Form& formOf(DistributionKind kind) {
  for (const Form& f : kForms)
    if (f.kind == kind) return f;
  return kForms[0];
}

double upperTail(double z) { return normalUpperTail(z); }

}  // namespace

const char* parameterName(Parameter p) {
  switch (p) {
    case Parameter::Density: return "density";
    case Parameter::FrictionAngle: return "friction angle";
    case Parameter::SoilDepth: return "soil depth";
    case Parameter::Cohesion: return "cohesion";
    case Parameter::Transmissivity: return "transmissivity";
    case Parameter::Recharge: return "recharge";
  }
  return "parameter";
}

Distribution Distribution::number(double v) {
  Distribution d;
  d.a = v;
  return d;
}

Distribution Distribution::field(const double* cells, double nodata) {
  Distribution d;
  d.kind = DistributionKind::Field;
  d.cells = cells;
  d.nodata = nodata;
  return d;
}

// Using erfc of -z rather than 1 minus an upper tail keeps the relative precision of tiny results
// far below the mean.
double normalCdf(double z) { return 0.5 * std::erfc(-z * 0.70710678118654752440); }

// Wichura's algorithm AS 241 (PPND16), about 1e-16 relative accuracy.
double normalQuantile(double p) {
  const double q = p - 0.5;
  // The central region, p from 0.075 to 0.925, uses a rational function in r = 0.425^2 - q^2,
  // which runs from 0 at its edges to 0.180625 at p = 0.5. Multiplying by q gives the sign and an
  // exact 0 at the median.
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q *
           (((((((2.5090809287301226727e+3 * r + 3.3430575583588128105e+4) * r + 6.7265770927008700853e+4) * r +
                4.5921953931549871457e+4) * r + 1.3731693765509461125e+4) * r + 1.9715909503065514427e+3) * r +
             1.3314166789178437745e+2) * r + 3.3871328727963666080e+0) /
           (((((((5.2264952788528545610e+3 * r + 2.8729085735721942674e+4) * r + 3.9307895800092710610e+4) * r +
                2.1213794301586595867e+4) * r + 5.3941960214247511077e+3) * r + 6.8718700749205790830e+2) * r +
             4.2313330701600911252e+1) * r + 1.0);
  }
  // Works on the smaller tail and restores the sign at the end. For p = 0.01, r becomes
  // sqrt(-log(0.01)), about 2.146, and the first rational function is evaluated at 0.546.
  double r = q < 0.0 ? p : 1.0 - p;
  // An empty tail has no finite logarithm: p = 0 gives minus infinity and p = 1 plus infinity. The
  // negated test also catches a NaN, which returns plus infinity.
  if (!(r > 0.0)) return q < 0.0 ? -kInf : kInf;
  r = std::sqrt(-std::log(r));
  double v;
  // The split at 5 lies at a tail mass of exp(-25), about 1.4e-11; beyond it the second set of
  // coefficients applies.
  if (r <= 5.0) {
    r -= 1.6;
    v = (((((((7.74545014278341407640e-4 * r + 2.27238449892691845833e-2) * r + 2.41780725177450611770e-1) * r +
             1.27045825245236838258e+0) * r + 3.64784832476320460504e+0) * r + 5.76949722146069140550e+0) * r +
          4.63033784615654529590e+0) * r + 1.42343711074968357734e+0) /
        (((((((1.05075007164441684324e-9 * r + 5.47593808499534494600e-4) * r + 1.51986665636164571966e-2) * r +
             1.48103976427480074590e-1) * r + 6.89767334985100004550e-1) * r + 1.67638483018380384940e+0) * r +
          2.05319162663775882187e+0) * r + 1.0);
  } else {
    r -= 5.0;
    v = (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r + 1.24266094738807843860e-3) * r +
             2.65321895265761230930e-2) * r + 2.96560571828504891230e-1) * r + 1.78482653991729133580e+0) * r +
          5.46378491116411436990e+0) * r + 6.65790464350110377720e+0) /
        (((((((2.04426310338993978564e-15 * r + 1.42151175831644588870e-7) * r + 1.84631831751005468180e-5) * r +
             7.86869131145613259100e-4) * r + 1.48753612908506148525e-2) * r + 1.36929880922735805310e-1) * r +
          5.99832206555887937690e-1) * r + 1.0);
  }
  return q < 0.0 ? -v : v;
}

ParseResult makeDistribution(DistributionKind kind, double a, double b, double c, Parameter p) {
  const Domain dom = domainOf(p);
  const Form& form = formOf(kind);
  ParseResult r;
  r.distribution.kind = kind;
  r.distribution.a = a;
  r.distribution.b = b;
  r.distribution.c = c;
  // A field's values are per cell and are not looked at here, so it returns before the numeric
  // checks.
  if (kind == DistributionKind::Field) return r;
  const double values[3] = {a, b, c};
  // A plain number uses only a; formOf would give it the count of another form.
  const int count = kind == DistributionKind::Number ? 1 : form.numbers;
  for (int k = 0; k < count; ++k)
    if (!std::isfinite(values[k])) return failure(p, "every number must be finite");
  if (kind == DistributionKind::Gumbel && p != Parameter::Recharge)
    return failure(p, "gumbel:LOCATION:SCALE is a distribution of annual maximum recharge only");

  // Makes a fixed value, held to the strict domain. Ranges without spread come here too, so
  // uniform:0:0 is refused for a friction angle although uniform:0:30 is accepted.
  auto point = [&](double v) -> ParseResult {
    if (!insideDomain(v, dom)) return failure(p, join({numberText(v), " lies outside the domain (", dom.text, ")"}));
    ParseResult n;
    n.distribution = Distribution::number(v);
    return n;
  };
  switch (kind) {
    case DistributionKind::Number: return point(a);
    case DistributionKind::Field: return r;
    case DistributionKind::Uniform:
      if (!(a <= b)) return failure(p, join({form.usage, " needs MIN <= MAX"}));
      if (a == b) return point(a);
      // Endpoints may touch an open end of the domain, so the closure is tested here and not
      // insideDomain.
      if (!insideClosure(a, dom) || !insideClosure(b, dom))
        return failure(p, join({form.usage, " must lie in the domain (", dom.text, ")"}));
      return r;
    case DistributionKind::Triangular:
      // With MIN <= MODE <= MAX established, a == c below means that the three numbers are equal.
      if (!(a <= b && b <= c)) return failure(p, join({form.usage, " needs MIN <= MODE <= MAX"}));
      if (a == c) return point(a);
      if (!insideClosure(a, dom) || !insideClosure(c, dom))
        return failure(p, join({form.usage, " must lie in the domain (", dom.text, ")"}));
      return r;
    case DistributionKind::Normal:
    case DistributionKind::Lognormal:
    case DistributionKind::Gumbel: {
      if (!(b >= 0.0)) return failure(p, join({form.usage, kind == DistributionKind::Gumbel ? " needs SCALE >= 0" : " needs SD >= 0"}));
      if (kind == DistributionKind::Lognormal && !(a > 0.0))
        return failure(p, join({form.usage, " needs MEAN > 0"}));
      // Must come before the Sampler is built, because its constructor divides by b.
      if (b == 0.0) return point(a);
      // The mass the distribution keeps in the domain.
      const Sampler s(r.distribution, p);
      // Refuses distributions whose truncated range would be a vanishing sliver: normal:-10:1 for
      // cohesion keeps only the mass above z = 10, about 8e-24, far under 1e-6. The negated
      // comparison refuses a NaN mass as well.
      const double mass = s.massInDomain();
      if (!(mass >= kLeastMass))
        return failure(p, join({form.usage, " with these numbers puts almost no probability in the domain (", dom.text, ")"}));
      return r;
    }
  }
  return r;
}

// The status tells a caller what to do next: an unreadable text or an unknown name before the
// colon gives NotADistribution, while a known form with bad numbers gives Malformed. A path such
// as C:\grid.tif therefore stops at the name "C" and can still be tried as a file.
ParseResult parseDistribution(std::string_view text, Parameter p) {
  ParseResult r;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    double v = 0.0;
    if (text.empty() || !numtext::parseDouble(text.data(), text.data() + text.size(), v)) {
      r.status = ParseStatus::NotADistribution;
      r.message = join({parameterName(p), ": \"", text, "\" is neither a number nor a distribution"});
      return r;
    }
    if (!std::isfinite(v)) return failure(p, join({"\"", text, "\" is not a finite number"}));
    return makeDistribution(DistributionKind::Number, v, 0.0, 0.0, p);
  }
  const std::string_view name = text.substr(0, colon);
  const Form* form = nullptr;
  for (const Form& f : kForms)
    if (name == f.name) form = &f;
  if (form == nullptr) {
    r.status = ParseStatus::NotADistribution;
    // Gumbel is listed for recharge alone, but its name is matched for any parameter, so elsewhere
    // it gets makeDistribution's more precise refusal.
    r.message = join({parameterName(p), ": \"", name, "\" is not a distribution (uniform, triangular, normal, lognormal",
                      p == Parameter::Recharge ? ", gumbel)" : ")"});
    return r;
  }
  std::vector<std::string_view> parts;
  // Empty pieces are kept: "uniform:1:" splits into "1" and "", passes the count of two, and is
  // then refused as not a number.
  for (std::size_t start = colon + 1;;) {
    const std::size_t next = text.find(':', start);
    parts.push_back(text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
    if (next == std::string_view::npos) break;
    start = next + 1;
  }
  // This check also bounds the loop below: no form has more than three numbers, the size of v.
  if (static_cast<int>(parts.size()) != form->numbers)
    return failure(p, join({"\"", text, "\" has ", std::to_string(parts.size()), parts.size() == 1 ? " number" : " numbers",
                            " where ", form->usage, " has ", std::to_string(form->numbers)}));
  double v[3] = {0.0, 0.0, 0.0};
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (parts[k].empty() || !numtext::parseDouble(parts[k].data(), parts[k].data() + parts[k].size(), v[k]))
      return failure(p, join({"\"", parts[k], "\" in \"", text, "\" is not a number"}));
    if (!std::isfinite(v[k]))
      return failure(p, join({"\"", parts[k], "\" in \"", text, "\" is not a finite number"}));
  }
  return makeDistribution(form->kind, v[0], v[1], v[2], p);
}

// Copies the numbers and precomputes what draw and survival need, so that the inner loops do not
// repeat the truncation.
Sampler::Sampler(const Distribution& d, Parameter p) : kind_(d.kind), a_(d.a), b_(d.b), c_(d.c) {
  const Domain dom = domainOf(p);
  lo_ = dom.lo;
  // Takes the domain's ends in standard units. The two upper-tail masses are stored whichever side
  // is drawn from, since survival and massInDomain use them.
  auto truncate = [&](double zl, double zh) {
    // Drawn from the side of the mean the range lies on, where the tail masses keep their precision.
    tailLo_ = upperTail(zl);
    tailHi_ = upperTail(zh);
    // Above the mean the draw uses upper-tail masses and mirrors the quantile. The width is then
    // negative, so values still rise with u. For zl = 2 and an infinite zh, base is 0.02275 and
    // width -0.02275; u = 0.5 gives the quantile of 0.011375, about -2.28, mirrored to 2.28.
    if (zl > 0.0) {
      sign_ = -1.0;
      base_ = upperTail(zl);
      width_ = upperTail(zh) - upperTail(zl);
    } else {
      sign_ = 1.0;
      base_ = normalCdf(zl);
      width_ = normalCdf(zh) - normalCdf(zl);
    }
  };
  // The band outside which the survival is 0 or 1 whatever the last bits of its
  // argument: a bounded support (or a number), widened by a relative 1e-9, far
  // more than the error of forming q by another order of operations. Values
  // below 1e-200 are never decided "above", so an underflow cannot mislead.
  const double top = kind_ == DistributionKind::Triangular ? c_ : (kind_ == DistributionKind::Uniform ? b_ : a_);
  // Other kinds keep the infinite defaults, so decided() never settles them early. A number 30 is
  // decided outside roughly 29.99999997 to 30.00000003.
  if (kind_ == DistributionKind::Number || kind_ == DistributionKind::Uniform || kind_ == DistributionKind::Triangular) {
    certainBelow_ = a_ * (1.0 - 1e-9);
    certainAbove_ = std::max(top, 1e-200) * (1.0 + 1e-9);
  }
  switch (kind_) {
    case DistributionKind::Normal:
      mu_ = a_;
      sigma_ = b_;
      truncate((dom.lo - a_) / b_, (dom.hi - a_) / b_);
      break;
    case DistributionKind::Lognormal: {
      // Converts the mean and SD of the variable into those of its logarithm. MEAN 10 and SD 5
      // give a ratio of 0.5, a variance of log(1.25) = 0.2231, sigma 0.472 and mu 2.303 - 0.112 =
      // 2.191.
      const double ratio = b_ / a_;
      const double var = std::log1p(ratio * ratio);
      sigma_ = std::sqrt(var);
      mu_ = std::log(a_) - 0.5 * var;
      // A lower end of 0 is minus infinity on the log scale and is set directly; an infinite upper
      // end passes through the logarithm unchanged.
      truncate(dom.lo > 0.0 ? (std::log(dom.lo) - mu_) / sigma_ : -kInf, (std::log(dom.hi) - mu_) / sigma_);
      break;
    }
    case DistributionKind::Gumbel:
      // Truncated to [0, inf): the distribution function at 0 and the mass above it.
      base_ = std::exp(-std::exp(a_ / b_));
      // Equals 1 - base_, but expm1 keeps its precision when base_ is close to 1 and plain
      // subtraction would lose the digits.
      width_ = -std::expm1(-std::exp(a_ / b_));
      break;
    // The remaining kinds need no truncation: makeDistribution has already confined a number or a
    // bounded range to the domain.
    default: break;
  }
}

double Sampler::massInDomain() const {
  switch (kind_) {
    case DistributionKind::Normal:
    // The difference of upper tails is the mass between the domain's ends on either side of the
    // mean, unlike width_, whose sign depends on the side.
    case DistributionKind::Lognormal: return tailLo_ - tailHi_;
    case DistributionKind::Gumbel: return width_;
    default: return 1.0;
  }
}

double Sampler::mean() const {
  switch (kind_) {
    case DistributionKind::Uniform: return 0.5 * (a_ + b_);
    case DistributionKind::Triangular: return (a_ + b_ + c_) / 3.0;
    case DistributionKind::Gumbel: return a_ + kEulerGamma * b_;
    // For a lognormal a_ is already the mean of the variable itself; mu_ belongs to its logarithm.
    default: return a_;
  }
}

double Sampler::sd() const {
  switch (kind_) {
    case DistributionKind::Uniform: return (b_ - a_) / std::sqrt(12.0);
    case DistributionKind::Triangular:
      // The standard formula for a triangular variance: 0, 1 and 2 give (5 - 2) / 18 = 1/6, an SD
      // of about 0.408.
      return std::sqrt((a_ * a_ + b_ * b_ + c_ * c_ - a_ * b_ - a_ * c_ - b_ * c_) / 18.0);
    case DistributionKind::Normal:
    case DistributionKind::Lognormal: return b_;
    case DistributionKind::Gumbel: return kPi * b_ / std::sqrt(6.0);
    // A number has no spread, so it adds nothing to a first-order variance.
    default: return 0.0;
  }
}

}  // namespace model
