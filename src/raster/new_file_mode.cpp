#include "raster/new_file_mode.h"

#include <cstdio>

namespace raster {

mode_t newFileMode() {
  // Read from /proc: asking umask(2) would change it, for every thread.
  unsigned mask = 022;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr)
      if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(f);
  }
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace raster
