#include <malloc.h>

#include "cli/ops_cli.h"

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
  return runOps(argc, argv);
}
