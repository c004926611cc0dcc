// libFuzzer target: readGrid, then writeGrid and readGrid again, on arbitrary
// bytes in one grid format (TERRASTAB_FUZZ_FORMAT). Any broken property of
// read_grid_check.h aborts, so libFuzzer keeps the input as a finding.
#include <cstdio>
#include <cstdlib>

#include "read_grid_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static readcheck::Workspace workspace;
  const std::string problem = readcheck::check(workspace, data, size, TERRASTAB_FUZZ_FORMAT);
  if (!problem.empty()) {
    std::fprintf(stderr, "read_grid_fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
