/*
 * Builds name markers whose closing hyphen keeps id 12 from matching names of id 123.
 */
#include "grid/temporary_names.h"

#include <unistd.h>

namespace textfile {

std::string temporaryMarker() { return ".tmp-" + std::to_string(static_cast<long long>(::getpid())) + "-"; }

std::string stripeMarker(long long job) { return ".stripe-" + std::to_string(job) + "-"; }

}  // namespace textfile
