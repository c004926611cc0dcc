#pragma once
// The two shapes of a call: results into the caller's buffer, or into a new Field.
// `compute(grid, out)` works on a Grid whose fields 0.. are the inputs (in the
// order given) and whose field `out` receives the result; it returns a Status.
#include <initializer_list>

#include "core/call_scope.h"
#include "core/field_grid.h"

namespace terrastab::detail {

// Into the caller's buffer: in place when `inPlace` (a computation that writes
// every cell once and cannot be stopped half way), else written only on success.
template <class Compute>
Status runInto(std::initializer_list<FieldView> inputs, const FieldBuffer& out, bool inPlace, const RunContext& ctx,
               Compute compute) {
  return guardedStatus(ctx, [&]() -> Status {
    auto in = inputs.begin();
    FieldGrid fg(*in);
    if (fg.status() != Status::Ok) return fg.status();
    for (++in; in != inputs.end(); ++in)
      if (const Status s = fg.addInput(*in); s != Status::Ok) return s;
    const int field = fg.grid().nfields();
    if (const Status s = fg.addOutput(out, inPlace); s != Status::Ok) return s;
    const Status s = compute(fg.grid(), field);
    if (s == Status::Ok) fg.deliver();
    return s;
  });
}

// Into a new Field with the first input's size and header; an empty Field on failure.
template <class Compute>
FieldResult runOwned(std::initializer_list<FieldView> inputs, const RunContext& ctx, Compute compute) {
  return guardedResult(ctx, [&]() -> FieldResult {
    FieldResult r;
    auto in = inputs.begin();
    FieldGrid fg(*in);
    if ((r.status = fg.status()) != Status::Ok) return r;
    for (++in; in != inputs.end(); ++in)
      if ((r.status = fg.addInput(*in)) != Status::Ok) return r;
    const int field = fg.grid().nfields();
    if ((r.status = fg.addOwnedOutput(r.field)) != Status::Ok) return r;
    r.status = compute(fg.grid(), field);
    if (r.status != Status::Ok) r.field = Field();
    return r;
  });
}

}  // namespace terrastab::detail
