#include "grid/run_io.h"

#include "ops/message.h"

namespace runio {

GridStatus RunIO::writeIfNamed(Grid& grid, int field, const char* name, const char* announce,
                                  const char* errorText, int verbose) {
  if (name == nullptr) return GRID_OK;
  this->announce(announce, verbose);
  return write(grid, field, name, errorText, verbose);
}

void RunIO::announce(const char* text, int verbose) { printMessage(text, verbose); }

std::optional<GridStatus> RunIO::streamNeighbourhood(const char*, const DeriveTexts&, const NeighbourhoodStep&,
                                                        int) {
  return std::nullopt;
}

}  // namespace runio
