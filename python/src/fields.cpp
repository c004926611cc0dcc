#include "fields.h"

#include <array>
#include <memory>
#include <new>
#include <string>

#include "core/field_grid.h"
#include "terrain/sinks.h"

namespace tspy {

py::array_t<double> arrayOf(terrastab::Field&& field) {
  auto owned = std::make_unique<terrastab::Field>(std::move(field));
  double* cells = owned->data();
  const std::array<py::ssize_t, 2> shape{static_cast<py::ssize_t>(owned->nrows()),
                                         static_cast<py::ssize_t>(owned->ncols())};
  py::capsule keeper(owned.get(), [](void* p) { delete static_cast<terrastab::Field*>(p); });
  owned.release();  // the capsule owns it now
  return py::array_t<double>(shape, cells, keeper);
}

void throwOnStatus(terrastab::Status status, CallScope& scope) {
  switch (status) {
    case terrastab::Status::Ok: return;
    case terrastab::Status::NoMemory: throw std::bad_alloc();
    case terrastab::Status::Stopped: scope.raiseStop();
    default:
      throw py::value_error(scope.lastMessage().empty() ? terrastab::statusText(status) : scope.lastMessage());
  }
}

void throwOnFillStatus(terrastab::Status status, CallScope& scope, int verbose, const terrastab::FieldView& dem,
                       terrastab::FillMethod method, const terrastab::FillOptions& options) {
  if (status == terrastab::Status::BadArgument && verbose == 0) {
    const SinkMethod sinks = method == terrastab::FillMethod::Raise2 ? SinkMethod::Second : SinkMethod::First;
    // The flood takes the next double up where the increment is absorbed: no grid refusal.
    const bool gridChecks = method != terrastab::FillMethod::PriorityFlood;
    scope.run([&] {
      if (refuseEndlessFillArguments(sinks, options.increment, options.maxPasses, 1) != GRID_OK || !gridChecks)
        return;
      terrastab::detail::FieldGrid borrowed(dem);
      if (borrowed.status() == terrastab::Status::Ok)
        refuseEndlessFillGrid(sinks, borrowed.grid(), 0, options.increment, 1);
    });
  }
  throwOnStatus(status, scope);
}

}  // namespace tspy
