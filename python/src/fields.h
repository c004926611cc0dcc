#pragma once
// The results and failures of the in-memory interface (terrastab/core.h) in
// Python: a Field the interface computed becomes a numpy array that owns it (no
// copy), a failing status an exception. Inputs are read where they lie (viewOf).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "call_scope.h"
#include "grid_arrays.h"
#include "terrastab/core.h"

namespace tspy {

// A numpy array that takes over the cells of `field` (no copy).
py::array_t<double> arrayOf(terrastab::Field&& field);

// The exception of a failing status of the interface, with the call's last message:
// MemoryError, the stop's exception (KeyboardInterrupt or the progress callable's),
// ValueError for everything else.
void throwOnStatus(terrastab::Status status, CallScope& scope);

// The same for a fill of `dem` by `method` with `options`. At report level 0 the
// interface refuses a fill by its status alone; the words of the refusal are then
// asked for (terrastab::fillRefusal).
void throwOnFillStatus(terrastab::Status status, CallScope& scope, int verbose, const terrastab::FieldView& dem,
                       terrastab::FillMethod method, const terrastab::FillOptions& options);

// A number as the 32-bit float that the exported C operations take.
inline double asSingle(double v) { return static_cast<double>(static_cast<float>(v)); }

// The same for the argument `name`, refused with ValueError when a finite non-zero
// value has no 32-bit float: "increment 1e-300 underflows single precision (this
// operation takes it as a 32-bit float: magnitudes from 1.4e-45 to 3.4028235e+38)".
// Zero, infinities and NaN pass through unchanged, for the operation's own checks.
double asSingle(double v, const char* name);

}  // namespace tspy
