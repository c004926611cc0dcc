#pragma once
// GDAL's error text for one call. A GdalErrors object pushes an error handler on
// the calling thread for its lifetime (GDAL keeps the handler stack per thread)
// and collects the failures reported meanwhile; warnings are dropped. The handler
// reaches its object through GDAL's user data, so nothing is shared between calls.
#include <string>

namespace raster {

// Registers GDAL's drivers once per process (thread-safe, idempotent).
void ensureGdalDrivers();

class GdalErrors {
 public:
  GdalErrors();
  ~GdalErrors();
  GdalErrors(const GdalErrors&) = delete;
  GdalErrors& operator=(const GdalErrors&) = delete;

  // The failures so far, on one line ("; " between them), or `fallback` when GDAL
  // reported none.
  std::string text(const std::string& fallback) const;
  bool any() const { return !text_.empty(); }

  // Called by the handler (public only for it).
  void collect(int errClass, int errNo, const char* message);

 private:
  std::string text_;
};

}  // namespace raster
