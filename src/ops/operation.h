#pragma once
// The frame every exported operation shares.
#include <new>
#include <stdexcept>
#include <system_error>

#include "grid/grid.h"
#include "grid/status.h"
#include "ops/message.h"

// Runs an operation's body and turns anything thrown inside into a status, so no
// exception crosses the C boundary. The status says what happened as nearly as the
// table allows: memory or another resource of the system that could not be had
// (an allocation, a container beyond its size, a thread) is GRID_NO_MEMORY; a
// precondition of the library's own code that an argument broke is
// GRID_BAD_ARGUMENT; what remains (a fault found in the data while computing, or
// anything unknown) is GRID_BAD_DATA.
template <typename Body>
GridStatus runOperation(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return GRID_NO_MEMORY;
  } catch (const std::length_error&) {
    return GRID_NO_MEMORY;
  } catch (const std::system_error&) {
    return GRID_NO_MEMORY;
  } catch (const std::logic_error&) {
    return GRID_BAD_ARGUMENT;
  } catch (...) {
    return GRID_BAD_DATA;
  }
}

// Announces and reads `name` into `field` (field 0 gives the Grid its header and
// size); prints `errorText` through printMessage when the read fails.
inline GridStatus readStep(Grid& grid, const char* name, int field, int format, const char* announce,
                           const char* errorText, int verbose) {
  printMessage(announce, verbose);
  const GridStatus s = grid.readGrid(name, field, format);
  if (s != GRID_OK) printMessage(errorText, verbose);
  return s;
}

// Adds `count` uninitialised fields; "Insufficient memory!" when one cannot be had.
inline GridStatus addFieldsStep(Grid& grid, int count, int verbose) {
  for (int k = 0; k < count; ++k) {
    const GridStatus s = grid.addField(-1);
    if (s != GRID_OK) {
      printMessage("Insufficient memory!\n", verbose);
      return s;
    }
  }
  return GRID_OK;
}

// Writes `field` to the file `name` or, when name is null, lists it on standard
// output; prints `errorText` through printMessage when that fails and returns the
// status. A z range of 0, 0 lets a Surfer writer find the range itself.
inline GridStatus writeOrList(Grid& grid, const char* name, int field, int format, const char* errorText,
                              int verbose, double zmin = 0.0, double zmax = 0.0) {
  const GridStatus s = name != nullptr ? grid.writeGrid(name, field, format, zmin, zmax)
                                       : grid.list(field, format, zmin, zmax);
  if (s != GRID_OK) printMessage(errorText, verbose);
  return s;
}

// An intermediate output: written only when it has a name, after `announce`.
inline GridStatus writeIfNamed(Grid& grid, const char* name, int field, int format, const char* announce,
                               const char* errorText, int verbose) {
  if (name == nullptr) return GRID_OK;
  printMessage(announce, verbose);
  return writeOrList(grid, name, field, format, errorText, verbose);
}
