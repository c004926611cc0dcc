/*
 * Registers GDAL's drivers and gathers GDAL's failure messages into one line of text. While a
 * GdalErrors object lives, GDAL calls onGdalError, which passes the message to that object's
 * collect.
 */
#include "raster/gdal_errors.h"

#include <cpl_error.h>
#include <gdal.h>

namespace raster {

void ensureGdalDrivers() {
  // The initializer of a function's static runs once, and other threads wait for it, so the
  // drivers are ready whenever this returns.
  static const bool registered = [] {
    GDALAllRegister();
    return true;
  }();
  (void)registered;
}

namespace {
void CPL_STDCALL onGdalError(CPLErr errClass, CPLErrorNum errNo, const char* message) {
  auto* self = static_cast<GdalErrors*>(CPLGetErrorHandlerUserData());
  if (self != nullptr) self->collect(static_cast<int>(errClass), static_cast<int>(errNo), message);
}
}  // namespace

GdalErrors::GdalErrors() { CPLPushErrorHandlerEx(onGdalError, this); }

// Pops whichever handler is on top, so nested objects must end in reverse order of their creation,
// as locals do.
GdalErrors::~GdalErrors() { CPLPopErrorHandler(); }

void GdalErrors::collect(int errClass, int /*errNo*/, const char* message) {
  if (errClass < CE_Failure || message == nullptr) return;
  std::string line(message);
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.empty()) return;
  if (!text_.empty()) {
    // A substring match, so a message contained in an earlier, longer one is dropped too.
    if (text_.find(line) != std::string::npos) return;  // GDAL often repeats itself
    text_ += "; ";
  }
  text_ += line;
}

std::string GdalErrors::text(const std::string& fallback) const { return text_.empty() ? fallback : text_; }

}  // namespace raster
