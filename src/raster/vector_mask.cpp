/*
 * Turns the features of a vector dataset into a byte mask over a raster's cells. Each layer is
 * read in turn, and its geometries are checked, cloned and moved into the raster's coordinates.
 * Points are marked in the mask at once by cell arithmetic, while lines and polygons are collected
 * and burnt together on an in-memory GDAL canvas, which is then merged into the mask. The counters
 * in the mask are filled along the way, so a failure part way leaves it partly filled.
 */
#include "raster/vector_mask.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <memory>

#include "raster/gdal_errors.h"

namespace raster {

namespace {

// Gives null when the open fails. Both callers create their GdalErrors before calling this, so it
// is in place when GDAL reports.
GDALDatasetUniquePtr openVector(const std::string& name) {
  ensureGdalDrivers();
  return GDALDatasetUniquePtr(GDALDataset::Open(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
}

struct CellIndex {
  const RasterGeo& geo;
  // The cell of (x, y), or false outside the raster.
  bool of(double x, double y, std::size_t& k) const {
    const double c = std::floor((x - geo.transform[0]) / geo.transform[1]);
    // transform[5] is negative on a north-up raster, so rows grow southwards: with north 100 and
    // step -10, y = 75 gives 2.5 and so row 2.
    const double r = std::floor((y - geo.transform[3]) / geo.transform[5]);
    // The test comes before the casts, since converting a negative, NaN or too large double to an
    // integer is undefined. A point on the west or north edge is inside; one on the east or south
    // edge gives c == width or r == height and is outside.
    if (!(c >= 0.0 && c < geo.width && r >= 0.0 && r < geo.height)) return false;
    k = static_cast<std::size_t>(r) * static_cast<std::size_t>(geo.width) + static_cast<std::size_t>(c);
    return true;
  }
};

// Every corner of the envelope finite and within +-kMostCoordinate (NaN fails).
bool inRange(const OGREnvelope& e) {
  for (const double v : {e.MinX, e.MaxX, e.MinY, e.MaxY})
    if (!(std::fabs(v) <= kMostCoordinate)) return false;
  return true;
}

}  // namespace

bool isVectorFile(const std::string& name) {
  GdalErrors quiet;  // a file that is no vector is not an error here
  const GDALDatasetUniquePtr ds = openVector(name);
  return ds && ds->GetLayerCount() > 0;
}

RasterResult rasterizeVector(const std::string& name, const RasterGeo& geo, VectorMask& mask) {
  GdalErrors errors;
  const GDALDatasetUniquePtr ds = openVector(name);
  if (!ds) return RasterResult::failure(GRID_CANT_OPEN, name + ": " + errors.text("not a vector file OGR opens"));
  // Widened before multiplying, so that a large raster does not overflow int.
  const std::size_t n = static_cast<std::size_t>(geo.width) * static_cast<std::size_t>(geo.height);
  mask = VectorMask{};
  mask.cells.assign(n, 0);
  const CellIndex index{geo};
  const double west = geo.transform[0], north = geo.transform[3];
  const double east = west + geo.width * geo.transform[1], south = north + geo.height * geo.transform[5];

  OGRSpatialReference target;
  const bool hasTarget = !geo.wkt.empty() && target.importFromWkt(geo.wkt.c_str()) == OGRERR_NONE;
  // Keeps x as easting or longitude and y as northing or latitude, the order the geotransform
  // expects; EPSG:4326, for one, would otherwise put latitude first. The source system below needs
  // the same setting.
  target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);

  std::vector<std::unique_ptr<OGRGeometry>> burnt;  // polygons and lines, in the raster's coordinates
  for (OGRLayer* layer : ds->GetLayers()) {
    std::unique_ptr<OGRCoordinateTransformation> transform;
    if (const OGRSpatialReference* source = layer->GetSpatialRef(); source != nullptr && hasTarget) {
      // A copy, because the layer owns its reference system and hands it out as const.
      OGRSpatialReference from(*source);
      from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
      if (!from.IsSame(&target)) {
        transform.reset(OGRCreateCoordinateTransformation(&from, &target));
        if (!transform)
          return RasterResult::failure(GRID_BAD_DATA, name + ": " + errors.text("its coordinate system cannot be "
                                                                               "transformed to the grid's"));
      }
    }
    // The counts must start from the first feature, wherever an earlier read left the layer's
    // cursor.
    layer->ResetReading();
    for (auto& feature : *layer) {
      const OGRGeometry* g = feature->GetGeometryRef();
      if (g == nullptr) {
        ++mask.withoutGeometry;
        continue;
      }
      if (g->IsEmpty()) {
        ++mask.emptyGeometry;
        continue;
      }
      // Out of range in the file's own coordinates or in the raster's.
      OGREnvelope given;
      g->getEnvelope(&given);
      if (!inRange(given)) {
        ++mask.outOfRange;
        continue;
      }
      // The feature owns g and dies with this loop step; the clone can be transformed and can
      // outlive it in burnt.
      std::unique_ptr<OGRGeometry> copy(g->clone());
      if (transform && copy->transform(transform.get()) != OGRERR_NONE)
        return RasterResult::failure(GRID_BAD_DATA, name + ": feature " + std::to_string(feature->GetFID()) +
                                                        ": " + errors.text("cannot be transformed to the grid's "
                                                                           "coordinate system"));
      // Checked again because a transformation can send ordinary coordinates to huge or infinite
      // ones.
      OGREnvelope range;
      copy->getEnvelope(&range);
      if (!inRange(range)) {
        ++mask.outOfRange;
        continue;
      }
      // Reached only by features that passed every check, so features and unplaced() do not
      // overlap.
      ++mask.features;
      // Flattening drops the Z and M variants, so a 3D point also takes the point branch.
      const OGRwkbGeometryType type = wkbFlatten(copy->getGeometryType());
      if (type == wkbPoint || type == wkbMultiPoint) {
        auto mark = [&](const OGRPoint& p) {
          ++mask.points;
          std::size_t k = 0;
          if (index.of(p.getX(), p.getY(), k))
            mask.cells[k] = 1;
          else
            ++mask.pointsOutside;
        };
        if (type == wkbPoint) {
          mark(*copy->toPoint());
        } else {
          for (const OGRPoint* p : *copy->toMultiPoint()) mark(*p);
        }
        continue;
      }
      OGREnvelope e;
      copy->getEnvelope(&e);
      // Touching an edge counts as outside: with east = 100, a feature whose MinX is 100 is
      // skipped. Only envelopes are compared, so a feature kept here may still cover no cell.
      if (e.MinX >= east || e.MaxX <= west || e.MinY >= north || e.MaxY <= south) {
        ++mask.featuresOutside;
        continue;
      }
      burnt.push_back(std::move(copy));
    }
  }
  // A read error can end the feature loop just as the end of a layer does, so it is looked for
  // here, before a mask of points alone is returned as complete.
  if (errors.any()) return RasterResult::failure(GRID_BAD_DATA, name + ": " + errors.text(""));
  if (burnt.empty()) return {};

  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDatasetUniquePtr canvas(mem->Create("", geo.width, geo.height, 1, GDT_Byte, nullptr));
  if (!canvas) return RasterResult::failure(GRID_NO_MEMORY, name + ": " + errors.text("no memory to rasterise it"));
  double t[6];
  std::copy(geo.transform.begin(), geo.transform.end(), t);
  // No transformer is passed to the rasteriser, so it places the geometries by the canvas's own
  // geotransform.
  canvas->SetGeoTransform(t);
  // The handles only borrow the geometries; burnt must stay alive and unchanged until the
  // rasterising is done.
  std::vector<OGRGeometryH> handles;
  for (const auto& g : burnt) handles.push_back(OGRGeometry::ToHandle(g.get()));
  // GDAL reads one burn value per geometry and band; with a single band that is one per handle.
  const std::vector<double> ones(handles.size(), 1.0);
  int bandList[1] = {1};
  if (GDALRasterizeGeometries(GDALDataset::ToHandle(canvas.get()), 1, bandList, static_cast<int>(handles.size()),
                              handles.data(), nullptr, nullptr, ones.data(), nullptr, nullptr, nullptr) != CE_None)
    return RasterResult::failure(GRID_BAD_DATA, name + ": " + errors.text("GDAL could not rasterise its features"));
  std::vector<std::uint8_t> burnt_cells(n);
  if (canvas->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, geo.width, geo.height, burnt_cells.data(), geo.width,
                                         geo.height, GDT_Byte, 0, 0, nullptr) != CE_None)
    return RasterResult::failure(GRID_BAD_DATA, name + ": " + errors.text("GDAL could not rasterise its features"));
  // Only sets cells, so those already marked by points remain.
  for (std::size_t k = 0; k < n; ++k)
    if (burnt_cells[k] != 0) mask.cells[k] = 1;
  return {};
}

}  // namespace raster
