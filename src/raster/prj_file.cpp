/*
 * Converts a coordinate system between WKT and the .prj side file of a grid. Both directions
 * derive the side file's name the same way, so reading finds what writing left. Writing makes the
 * ESRI text before it touches a file, then writes in place, renames on its own, or joins a group
 * of outputs. Reading takes a missing file as no coordinate system, but one it cannot parse as an
 * error.
 */
#include "raster/prj_file.h"

#include <cpl_string.h>
#include <ogr_spatialref.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <memory>

#include "grid/file_replacement.h"
#include "grid/text_file.h"
#include "raster/gdal_errors.h"
#include "raster/new_file_mode.h"

namespace raster {

// The last dot starts an extension only if it lies beyond the last slash and not directly after
// it: run/dem.asc gives run/dem.prj, while a.b/dem gives a.b/dem.prj and run/.dem gives
// run/.dem.prj.
std::string prjNameFor(const std::string& gridName) {
  const std::size_t slash = gridName.rfind('/');
  const std::size_t dot = gridName.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExt ? gridName.substr(0, dot) : gridName) + ".prj";
}

RasterResult writePrj(const std::string& gridName, const std::string& wkt, textfile::PendingOutputs* group) {
  const std::string prj = prjNameFor(gridName);
  ensureGdalDrivers();
  GdalErrors errors;
  OGRSpatialReference srs;
  char* esri = nullptr;
  const char* options[] = {"FORMAT=WKT1_ESRI", nullptr};
  if (srs.importFromWkt(wkt.c_str()) != OGRERR_NONE || srs.exportToWkt(&esri, options) != OGRERR_NONE ||
      esri == nullptr) {
    CPLFree(esri);
    return RasterResult::failure(GRID_CANT_CREATE,
                                 prj + ": " + errors.text("the coordinate system has no ESRI form"));
  }
  // GDAL allocated this text, so it is copied and released at once; none of the returns below has
  // to free it.
  const std::string text = std::string(esri);
  CPLFree(esri);

  // A device or a pipe of the side file's name is written in place, as the grid is.
  if (textfile::isOtherThanRegularFile(prj.c_str())) {
    textfile::Sink out = textfile::Sink::create(prj.c_str());
    out.put(text);
    if (!out.finish())
      return RasterResult::failure(GRID_CANT_CREATE, prj + ": cannot write it (" + std::strerror(errno) + ")");
    return {};
  }
  auto next = std::make_shared<textfile::Replacement>(prj.c_str());
  if (!next->created())
    return RasterResult::failure(GRID_CANT_CREATE, prj + ": cannot create it (" + std::strerror(errno) + ")");
  next->sink().put(text);
  if (next->finish() != textfile::Replacement::Outcome::Done)
    return RasterResult::failure(GRID_CANT_CREATE, prj + ": cannot write it (" + std::strerror(errno) + ")");
  // The name is captured by value, so the message does not depend on this call's locals when a
  // group holds the callback.
  const auto failed = [prj](textfile::Replacement::Outcome o, const textfile::Replacement&) {
    return o == textfile::Replacement::Outcome::BackupFailed
               ? prj + ": cannot keep the existing file as " + prj + ".old"
               : prj + ": cannot move it into place (" + std::strerror(errno) + ")";
  };
  // With a group, success here means that the new file is completely written; moving it into place
  // is left to the group.
  if (group != nullptr) {
    textfile::placeWithGroup(next, prj + ".old", *group, failed);
    return {};
  }
  const textfile::Replacement::Outcome placed = next->place(prj + ".old");
  if (placed != textfile::Replacement::Outcome::Done) return RasterResult::failure(GRID_CANT_CREATE, failed(placed, *next));
  return {};
}

RasterResult readPrj(const std::string& gridName, std::string& wkt) {
  wkt.clear();
  const std::string prj = prjNameFor(gridName);
  struct stat st {};
  // A missing file, or a pipe or directory of that name, is not an error: wkt stays empty.
  if (::stat(prj.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  ensureGdalDrivers();
  GdalErrors errors;
  // One line of WKT, or WKT spread over lines (as gdalsrsinfo writes it, after an
  // empty line), or the old keyword-per-line form: importFromESRI reads the first
  // and the last; the second is joined into one line first.
  char** lines = CSLLoad(prj.c_str());
  std::string joined;
  for (char** l = lines; l != nullptr && *l != nullptr; ++l) joined += *l;
  const std::size_t first = joined.find_first_not_of(" \t\r\n");
  // The bracket tells WKT from the keyword form, as both may start with a capital: PROJCS["..."]
  // is WKT, "Projection UTM" is not.
  const bool isWkt = first != std::string::npos && joined[first] >= 'A' && joined[first] <= 'Z' &&
                   joined.find('[', first) != std::string::npos;
  OGRSpatialReference srs;
  // Stays a failure when no lines could be loaded, so such a file is refused.
  OGRErr e = OGRERR_FAILURE;
  if (isWkt) {
    const std::string text = joined.substr(first);
    const char* one[] = {text.c_str(), nullptr};
    e = srs.importFromESRI(const_cast<char**>(one));
  } else if (lines != nullptr) {
    e = srs.importFromESRI(lines);
  }
  CSLDestroy(lines);
  if (e != OGRERR_NONE)
    return RasterResult::failure(GRID_BAD_DATA, prj + ": " + errors.text("not a coordinate system GDAL knows"));
  char* out = nullptr;
  if (srs.exportToWkt(&out) == OGRERR_NONE && out != nullptr) wkt = out;
  CPLFree(out);
  return {};
}

}  // namespace raster
