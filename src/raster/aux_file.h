#pragma once
// The side file NAME.aux.xml beside a text grid (ArcInfo, Surfer), which has no
// place of its own for what its cells are: the record GDAL's persistent auxiliary
// metadata (PAM) keeps for such a format -- the band's description, unit and
// statistics, the dataset's metadata items -- in the layout GDAL writes and reads
// (<PAMDataset>, <Metadata> with <MDI key=...>, <PAMRasterBand band="1">), so
// gdalinfo and a GIS opening NAME show them. The coordinate system stays in NAME.prj.
//
// Written by the command-line programs and the Python package only: the exported
// operations and the console program write their specified files and nothing beside.
#include <string>

#include "grid/grid.h"
#include "grid/pending_outputs.h"
#include "raster/raster_geo.h"
#include "raster/raster_writer.h"

namespace raster {

std::string auxNameFor(const std::string& gridName);

// Whether a side file beside the output `gridName` would do harm, and so is not
// written: the output is a device, FIFO or socket (a pipe to a reader, /dev/stdout:
// there is no file for it to describe), or NAME.aux.xml exists and is not a
// regular file (never written over). The reason, or empty when it may be written.
std::string auxRefusal(const std::string& gridName);

// The XML of a side file: the options' description, unit and metadata items, and
// the band statistics of the summary (band_statistics.h).
std::string auxXml(const WriteOptions& options, const std::vector<std::pair<std::string, std::string>>& bandItems);

// Writes NAME.aux.xml for `field` of the grid (rows north first unless southFirst)
// to a temporary name beside it, then renamed into place (an existing file
// becomes NAME.aux.xml.old); with `group`, placed or removed with the run's other
// outputs.
RasterResult writeAuxFile(const std::string& gridName, const Grid& grid, int field, bool southFirst,
                          const WriteOptions& options, textfile::PendingOutputs* group = nullptr);
// The same with the band's statistics already measured (none: without them).
RasterResult writeAuxFile(const std::string& gridName, const WriteOptions& options,
                          const std::vector<std::pair<std::string, std::string>>& bandItems,
                          textfile::PendingOutputs* group = nullptr);

}  // namespace raster
