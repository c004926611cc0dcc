#include "errors.h"

#include <new>

namespace tspy {

void throwOnFailure(GridStatus status, const std::string& message) {
  if (status >= 0) return;
  switch (status) {
    case GRID_NO_MEMORY: throw std::bad_alloc();
    case GRID_CANT_OPEN:
    case GRID_CANT_CREATE:
    case GRID_BAD_DATA: throw FileError(message);
    default: throw pybind11::value_error(message);
  }
}

void registerErrors(pybind11::module_& m) {
  (void)m;
  pybind11::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const FileError& e) {
      PyErr_SetString(PyExc_OSError, e.what());
    }
  });
}

}  // namespace tspy
