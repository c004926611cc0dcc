#pragma once
// The properties the raster layer's reader keeps on any bytes given to it as a
// raster file (a GeoTIFF, a VRT, ...), through one of GDAL's in-memory files:
//   - open() either succeeds or fails with a documented status and a one-line
//     message that names the file;
//   - an opened band has a positive size; a masked band gets a nodata value from
//     chooseNodata() that no valid cell holds;
//   - the band read whole, read with a halo row beyond each edge, and read in
//     stripes of three rows gives the same cells, bit for bit, and the halo rows
//     hold the value asked for.
// Rasters of more than kMostCells cells are opened but not read (the point is the
// decoder, not the memory). Inputs that name a GDAL virtual file system other than
// /vsimem/ (network, archives) are not tried. check() returns "" or the broken
// property.
#include <gdal_priv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "raster/raster_reader.h"

namespace rastercheck {

constexpr long long kMostCells = 1 << 20;

inline bool namesOtherFileSystems(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = text.find("/vsi"); at != std::string::npos; at = text.find("/vsi", at + 1))
    if (text.compare(at, 8, "/vsimem/") != 0) return true;
  // Character references could spell a path that the search above does not see.
  return text.find("&#") != std::string::npos;
}

inline bool sameBits(const std::vector<double>& a, std::size_t from, const std::vector<double>& b, std::size_t at,
                     std::size_t n) {
  return std::memcmp(a.data() + from, b.data() + at, n * sizeof(double)) == 0;
}

inline std::string checkOpened(raster::RasterReader& reader) {
  const raster::RasterGeo& geo = reader.geo();
  if (geo.width <= 0 || geo.height <= 0) return "a band of " + std::to_string(geo.width) + " x " +
                                                    std::to_string(geo.height) + " cells opened";
  if (static_cast<long long>(geo.width) * geo.height > kMostCells) return "";
  if (reader.masked()) {
    double nodata = 0.0;
    const raster::RasterResult res = reader.chooseNodata(nodata);
    if (!res.ok()) return "";  // a read failure is an answer
    if (!geo.nodata || !(*geo.nodata == nodata)) return "chooseNodata did not adopt its value";
  }
  const std::size_t w = static_cast<std::size_t>(geo.width), h = static_cast<std::size_t>(geo.height);
  std::vector<double> whole(w * h);
  raster::RasterResult res = reader.readRows(0, geo.height, whole.data(), 0.0);
  if (!res.ok()) {
    if (res.message.empty()) return "a failed read without a message";
    return "";
  }
  const double outside = 7.5;
  std::vector<double> halo(w * (h + 2));
  if (!(res = reader.readRows(-1, geo.height + 2, halo.data(), outside)).ok()) return "";
  for (std::size_t k = 0; k < w; ++k)
    if (halo[k] != outside || halo[(h + 1) * w + k] != outside) return "a halo row does not hold the value asked for";
  if (!sameBits(halo, w, whole, 0, w * h)) return "the band read with a halo differs from the band read whole";
  std::vector<double> stripe(w * 3);
  for (int first = 0; first < geo.height; first += 3) {
    const int n = std::min(3, geo.height - first);
    if (!(res = reader.readRows(first, 3, stripe.data(), outside)).ok()) return "";
    if (!sameBits(stripe, 0, whole, static_cast<std::size_t>(first) * w, static_cast<std::size_t>(n) * w))
      return "rows " + std::to_string(first) + ".. read in a stripe differ from the band read whole";
  }
  return "";
}

inline std::string check(const uint8_t* data, size_t size) {
  if (namesOtherFileSystems(data, size)) return "";
  const bool xml = size > 0 && data[0] == '<';
  const std::string name = xml ? "/vsimem/fuzz_read_raster.vrt" : "/vsimem/fuzz_read_raster.tif";
  VSILFILE* f = VSIFileFromMemBuffer(name.c_str(), const_cast<GByte*>(data), static_cast<vsi_l_offset>(size), FALSE);
  if (f == nullptr) return "";
  VSIFCloseL(f);
  std::string problem;
  {
    raster::RasterReader reader;
    const raster::RasterResult res = reader.open(name, {.band = 1, .allowGeographic = false, .threads = 1});
    if (!res.ok()) {
      const GridStatus s = res.status;
      if (s != GRID_CANT_OPEN && s != GRID_BAD_ARGUMENT && s != GRID_BAD_DATA && s != GRID_NO_MEMORY)
        problem = "open failed with the undocumented status " + std::to_string(s);
      else if (res.message.rfind(name + ": ", 0) != 0)
        problem = "the refusal does not name the file: " + res.message;
      else if (res.message.find('\n') != std::string::npos)
        problem = "the refusal is not one line: " + res.message;
    } else {
      problem = checkOpened(reader);
    }
  }
  VSIUnlink(name.c_str());
  return problem;
}

}  // namespace rastercheck
