// The grid utilities on fields in memory: cell-by-cell arithmetic (where the
// exported path ends the process on grids of unequal size, this returns a status)
// and the random class field.
#include <algorithm>

#include "core/run_fields.h"
#include "grid/grid.h"
#include "ops/message.h"

namespace terrastab {

namespace {

// Builds the step that both combine overloads hand to the run helpers, so the two share one cell
// loop. The lambda captures op and verbose by value and stays usable after this function has
// returned.
auto combineStep(Arithmetic op, int verbose) {
  return [=](Grid& g, int out) {
    static constexpr const char* kMessages[] = {"Adding grids ...\n", "Subtracting grids ...\n",
                                                "Multiplying grids ...\n", "Dividing grids ...\n"};
    // The enumerator's value is the index, so Arithmetic must number Add, Subtract, Multiply and
    // Divide 0 to 3, in the order of the messages.
    printMessage(kMessages[static_cast<int>(op)], verbose);
    const double nd = g.nodata;
    const double* a = g.data(0);
    const double* b = g.data(1);
    double* r = g.data(out);
    const std::size_t n = g.cellCount();
    for (std::size_t k = 0; k < n; ++k) {
      // One nodata value serves both inputs, and a cell invalid in either becomes nodata. With
      // nodata -9999, 5 + -9999 is stored as -9999, not -9994.
      if (!validValue(a[k], nd) || !validValue(b[k], nd)) {
        r[k] = nd;
        continue;
      }
      switch (op) {
        case Arithmetic::Add: r[k] = a[k] + b[k]; break;
        case Arithmetic::Subtract: r[k] = a[k] - b[k]; break;
        case Arithmetic::Multiply: r[k] = a[k] * b[k]; break;
        case Arithmetic::Divide: r[k] = a[k] / b[k]; break;
      }
    }
    return Status::Ok;
  };
}

}  // namespace

Status combine(const FieldView& first, const FieldView& second, const FieldBuffer& out, Arithmetic op,
               const RunContext& ctx) {
  return detail::runInto({first, second}, out, true, ctx, combineStep(op, ctx.verbose));
}
FieldResult combine(const FieldView& first, const FieldView& second, Arithmetic op, const RunContext& ctx) {
  return detail::runOwned({first, second}, ctx, combineStep(op, ctx.verbose));
}

FieldResult randomClasses(const FieldView& input, int count, int classes, std::optional<std::int32_t> stamp,
                          const RunContext& ctx) {
  const int verbose = ctx.verbose;
  // Refused before any grid is set up; the result carries just the status.
  if (classes < 1) {
    FieldResult r;
    r.status = Status::BadArgument;
    return r;
  }
  return detail::runOwned({input}, ctx, [&](Grid& g, int out) {
    if (stamp) g.setTimeStamp(*stamp);
    // As do_Rangrid: three stamps would leave the generator where it never moves.
    const int32_t word = g.timeStamp() ^ 123459876;
    // Must follow the optional stamp above, since the stamp finally in the grid is what counts. A
    // stamp of 123459876 gives word 0; raised to 123459877 it gives word 1.
    if (word == 0 || word == 2147483647 || word == -2147483647) g.setTimeStamp(g.timeStamp() + 1);
    printMessage("Initializing output grid ...\n", verbose);
    g.fill(g.nodata, out);
    printMessage("Randomizing output grid ...\n", verbose);
    // The request is capped at the valid cells of the input: count 500 on a grid with 120 valid
    // cells asks for 120.
    g.ranFillMasked(std::min<int>(count, g.countValid(0)), classes, 1, 0, out);
    return Status::Ok;
  });
}

}  // namespace terrastab
