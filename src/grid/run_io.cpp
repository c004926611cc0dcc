/*
 * Puts the messages and named steps of a run around a back end's readInput and writeOutput. When
 * hasFiles() is false the back end is called directly, and no step hook or end-of-step progress
 * call happens.
 */
#include "grid/run_io.h"

#include "grid/run_steps.h"
#include "ops/message.h"

namespace runio {

GridStatus RunIO::read(Grid& grid, int field, std::size_t input, const char* announce, const char* errorText,
                       int verbose) {
  // Needs this-> because the parameter hides the method of the same name.
  this->announce(announce, verbose);
  if (!hasFiles()) return readInput(grid, field, input, errorText, verbose);
  return steps::run(steps::kRead, [&] { return readInput(grid, field, input, errorText, verbose); });
}

GridStatus RunIO::write(Grid& grid, int field, const char* name, const char* errorText, int verbose) {
  if (!hasFiles()) return writeOutput(grid, field, name, errorText, verbose);
  return steps::run(steps::kWrite, [&] { return writeOutput(grid, field, name, errorText, verbose); });
}

GridStatus RunIO::writeIfNamed(Grid& grid, int field, const char* name, const char* announce,
                                  const char* errorText, int verbose) {
  // Returns before write(), which takes a null name as a request to list the field.
  if (name == nullptr) return GRID_OK;
  this->announce(announce, verbose);
  return write(grid, field, name, errorText, verbose);
}

void RunIO::announce(const char* text, int verbose) { printMessage(text, verbose); }

std::optional<GridStatus> RunIO::streamNeighbourhood(const char*, const DeriveTexts&, const NeighbourhoodStep&,
                                                        int) {
  // The default declines, which sends the recipe to the whole-grid way.
  return std::nullopt;
}

}  // namespace runio
