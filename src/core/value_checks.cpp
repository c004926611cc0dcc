// What a person gave for a model input, checked before the computations take it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "grid/fill_frame.h"
#include "model/stability_classes.h"
#include "stability/soil_domain.h"
#include "terrastab/core.h"

namespace terrastab {

namespace {

using stability::SoilProperty;

// Recharge leaves the switch and takes the return below it, which also gives the function a value
// on every path. A ModelInput added without a case here would be checked as Recharge.
SoilProperty propertyOf(ModelInput input) {
  switch (input) {
    case ModelInput::Density: return SoilProperty::Density;
    case ModelInput::FrictionAngle: return SoilProperty::FrictionAngle;
    case ModelInput::SoilDepth: return SoilProperty::SoilDepth;
    case ModelInput::Cohesion: return SoilProperty::Cohesion;
    case ModelInput::Transmissivity: return SoilProperty::Transmissivity;
    case ModelInput::Recharge: break;
  }
  return SoilProperty::Recharge;
}

// An empty string means the value is accepted; checkValue relies on that.
std::string refusalOf(ModelInput input, double value) { return stability::outsideDomain(propertyOf(input), value); }

}  // namespace

// Plausibility is asked about just for values that passed the domain test, so at most one of
// refusal and question is filled.
ValueCheck checkValue(ModelInput input, double value) {
  ValueCheck check;
  check.refusal = refusalOf(input, value);
  if (check.refusal.empty())
    check.question = stability::implausible(propertyOf(input), value);
  return check;
}

// Applies the domain test of checkValue to a whole field. It fills refusal but leaves question
// empty, and a view without data or without cells passes with both empty.
ValueCheck checkValues(ModelInput input, const FieldView& cells) {
  ValueCheck check;
  if (cells.data == nullptr || cells.ncols <= 0 || cells.nrows <= 0) return check;
  // A stride of 0 stands for rows packed without gaps, so 5 columns then give a stride of 5.
  const std::int64_t stride = cells.rowStride == 0 ? cells.ncols : cells.rowStride;
  const stability::CellsOutside outside =
      stability::cellsOutside(cells.data, cells.ncols, cells.nrows, stride, cells.header.nodata,
                              [input](double v) { return refusalOf(input, v); });
  if (outside.count > 0) check.refusal = stability::describeCellsOutside(outside);
  return check;
}

namespace {

// The cells of a view as one contiguous run of rows (copied only when strided).
const double* contiguous(const FieldView& cells, std::vector<double>& copy) {
  // The result points either into the caller's field or into copy, so both must outlive its use.
  // That is why the callers declare copy beside the call.
  if (cells.rowStride == 0 || cells.rowStride == cells.ncols) return cells.data;
  // Each factor is widened before the product: 50000 x 50000 cells is 2500000000, too many for a
  // 32-bit int.
  copy.resize(static_cast<std::size_t>(cells.ncols) * static_cast<std::size_t>(cells.nrows));
  // With 3 columns and a stride of 5, row 2 is read from offset 10 and written to offset 6, which
  // drops the padding.
  for (std::int64_t r = 0; r < cells.nrows; ++r)
    std::copy_n(cells.data + r * cells.rowStride, cells.ncols, copy.data() + r * cells.ncols);
  return copy.data();
}

std::string numberText(double v) {
  char text[40];
  // Fifteen significant digits keep decimal input readable: 0.1 prints as 0.1 and -9999 without a
  // fraction. The longest such text, with sign and exponent, fits well within 40 characters.
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

}  // namespace

std::string cellSizeDoubt(double cellsize) { return stability::implausibleCellSize(cellsize); }

// An empty string means no doubt, and a view without cells gives one too.
std::string logQoverTDoubt(const FieldView& cells) {
  if (cells.data == nullptr || cells.ncols <= 0 || cells.nrows <= 0) return {};
  std::vector<double> copy;
  return model::logQoverTDoubt(contiguous(cells, copy),
                               static_cast<std::size_t>(cells.ncols) * static_cast<std::size_t>(cells.nrows),
                               cells.header.nodata);
}

std::string undeclaredFillDoubt(const FieldView& cells) {
  if (cells.data == nullptr || cells.ncols <= 0 || cells.nrows <= 0) return {};
  std::vector<double> copy;
  const auto frame = fillframe::undeclaredFill(contiguous(cells, copy), cells.ncols, cells.nrows, cells.header.nodata);
  if (!frame) return {};
  // Reads, for example, "12 cells on its edge hold -9999, which is not its nodata value (-1)".
  return std::to_string(frame->cells) + " cells on its edge hold " + numberText(frame->value) +
         ", which is not its nodata value (" + numberText(cells.header.nodata) + ")";
}

}  // namespace terrastab
