/*
 * Turns a failing core status into a C++ exception for pybind11 to carry into Python, and
 * registers the translator that makes FileError an OSError.
 */
#include "errors.h"

#include <new>

namespace tspy {

void throwOnFailure(terrastab::Status status, const std::string& message) {
  switch (status) {
    case terrastab::Status::Ok: return;
    case terrastab::Status::NoMemory: throw std::bad_alloc();
    case terrastab::Status::CantOpen:
    case terrastab::Status::CantCreate:
    case terrastab::Status::BadData: throw FileError(message);
    default: throw pybind11::value_error(message.empty() ? terrastab::statusText(status) : message);
  }
}

void registerErrors(pybind11::module_& m) {
  (void)m;
  pybind11::register_exception_translator([](std::exception_ptr p) {
    try {
      // Any other exception escapes the rethrow, which hands it on to pybind11's next translator.
      if (p) std::rethrow_exception(p);
    } catch (const FileError& e) {
      PyErr_SetString(PyExc_OSError, e.what());
    }
  });
}

}  // namespace tspy
