/*
 * Hands fields computed by the core to numpy and turns failing statuses into Python exceptions.
 * The throwing functions take the CallScope of the failed call, because it holds the last message
 * and any stored stop exception; call them after its run has returned, with the GIL held.
 */
#include "fields.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>


namespace tspy {

py::array_t<double> arrayOf(terrastab::Field&& field) {
  auto owned = std::make_unique<terrastab::Field>(std::move(field));
  double* cells = owned->data();
  const std::array<py::ssize_t, 2> shape{static_cast<py::ssize_t>(owned->nrows()),
                                         static_cast<py::ssize_t>(owned->ncols())};
  py::capsule keeper(owned.get(), [](void* p) { delete static_cast<terrastab::Field*>(p); });
  // Released only after the capsule exists: had its construction thrown, the unique_ptr would
  // still free the field.
  owned.release();  // the capsule owns it now
  return py::array_t<double>(shape, cells, keeper);
}

void throwOnStatus(terrastab::Status status, CallScope& scope) {
  switch (status) {
    case terrastab::Status::Ok: return;
    case terrastab::Status::NoMemory: throw std::bad_alloc();
    // raiseStop never returns, so this case cannot fall into the default.
    case terrastab::Status::Stopped: scope.raiseStop();
    default:
      throw py::value_error(scope.lastMessage().empty() ? terrastab::statusText(status) : scope.lastMessage());
  }
}

void throwOnFillStatus(terrastab::Status status, CallScope& scope, int verbose, const terrastab::FieldView& dem,
                       terrastab::FillMethod method, const terrastab::FillOptions& options) {
  // Quiet calls say nothing, so the refusal's words are asked for.
  if (status == terrastab::Status::BadArgument && verbose == 0) {
    std::string why;
    // Going through the scope again keeps the GIL released while the core looks for the reason.
    scope.run([&] { why = terrastab::fillRefusal(dem, method, options); });
    if (!why.empty()) throw py::value_error(why);
  }
  throwOnStatus(status, scope);
}

double asSingle(double v, const char* name) {
  const double single = asSingle(v);
  if (!std::isfinite(v) || v == 0.0 || (single != 0.0 && std::isfinite(single))) return single;
  // No Python object here: the check may run with the interpreter's lock released.
  char text[40];
  // Finds the shortest text that reads back as the same double: 1e-300 stops at one digit, and 17
  // are enough for any double.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  throw py::value_error(std::string(name) + " " + text +
                        (single == 0.0 ? " underflows" : " overflows") +
                        " single precision (this operation takes it as a 32-bit float: magnitudes from 1.4e-45 to "
                        "3.4028235e+38)");
}

}  // namespace tspy
