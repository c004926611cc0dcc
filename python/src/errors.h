#pragma once
// The core's statuses as Python exceptions: MemoryError for memory, OSError for
// files that cannot be opened, read or written, ValueError for arguments and grids
// an operation refuses. The message is the operation's own where it has one.
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

#include "terrastab/core.h"

namespace tspy {

// Raised as OSError.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws the exception of a failing status with `message`; returns for Status::Ok.
void throwOnFailure(terrastab::Status status, const std::string& message);

// Registers the translation of FileError to OSError.
void registerErrors(pybind11::module_& m);

}  // namespace tspy
