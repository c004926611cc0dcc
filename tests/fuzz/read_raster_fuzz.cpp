// libFuzzer target: arbitrary bytes as a GeoTIFF or a VRT (an in-memory file)
// through the raster layer's reader. Any broken property of read_raster_check.h
// aborts, so libFuzzer keeps the input as a finding.
//
// The process is confined to GDAL's in-memory files: the default file system of
// GDAL is replaced by one that opens nothing, so a VRT that names a host file, a
// device or a FIFO cannot read it or wait on it; only the GTiff and VRT
// drivers stay registered (not MEM, whose names point into memory); network and archive file systems are not tried (see
// the check), and VRT's raw and Python bands are off.
#include <cpl_conv.h>
#include <cpl_vsi_virtual.h>
#include <gdal_priv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "raster/gdal_errors.h"
#include "read_raster_check.h"

namespace {

// Opens, lists and finds nothing.
class NoFiles final : public VSIFilesystemHandler {
 public:
  VSIVirtualHandle* Open(const char*, const char*, bool, CSLConstList) override {
    errno = EACCES;
    return nullptr;
  }
  int Stat(const char*, VSIStatBufL*, int) override {
    errno = ENOENT;
    return -1;
  }
  char** ReadDirEx(const char*, int) override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const auto& [key, value] : {std::pair{"GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR"},
                                   std::pair{"GDAL_VRT_ENABLE_PYTHON", "NO"},
                                   std::pair{"GDAL_VRT_ENABLE_RAWRASTERBAND", "NO"},
                                   std::pair{"GDAL_NUM_THREADS", "1"},
                                   std::pair{"GDAL_HTTP_TIMEOUT", "1"},
                                   std::pair{"CPL_VSIL_CURL_ALLOWED_EXTENSIONS", "none-allowed"},
                                   std::pair{"GDAL_CACHEMAX", "64"}})
    CPLSetConfigOption(key, value);
  raster::ensureGdalDrivers();
  GDALDriverManager* drivers = GetGDALDriverManager();
  for (int k = drivers->GetDriverCount() - 1; k >= 0; --k) {
    GDALDriver* d = drivers->GetDriver(k);
    const std::string name = d->GetDescription();
    if (name != "GTiff" && name != "VRT") {
      GDALDeregisterDriver(d);
      GDALDestroyDriver(d);
    }
  }
  // The host's file system stays referenced (GDAL drops it when replaced), so the
  // leak checker sees it kept, as GDAL would have kept it.
  static VSIFilesystemHandler* const host = VSIFileManager::GetHandler("/");
  (void)host;
  VSIFileManager::InstallHandler("", new NoFiles);  // GDAL keeps it to the end
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = rastercheck::check(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "read_raster_fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
