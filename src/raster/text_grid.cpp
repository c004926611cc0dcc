#include "raster/text_grid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace raster {

namespace {

bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Names GDAL opens that are not local files: virtual file systems and the
// DRIVER:file:subdataset syntax (NETCDF:..., HDF5:..., GPKG:...).
bool gdalOnlyName(const std::string& name) {
  if (name.rfind("/vsi", 0) == 0) return true;
  const std::size_t colon = name.find(':');
  if (colon == std::string::npos || colon < 2) return false;  // "C:" style is not ours to guess
  return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char c) { return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'; });
}

}  // namespace

std::string streamFormatRefusal(const std::string& name, const std::string& option) {
  return name + ": cannot detect the format of a stream: use " + option;
}

GridSource classifyGridFile(const std::string& name) {
  // Looked at before opening: opening a FIFO waits for its writer, and reading
  // would take the bytes from the reader that comes after.
  struct stat named {};
  if (::stat(name.c_str(), &named) == 0 &&
      (S_ISFIFO(named.st_mode) || S_ISSOCK(named.st_mode) || S_ISCHR(named.st_mode)))
    return GridSource::Stream;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return gdalOnlyName(name) ? GridSource::Gdal : GridSource::Missing;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return GridSource::Missing;  // the text reader reports it as it always has
  }
  std::array<char, 4096> head{};
  ssize_t n = 0;
  while (n < static_cast<ssize_t>(head.size())) {
    const ssize_t got = ::read(fd, head.data() + n, head.size() - static_cast<std::size_t>(n));
    if (got <= 0) break;
    n += got;
  }
  ::close(fd);
  const std::string_view text(head.data(), static_cast<std::size_t>(n));
  // Binary content: a control byte other than the white space of text files.
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\v' && c != '\f') return GridSource::Gdal;
  }
  std::size_t b = 0;
  while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  std::size_t e = b;
  while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e]))) ++e;
  const std::string_view first = text.substr(b, e - b);
  if (sameWord(first, "DSAA")) return GridSource::SurferText;
  static constexpr std::array<std::string_view, 8> kArcInfo = {"ncols",     "nrows",     "xllcorner", "yllcorner",
                                                               "xllcenter", "yllcenter", "cellsize",  "nodata_value"};
  for (const std::string_view k : kArcInfo)
    if (sameWord(first, k)) return GridSource::ArcInfoText;
  // XML (a GDAL virtual raster, a PAM file) and other text formats GDAL reads.
  if (!first.empty() && first.front() == '<') return GridSource::Gdal;
  return GridSource::OtherText;
}

}  // namespace raster
