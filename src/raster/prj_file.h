#pragma once
// The coordinate system side file of a text grid: NAME.prj beside NAME.asc (the
// extension replaced, as GDAL names it), one line of ESRI WKT.
#include <string>

#include "grid/pending_outputs.h"
#include "raster/raster_geo.h"

namespace raster {

std::string prjNameFor(const std::string& gridName);

// Writes the side file of `gridName` from a WKT coordinate system: to a temporary
// name beside it, then renamed into place (an existing file becomes NAME.prj.old).
// A device or a pipe of that name is written in place. With `group`, the new file
// is placed with the run's other outputs.
RasterResult writePrj(const std::string& gridName, const std::string& wkt, textfile::PendingOutputs* group = nullptr);

// The coordinate system of the side file as WKT; empty without a side file.
RasterResult readPrj(const std::string& gridName, std::string& wkt);

}  // namespace raster
