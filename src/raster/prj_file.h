#pragma once
// The coordinate system side file of a text grid: NAME.prj beside NAME.asc (the
// extension replaced, as GDAL names it), one line of ESRI WKT.
#include <string>

#include "raster/raster_geo.h"

namespace raster {

std::string prjNameFor(const std::string& gridName);

// Writes the side file of `gridName` from a WKT coordinate system: to a temporary
// name beside it, then renamed into place (an existing file becomes NAME.prj.old).
RasterResult writePrj(const std::string& gridName, const std::string& wkt);

// The coordinate system of the side file as WKT; empty without a side file.
RasterResult readPrj(const std::string& gridName, std::string& wkt);

}  // namespace raster
