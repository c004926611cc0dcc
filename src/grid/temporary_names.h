#pragma once
// The markers in the names of the temporary files a run writes beside its outputs,
// so that a program stopped by a signal can find and remove its own
// (options/termination_cleanup.h): ".tmp-PID-" in the files of one process (a text
// output's replacement, a raster's temporary and its driver's side files), and
// ".stripe-JOB-" in those of an MPI job (its stripes and its partial text output,
// JOB being rank 0's process id).
#include <string>

namespace textfile {

// ".tmp-PID-" with this process's id.
std::string temporaryMarker();

// ".stripe-JOB-".
std::string stripeMarker(long long job);

}  // namespace textfile
