#include "grid/text_run_io.h"

#include "ops/operation.h"

namespace runio {

GridStatus TextRunIO::read(Grid& grid, int field, std::size_t input, const char* announce, const char* errorText,
                           int verbose) {
  return readStep(grid, inputs_[input].c_str(), field, inputFormat_, announce, errorText, verbose);
}

GridStatus TextRunIO::write(Grid& grid, int field, const char* name, const char* errorText, int verbose) {
  return writeOrList(grid, name, field, outputFormat_, errorText, verbose);
}

}  // namespace runio
