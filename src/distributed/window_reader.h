#pragma once
// Reading an ArcInfo ASCII grid by windows: every rank reads the header, then only
// the values of its own window (its rows and halo rows).
//
// Where the rows of a text grid begin is not known without reading the values
// before them, so the values are found in two light passes first: each rank counts
// the numbers that begin in its own equal share of the file's bytes, the counts are
// summed up the ranks, and each rank then notes the byte offsets of the window
// starts that fall in its share. After that each rank parses its window alone.
// Every byte is read by one rank per pass, in blocks, so no rank ever holds more
// than a block of text, and the numbers are read by the parser of readGrid, so the
// doubles are those of a single-process read.
#include <cstddef>
#include <optional>
#include <string>

#include "distributed/job.h"
#include "distributed/stripes.h"
#include "grid/grid_format.h"
#include "raster/raster_geo.h"

namespace distributed {

// How the inputs are read, as terrastab-ops' options say: --band of a raster,
// --allow-geographic, --assume-same-crs, --nodata VALUE (cells holding it are
// missing, whatever the file declares).
struct InputChoice {
  int band = 1;
  bool allowGeographic = false;
  bool assumeSameCrs = false;
  std::optional<double> nodata;
};

struct GridFile {
  std::string name;
  gridformat::Header header;
  std::size_t valuesStart = 0;  // byte offset of the first value
  std::size_t size = 0;         // bytes in the file
  bool raster = false;          // read through GDAL (raster_window.h), not as text
  raster::RasterGeo geo;        // a raster's georeferencing, its nodata the header's
  InputChoice choice;           // how it is read
};

// Collective. Reads the header of `name` on every rank; an unreadable file or a
// faulty header fails on all ranks with one message. A raster (GeoTIFF, ...) is
// opened through the raster layer instead.
GridStatus readHeader(const Job& job, const std::string& name, GridFile& file, const InputChoice& choice = {});

// Collective. Reads the rows of every rank's stripe window (all ranks pass stripes
// built with the same halo) into `dst`, windowRows() x ncols values; cells holding
// a declared nodata value (InputChoice::nodata) take the header's.
GridStatus readWindow(const Job& job, const GridFile& file, int halo, const Stripe& mine, double* dst);

// True when two headers describe the same grid, as a second input must.
bool sameHeader(const gridformat::Header& a, const gridformat::Header& b);

}  // namespace distributed
