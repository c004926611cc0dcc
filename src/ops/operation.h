#pragma once
// The frame every exported operation shares: a guard that turns anything thrown
// inside into a status, so no exception crosses the C boundary.
#include <new>

#include "grid/status.h"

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
