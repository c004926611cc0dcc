// The critical-rainfall models on fields in memory: the model step of do_QoverT
// and do_Tarvex (and of the pipelines) on a slope and an area field.
#include "core/run_fields.h"
#include "grid/grid.h"
#include "stability/qovert.h"

namespace terrastab {

namespace {

// Returns the computation that runInto() and runOwned() call with their grid. Fields 0 and 1 are
// slope and area because the callers list them in that order. Soil is captured by value, so the
// closure does not depend on the caller's object.
auto cohesionless(Soil soil, int encoding, int verbose) {
  return [=](Grid& g, int out) {
    computeQoverT(g, 0, 1, out, encoding, soil.density, soil.frictionAngle, verbose);
    return Status::Ok;
  };
}

// Same field order as above, with soil depth and cohesion used as well. Both closures report Ok
// unconditionally, so a failed status can only come from setting up the fields or from the guard
// around the call.
auto cohesive(Soil soil, int encoding, int verbose) {
  return [=](Grid& g, int out) {
    computeQoverTCohesive(g, 0, 1, out, encoding, soil.density, soil.frictionAngle, soil.soilDepth, soil.cohesion,
                          verbose);
    return Status::Ok;
  };
}

}  // namespace

Status qOverT(const FieldView& slope, const FieldView& area, const FieldBuffer& out, const Soil& soil, int encoding,
              const RunContext& ctx) {
  // `true` lets a buffer without row gaps receive the cells directly; one with gaps is filled by
  // deliver() afterwards.
  return detail::runInto({slope, area}, out, true, ctx, cohesionless(soil, encoding, ctx.verbose));
}
FieldResult qOverT(const FieldView& slope, const FieldView& area, const Soil& soil, int encoding,
                   const RunContext& ctx) {
  return detail::runOwned({slope, area}, ctx, cohesionless(soil, encoding, ctx.verbose));
}

Status qOverTCohesive(const FieldView& slope, const FieldView& area, const FieldBuffer& out, const Soil& soil,
                      int encoding, const RunContext& ctx) {
  return detail::runInto({slope, area}, out, true, ctx, cohesive(soil, encoding, ctx.verbose));
}
FieldResult qOverTCohesive(const FieldView& slope, const FieldView& area, const Soil& soil, int encoding,
                           const RunContext& ctx) {
  return detail::runOwned({slope, area}, ctx, cohesive(soil, encoding, ctx.verbose));
}

}  // namespace terrastab
