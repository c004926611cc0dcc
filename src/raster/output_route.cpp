/*
 * Chooses between a GDAL driver and a text format for an output. routeOutput takes the first
 * source that decides: the COG request, the named output format, a GeoTIFF file name, the caller's
 * text format, and last the extensions .asc and .grd. A refusal returns no route and puts the
 * reason in error.
 */
#include "raster/output_route.h"

#include <algorithm>
#include <cctype>

#include "grid/status.h"
#include "raster/raster_writer.h"

namespace raster {

namespace {

// tolower is given an unsigned char because negative values are undefined for it.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The extension of the last path component, lower case, with its dot; empty without one.
std::string extensionOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a directory: "run.v2/slope" has no extension, while
  // "out/slope.TIF" gives ".tif".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return lower(name.substr(dot));
}

constexpr const char* kOutputChoices =
    ".asc (ArcInfo), .grd (Surfer), .tif or .tiff (GeoTIFF), or --output-format arcinfo|surfer|DRIVER (a GDAL "
    "driver's short name)";

}  // namespace

bool isGeoTiffName(const std::string& name) {
  const std::string ext = extensionOf(name);
  return ext == ".tif" || ext == ".tiff";
}

// No value means only that this is not a text format; routeOutput then tries the name as a GDAL
// driver.
std::optional<int> textFormatNamed(const std::string& outputFormat) {
  const std::string f = lower(outputFormat);
  if (f == "arcinfo") return FORMAT_ARCINFO;
  if (f == "surfer") return FORMAT_SURFER;
  return std::nullopt;
}

// Both conditions must hold: a format, if named, has to be cog or gtiff in any case, and the file
// name has to end in .tif or .tiff even then.
std::optional<std::string> cogConflict(const std::string& name, const std::optional<std::string>& outputFormat,
                                       const std::string& cogOption) {
  if (outputFormat && !outputFormat->empty()) {
    const std::string f = lower(*outputFormat);
    if (f != "cog" && f != "gtiff")
      return cogOption + " writes a Cloud-Optimized GeoTIFF, not " + *outputFormat + "; drop one of them";
  }
  if (!isGeoTiffName(name))
    return cogOption + " writes a Cloud-Optimized GeoTIFF, which the output " + name +
           " would not be named as; name it .tif or .tiff";
  return std::nullopt;
}

std::optional<OutputRoute> routeOutput(const std::string& name, const std::optional<std::string>& outputFormat,
                                       bool cog, std::optional<int> textFormat, const std::string& program,
                                       std::string& error) {
  OutputRoute route;
  // Turns a driver's refusal of the cell type into the error text, so callers only have to return.
  auto holds = [&](const std::string& driver) {
    if (const std::optional<std::string> why = cellTypeRefusal(driver)) {
      error = "the output " + name + ": " + *why;
      return false;
    }
    return true;
  };
  if (cog) {
    if (const std::optional<std::string> why = cogConflict(name, outputFormat, "--cog")) {
      error = *why;
      return std::nullopt;
    }
    route.driver = "COG";
    if (!holds(route.driver)) return std::nullopt;
    return route;
  }
  if (outputFormat) {
    // Text names are tried before drivers, so "surfer" in any case selects the project's text
    // format.
    if (const std::optional<int> text = textFormatNamed(*outputFormat)) {
      route.textFormat = *text;
      return route;
    }
    if (!driverCanWrite(*outputFormat)) {
      error = "--output-format " + *outputFormat + ": not a format " + program + " can write; use " + kOutputChoices;
      return std::nullopt;
    }
    route.driver = *outputFormat;
    if (!holds(route.driver)) return std::nullopt;
    return route;
  }
  // A GeoTIFF name outranks the caller's textFormat, which applies only to other names.
  if (isGeoTiffName(name)) {
    route.driver = "GTiff";
    return route;
  }
  if (textFormat) {
    route.textFormat = *textFormat;
    return route;
  }
  const std::string ext = extensionOf(name);
  // The route is returned with the defaults of OutputRoute.
  if (ext == ".asc") return route;
  if (ext == ".grd") {
    route.textFormat = FORMAT_SURFER;
    return route;
  }
  error = "the output " + name + " has no format by its name; use " + kOutputChoices;
  return std::nullopt;
}

}  // namespace raster
