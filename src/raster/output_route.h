#pragma once
// Which writer an output grid of the command-line programs goes to, from its name
// and the output options they share: --cog writes a Cloud-Optimized GeoTIFF;
// --output-format names arcinfo, surfer (any case) or a GDAL driver that writes
// files; otherwise a name ending in .tif or .tiff (any case) is a GeoTIFF. Any
// other name takes the text format the caller gives for it (the inputs' text
// format, or the one the operation asks for); without one, .asc means ArcInfo and
// .grd Surfer, and a name without a known format is refused, with a message that
// lists the choices.
#include <optional>
#include <string>

#include "grid/status.h"

namespace raster {

// A name whose extension (in its last path component) is .tif or .tiff, any case.
bool isGeoTiffName(const std::string& name);

// The text format (FORMAT_ARCINFO, FORMAT_SURFER) an --output-format value names,
// or nothing when it names a GDAL driver.
std::optional<int> textFormatNamed(const std::string& outputFormat);

struct OutputRoute {
  std::string driver;               // a GDAL short name; empty for a text grid
  int textFormat = FORMAT_ARCINFO;  // or FORMAT_SURFER, of a text grid
  bool gdal() const { return !driver.empty(); }
};

// The route of the output `name`; nullopt, with the message in `error`, when it has
// none. `program` names the program in the message about a driver it cannot write.
// Refused as well: --cog with an output name that is not .tif or .tiff or with an
// --output-format other than COG or GTiff (cogConflict), and a driver that cannot
// hold the output's cells (cellTypeRefusal).
std::optional<OutputRoute> routeOutput(const std::string& name, const std::optional<std::string>& outputFormat,
                                       bool cog, std::optional<int> textFormat, const std::string& program,
                                       std::string& error);

// Why a Cloud-Optimized GeoTIFF cannot be written as `name` with the format
// `outputFormat` (or a GDAL driver's name): only COG and GTiff are GeoTIFFs, and
// the name must end in .tif or .tiff. `cogOption` names the request in the message.
std::optional<std::string> cogConflict(const std::string& name, const std::optional<std::string>& outputFormat,
                                       const std::string& cogOption);

}  // namespace raster
