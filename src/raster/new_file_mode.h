#pragma once
// The permissions a file made by open(2) gets: 0666 less the process's umask. The
// writers make their temporary files with mkstemp (private to the user) and give
// them these before they are renamed into place.
#include <sys/types.h>

namespace raster {

mode_t newFileMode();

}  // namespace raster
