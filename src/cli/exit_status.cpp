#include "cli/exit_status.h"

#include <cstdio>

namespace ops_cli {

int finish(int status, int verbose) {
  if (status >= 0) return status;
  if (verbose != 0) std::fputs("\n", stderr);
  return -status;
}

}  // namespace ops_cli
