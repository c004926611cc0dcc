// The stability classes and the validation against an inventory on fields in
// memory: the model's own table and counts (model/stability_classes.h,
// model/validation.h) over the caller's cells, read where they lie.
#include "terrastab/assessment.h"

#include <cstddef>

#include "core/call_scope.h"
#include "core/field_grid.h"
#include "grid/grid.h"
#include "model/stability_classes.h"
#include "model/validation.h"

namespace terrastab {

namespace {

// The cells of `view` as one contiguous block (borrowed when they are already).
struct Cells {
  // Every user checks status() first and returns on failure, so data() and count() are read only
  // from a grid that was set up.
  explicit Cells(const FieldView& view) : grid(view) {}
  Status status() const { return grid.status(); }
  const double* data() { return grid.grid().data(0); }
  std::size_t count() { return grid.grid().cellCount(); }
  detail::FieldGrid grid;
};

}  // namespace

const std::array<StabilityClass, kStabilityClassCount>& stabilityClasses() {
  // Built once, on the first call, under the language's guarantee for local statics, so threads
  // may race here and the returned reference stays valid until the program ends.
  static const std::array<StabilityClass, kStabilityClassCount> table = [] {
    std::array<StabilityClass, kStabilityClassCount> t;
    for (int c = 0; c < kStabilityClassCount; ++c) {
      // The model's table must hold at least kStabilityClassCount entries, in the order the caller
      // will see them.
      const model::StabilityClassInfo& info = model::stabilityClassTable()[static_cast<std::size_t>(c)];
      t[static_cast<std::size_t>(c)] = {info.name, info.range, info.colour.r, info.colour.g, info.colour.b};
    }
    return t;
  }();
  return table;
}

Status classCodes(const FieldView& qovert, std::uint8_t* out, const RunContext& ctx) {
  // Tested before the guard, so a null output gives BadArgument whatever the context holds.
  if (out == nullptr) return Status::BadArgument;
  return detail::guardedStatus(ctx, [&] {
    Cells cells(qovert);
    if (cells.status() != Status::Ok) return cells.status();
    const double* v = cells.data();
    const double nodata = qovert.header.nodata;
    const std::size_t n = cells.count();
    // Code k belongs to cell k of the contiguous block, so the caller's buffer needs one byte for
    // each cell; it stays untouched when the view is refused above.
    for (std::size_t k = 0; k < n; ++k) out[k] = model::classCode(v[k], nodata);
    return Status::Ok;
  });
}

ClassCounts classSummary(const FieldView& qovert, const RunContext& ctx) {
  return detail::guardedResult(ctx, [&]() -> ClassCounts {
    ClassCounts r;
    Cells cells(qovert);
    // The status is stored and tested in one step: a refused view returns its status with the
    // counts still at their defaults. An exception later drops r altogether, and guardedResult
    // hands back a fresh result with only the status set.
    if ((r.status = cells.status()) != Status::Ok) return r;
    const model::ClassSummary s = model::summariseClasses(cells.grid.grid(), 0);
    r.cells = s.cells;
    r.validCells = s.validCells;
    r.cellArea = s.cellArea;
    return r;
  });
}

InventoryScore validate(const FieldView& qovert, const std::uint8_t* landslide, double curveStep,
                        const RunContext& ctx) {
  return detail::guardedResult(ctx, [&]() -> InventoryScore {
    InventoryScore r;
    // Written as a negated comparison so that a NaN step is refused along with negative ones; a
    // step of 0 passes.
    if (landslide == nullptr || !(curveStep >= 0.0)) {
      r.status = Status::BadArgument;
      return r;
    }
    Cells cells(qovert);
    if ((r.status = cells.status()) != Status::Ok) return r;
    const model::Validation v =
        model::validate(cells.data(), qovert.header.nodata, landslide, cells.count(), curveStep);
    // A non-null reason ends the call before any figure is copied, so the caller gets the status
    // and the reason but no counts, classes or curve.
    if (const char* why = model::undefinedAucReason(v)) {
      r.status = Status::BadArgument;
      r.reason = std::string("the AUC cannot be defined: ") + why;
      return r;
    }
    r.auc = v.auc;
    r.validCells = v.validCells;
    r.landslideCells = v.landslideCells;
    r.inventoryOnNodata = v.inventoryOnNodata;
    // The bound is the result's own class array, so the model's array must be at least as long.
    for (std::size_t c = 0; c < r.classes.size(); ++c)
      r.classes[c] = {v.classes[c].cells, v.classes[c].landslideCells};
    r.curve.reserve(v.curve.size());
    for (const model::CurvePoint& p : v.curve)
      r.curve.push_back(
          {p.threshold, p.cells, p.landslideCells, p.falsePositiveRate, p.truePositiveRate, p.areaShare});
    return r;
  });
}

}  // namespace terrastab
