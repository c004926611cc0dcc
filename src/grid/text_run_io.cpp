/*
 * Both methods forward to the step functions shared by the runs, passing the format fixed at
 * construction, so inputs and outputs may differ in format.
 */
#include "grid/text_run_io.h"

#include "ops/operation.h"

namespace runio {

GridStatus TextRunIO::readInput(Grid& grid, int field, std::size_t input, const char* errorText, int verbose) {
  return readStep(grid, inputs_[input].c_str(), field, inputFormat_, nullptr, errorText, verbose);
}

GridStatus TextRunIO::writeOutput(Grid& grid, int field, const char* name, const char* errorText, int verbose) {
  return writeOrList(grid, name, field, outputFormat_, errorText, verbose);
}

}  // namespace runio
