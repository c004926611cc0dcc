#include "cli/exit_status.h"

#include "grid/run_scope.h"

namespace ops_cli {

int finish(int status, int verbose) {
  if (status >= 0) return status;
  // Through the run's scope: it follows the error text a failed step's progress line held back.
  if (verbose != 0) runscope::write("\n");
  return -status;
}

}  // namespace ops_cli
