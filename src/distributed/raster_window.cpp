/*
 * Brings raster inputs to the ranks in two steps that share nothing but the GridFile. The header
 * step records the name, the choice and the settled nodata value; the window step opens the file
 * again with that same choice and turns the file's nodata cells into the caller's. Both report
 * through job.agree, which a rank has to reach even after its own failure.
 */
#include "distributed/raster_window.h"

#include <cmath>
#include <cstddef>

#include "raster/raster_reader.h"
#include "raster/text_grid.h"

namespace distributed {

// NaN equals nothing, not even itself, so declared != declared tests for a NaN declaration. With
// declared -1 and nodata -9999, the cells 5, -1 become 5, -9999.
void replaceDeclared(double declared, double nodata, double* cells, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k)
    if (cells[k] == declared || (declared != declared && cells[k] != cells[k])) cells[k] = nodata;
}

bool isRasterInput(const std::string& name) {
  switch (raster::classifyGridFile(name)) {
    case raster::GridSource::Gdal: return true;
    case raster::GridSource::OtherText: return raster::gdalRecognises(name);
    default: return false;
  }
}

namespace {

raster::OpenOptions openOptions(const InputChoice& choice) {
  raster::OpenOptions options;
  options.band = choice.band;
  options.allowGeographic = choice.allowGeographic;
  return options;
}

}  // namespace

GridStatus readRasterHeader(const Job& job, const std::string& name, GridFile& file, const InputChoice& choice) {
  file = GridFile{};
  file.name = name;
  file.raster = true;
  file.choice = choice;
  raster::RasterReader reader;
  raster::RasterResult res = reader.open(name, openOptions(choice));
  double nodata = 0.0;
  if (res.ok()) {
    file.geo = reader.geo();
    if (file.geo.nodata) nodata = *file.geo.nodata;
    else res = reader.chooseNodata(nodata);
  }
  // A rank that failed must not return earlier, since the others wait here. The header is filled
  // from geo after all ranks agree.
  const GridStatus s = job.agree(res.status, res.message);
  if (s != GRID_OK) return s;
  gridformat::Header& h = file.header;
  h.ncols = file.geo.width;
  h.nrows = file.geo.height;
  h.xllcorner = file.geo.xllcorner();
  h.yllcorner = file.geo.yllcorner();
  h.cellsize = h.xcellsize = h.ycellsize = file.geo.cellsize();
  h.nodata = nodata;
  file.geo.nodata = nodata;
  return GRID_OK;
}

GridStatus readRasterWindow(const Job& job, const GridFile& file, const Stripe& mine, double nodata, double* dst) {
  raster::RasterReader reader;
  raster::RasterResult res = reader.open(file.name, openOptions(file.choice));
  // A masked band without nodata: its masked cells read as the value every rank chose.
  if (res.ok() && reader.masked()) reader.useNodata(file.header.nodata);
  // A rank with an empty window reads nothing but still takes part in the agreement.
  if (res.ok() && mine.windowCells() > 0) res = reader.readRows(mine.windowFirst(), mine.windowRows(), dst, nodata);
  const double from = file.header.nodata;
  if (res.ok() && !(from == nodata || (std::isnan(from) && std::isnan(nodata)))) {
    const std::size_t n = mine.windowCells();
    for (std::size_t k = 0; k < n; ++k)
      if (dst[k] == from || (from != from && dst[k] != dst[k])) dst[k] = nodata;
  }
  // Comes after the band's own value: with from -9999, declared 0 and nodata -1, cells of -9999
  // and of 0 both end as -1.
  if (res.ok() && file.choice.nodata) replaceDeclared(*file.choice.nodata, nodata, dst, mine.windowCells());
  return job.agree(res.status, res.message);
}

}  // namespace distributed
