// libFuzzer target: every operation on an arbitrary small ArcInfo grid; any broken
// property of operations_check.h aborts, so libFuzzer keeps the input as a finding.
#include <cstdio>
#include <cstdlib>

#include "operations_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static readcheck::Workspace workspace;
  const std::string problem = opcheck::checkOperations(workspace, data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "operations_fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
