/*
 * Allocates the cells of an in-memory grid without throwing, and turns status codes into fixed
 * texts. A Field whose cells could not be had stays empty, and that is how callers such as
 * FieldGrid::addOwnedOutput() notice the failure.
 */
#include <new>

#include "terrastab/core.h"

namespace terrastab {

Field::Field(std::int64_t ncols, std::int64_t nrows, const Header& header) : header_(header) {
  if (ncols < 1 || nrows < 1) return;
  const auto cells = static_cast<unsigned long long>(ncols) * static_cast<unsigned long long>(nrows);
  // Dividing the limit avoids forming the byte count, which could overflow.
  if (cells > PTRDIFF_MAX / sizeof(double)) return;
  cells_.reset(new (std::nothrow) double[cells]);
  if (cells_ == nullptr) return;
  // The size is set last, so it never describes cells that were not allocated.
  ncols_ = ncols;
  nrows_ = nrows;
}

const char* statusText(Status status) {
  switch (status) {
    case Status::Ok: return "ok";
    case Status::NotFound: return "not found";
    case Status::BadFormat: return "bad format";
    case Status::HeaderMismatch: return "headers differ";
    case Status::BadArgument: return "bad argument";
    case Status::NoMemory: return "not enough memory";
    case Status::NoField: return "no such field";
    case Status::BadData: return "bad data";
    case Status::CantCreate: return "cannot create the file";
    case Status::CantOpen: return "cannot open the file";
    case Status::Stopped: return "stopped";
    case Status::UnequalGrids: return "grids of unequal size";
    case Status::Failed: return "internal failure";
  }
  return "unknown status";
}

}  // namespace terrastab
