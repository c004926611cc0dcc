// What a person gave for a model input, checked before the computations take it.
#include <cmath>
#include <cstdio>
#include <string>

#include "stability/soil_domain.h"
#include "terrastab/core.h"

namespace terrastab {

namespace {

using stability::SoilProperty;

SoilProperty propertyOf(ModelInput input) {
  switch (input) {
    case ModelInput::Density: return SoilProperty::Density;
    case ModelInput::FrictionAngle: return SoilProperty::FrictionAngle;
    case ModelInput::SoilDepth: return SoilProperty::SoilDepth;
    case ModelInput::Cohesion: return SoilProperty::Cohesion;
    case ModelInput::Transmissivity:
    case ModelInput::Recharge: break;
  }
  return SoilProperty::Transmissivity;
}

std::string rechargeRefusal(double value) {
  return std::isfinite(value) && value >= 0.0 ? std::string() : "the recharge must be a number of at least 0 mm/day";
}

std::string refusalOf(ModelInput input, double value) {
  return input == ModelInput::Recharge ? rechargeRefusal(value) : stability::outsideDomain(propertyOf(input), value);
}

}  // namespace

ValueCheck checkValue(ModelInput input, double value) {
  ValueCheck check;
  check.refusal = refusalOf(input, value);
  if (check.refusal.empty() && input != ModelInput::Recharge)
    check.question = stability::implausible(propertyOf(input), value);
  return check;
}

ValueCheck checkValues(ModelInput input, const FieldView& cells) {
  ValueCheck check;
  if (cells.data == nullptr || cells.ncols <= 0 || cells.nrows <= 0) return check;
  const std::int64_t stride = cells.rowStride == 0 ? cells.ncols : cells.rowStride;
  std::int64_t count = 0, firstRow = 0, firstCol = 0;
  double first = 0.0;
  std::string rule;
  for (std::int64_t r = 0; r < cells.nrows; ++r)
    for (std::int64_t c = 0; c < cells.ncols; ++c) {
      const double v = cells.data[r * stride + c];
      if (v == cells.header.nodata || std::isnan(v)) continue;  // missing, as the computations take them
      std::string why = refusalOf(input, v);
      if (why.empty()) continue;
      if (count++ == 0) {
        firstRow = r;
        firstCol = c;
        first = v;
        rule = std::move(why);
      }
    }
  if (count > 0) {
    char value[40];
    std::snprintf(value, sizeof value, "%.17g", first);
    check.refusal = std::to_string(count) + (count == 1 ? " cell lies" : " cells lie") +
                    " outside the domain (" + rule + "), the first at row " + std::to_string(firstRow) +
                    ", column " + std::to_string(firstCol) + ": " + value;
  }
  return check;
}

}  // namespace terrastab
