#pragma once
// The frame every exported operation shares.
#include <new>

#include "grid/grid.h"
#include "grid/status.h"
#include "ops/message.h"

// Runs an operation's body and turns anything thrown inside into a status, so no
// exception crosses the C boundary.
template <typename Body>
GridStatus runOperation(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return GRID_NO_MEMORY;
  } catch (...) {
    return GRID_BAD_DATA;
  }
}

// Writes `field` to the file `name` or, when name is null, lists it on standard
// output, both with the z range found by the writer; prints `errorText` through
// printMessage when that fails and returns the status.
inline GridStatus writeOrList(Grid& grid, const char* name, int field, int format, const char* errorText,
                              int verbose) {
  const GridStatus s = name != nullptr ? grid.writeGrid(name, field, format, 0.0, 0.0)
                                       : grid.list(field, format, 0.0, 0.0);
  if (s != GRID_OK) printMessage(errorText, verbose);
  return s;
}
