#include <malloc.h>

#include <csignal>

#include "cli/ops_cli.h"
#include "options/termination_cleanup.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // GDAL decodes and encodes rasters in blocks of one to a few megabytes, each
  // allocated and freed in turn. By default the allocator maps such blocks anew and
  // returns freed memory to the system at once, so every block costs a page fault
  // per 4 KiB (tens of microseconds each on a virtual machine). Blocks below 4 MiB
  // come from the heap instead, and up to 256 MiB of freed heap is kept for reuse;
  // fields, being larger, are still mapped on their own (and advised to huge pages).
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  // A file over the size limit or a closed pipe would kill the program mid-write,
  // leaving its temporary files; ignored, they are write errors (EFBIG, EPIPE)
  // that fail the run, which removes them and leaves the previous outputs.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // Ctrl-C or a kill: the run's temporary files removed, then ended by the signal.
  const options::TerminationCleanup cleanup(argc, argv);
  return runOps(argc, argv);
}
