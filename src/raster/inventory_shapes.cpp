/*
 * Gathers the shapes of an inventory into one InventoryShapes in the map's coordinates. Vector
 * files and raster masks meet in addLayers: a vector dataset goes there directly, while a raster
 * band is first reduced to cells of 0 and 1 in memory and outlined by GDALPolygonize into a layer
 * in memory, which then takes the same path. addLayers transforms a copy of each geometry, and
 * addGeometry sorts its parts into rings, lines and points. The first failure ends the reading,
 * and shapes added before it stay in the result.
 */
#include "raster/inventory_shapes.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <memory>

#include "raster/gdal_errors.h"
#include "raster/text_grid.h"
#include "raster/vector_mask.h"

namespace raster {

namespace {

// Copies the vertices in order and drops any Z or M value.
std::vector<ShapePoint> pointsOf(const OGRSimpleCurve& curve) {
  std::vector<ShapePoint> out;
  out.reserve(static_cast<std::size_t>(curve.getNumPoints()));
  for (int k = 0; k < curve.getNumPoints(); ++k) out.push_back({curve.getX(k), curve.getY(k)});
  return out;
}

// Adds a geometry's parts; collections part by part (an iteration, not a recursion
// as deep as the file nests them). Curves are taken as OGR approximates them.
void addGeometry(const OGRGeometry& top, InventoryShapes& shapes) {
  // A stack of geometries still to be sorted. Its pointers own nothing: they refer to parts of top
  // or to entries of approximations, so both must outlive the loop. The last part pushed is taken
  // first, so the parts of a collection come out in reverse order.
  std::vector<const OGRGeometry*> pending = {&top};
  std::vector<std::unique_ptr<OGRGeometry>> approximations;
  while (!pending.empty()) {
    const OGRGeometry* g = pending.back();
    pending.pop_back();
    // Flattening strips Z and M from the type, so a polygon with heights takes the same case as a
    // flat one.
    switch (wkbFlatten(g->getGeometryType())) {
      case wkbPoint:
        shapes.points.push_back({g->toPoint()->getX(), g->toPoint()->getY()});
        break;
      case wkbLineString:
      case wkbLinearRing:
        shapes.lines.push_back(pointsOf(*g->toSimpleCurve()));
        break;
      case wkbPolygon:
        // Outer rings and holes go into the same list, and nothing records which is which.
        for (const OGRLinearRing* ring : *g->toPolygon()) shapes.rings.push_back(pointsOf(*ring));
        break;
      case wkbMultiPoint:
      case wkbMultiLineString:
      case wkbMultiPolygon:
      case wkbGeometryCollection:
        for (const OGRGeometry* part : *g->toGeometryCollection()) pending.push_back(part);
        break;
      default: {
        std::unique_ptr<OGRGeometry> linear(g->getLinearGeometry());
        // A geometry without a linear form of another type comes back with the type it had.
        // Pushing it again would loop for ever, so it is left out. A curve polygon comes back as a
        // polygon and is sorted on a later turn.
        if (linear && wkbFlatten(linear->getGeometryType()) != wkbFlatten(g->getGeometryType())) {
          pending.push_back(linear.get());
          // Moving the pointer leaves the geometry at its address, so the entry just pushed stays
          // valid. Without this the geometry would be freed at the end of the case.
          approximations.push_back(std::move(linear));
        }
        break;
      }
    }
  }
}

// The features of every layer of a vector dataset, transformed to `target`.
RasterResult addLayers(GDALDataset& ds, const std::string& name, const OGRSpatialReference* target,
                       InventoryShapes& shapes, GdalErrors& errors) {
  for (OGRLayer* layer : ds.GetLayers()) {
    // Made anew for each layer, as layers may differ in their systems. It stays null when the
    // systems are the same or one is unknown, and the coordinates are then used unchanged.
    std::unique_ptr<OGRCoordinateTransformation> transform;
    if (const OGRSpatialReference* source = layer->GetSpatialRef(); source != nullptr && target != nullptr) {
      OGRSpatialReference from(*source);
      // Takes x as easting or longitude and y as northing or latitude, whatever axis order the
      // system defines. The target gets the same setting; if the two differed, x and y could be
      // swapped. It is set on a copy, which leaves the layer's own system alone.
      from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
      if (!from.IsSame(target)) {
        transform.reset(OGRCreateCoordinateTransformation(&from, target));
        if (!transform)
          return RasterResult::failure(GRID_BAD_DATA, name + ": " + errors.text("its coordinate system cannot be "
                                                                               "transformed to the map's"));
      }
    }
    layer->ResetReading();
    for (auto& feature : *layer) {
      const OGRGeometry* g = feature->GetGeometryRef();
      if (g == nullptr || g->IsEmpty()) continue;
      // The feature owns its geometry and transform works in place, so a copy is changed instead.
      std::unique_ptr<OGRGeometry> copy(g->clone());
      if (transform && copy->transform(transform.get()) != OGRERR_NONE)
        return RasterResult::failure(GRID_BAD_DATA, name + ": feature " + std::to_string(feature->GetFID()) + ": " +
                                                        errors.text("cannot be transformed to the map's coordinate "
                                                                    "system"));
      ++shapes.features;
      addGeometry(*copy, shapes);
    }
  }
  return {};
}

}  // namespace

RasterResult readInventoryShapes(const std::string& name, const std::string& mapWkt, int band,
                                 InventoryShapes& shapes) {
  shapes = InventoryShapes{};
  OGRSpatialReference target;
  // A WKT that cannot be parsed counts as an unknown system, just as an empty one does.
  const bool hasTarget = !mapWkt.empty() && target.importFromWkt(mapWkt.c_str()) == OGRERR_NONE;
  target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const OGRSpatialReference* to = hasTarget ? &target : nullptr;

  if (isVectorFile(name)) {
    GdalErrors errors;
    const GDALDatasetUniquePtr ds(GDALDataset::Open(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!ds) return RasterResult::failure(GRID_CANT_OPEN, name + ": " + errors.text("not a vector file OGR opens"));
    return addLayers(*ds, name, to, shapes, errors);
  }

  // A raster mask: its landslide cells (valid, not zero) polygonised into a layer
  // of its own coordinate system, then transformed as a vector file's.
  ensureGdalDrivers();
  GdalErrors errors;
  if (classifyGridFile(name) == GridSource::Stream)
    return RasterResult::failure(GRID_CANT_OPEN, name + ": an inventory is read twice; give a file, not a stream");
  const GDALDatasetUniquePtr ds(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!ds)
    return RasterResult::failure(GRID_CANT_OPEN,
                                 name + ": " + errors.text("neither a vector file OGR opens nor a raster GDAL opens"));
  if (band < 1 || band > ds->GetRasterCount())
    return RasterResult::failure(GRID_BAD_ARGUMENT, name + ": has no band " + std::to_string(band));
  GDALRasterBand* source = ds->GetRasterBand(band);
  const int width = ds->GetRasterXSize(), height = ds->GetRasterYSize();
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  // The marks of the whole raster are held at one byte a cell, so 10000 x 10000 cells need about
  // 100 MB. The source values are held for one row only.
  GDALDatasetUniquePtr cells(mem->Create("", width, height, 1, GDT_Byte, nullptr));
  if (!cells) return RasterResult::failure(GRID_NO_MEMORY, name + ": " + errors.text("no memory for its cells"));
  double t[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  const bool georeferenced = ds->GetGeoTransform(t) == CE_None;
  if (!georeferenced) {
    // A grid without a geotransform has the header a text grid without one has:
    // cells of 1 from (0, 0), row 0 at the top.
    t[5] = -1.0;
    // With 100 rows, y is 100 at the top of row 0 and 100 + 100 * -1 = 0 at the bottom of the last
    // row.
    t[3] = height;
  }
  cells->SetGeoTransform(t);
  int hasNodata = 0;
  const double nodata = source->GetNoDataValue(&hasNodata);
  std::vector<double> row(static_cast<std::size_t>(width));
  std::vector<GByte> mark(static_cast<std::size_t>(width));
  for (int r = 0; r < height; ++r) {
    if (source->RasterIO(GF_Read, 0, r, width, 1, row.data(), width, 1, GDT_Float64, 0, 0) != CE_None)
      return RasterResult::failure(GRID_BAD_DATA, name + ": " + errors.text("cannot be read"));
    for (int c = 0; c < width; ++c) {
      const double v = row[static_cast<std::size_t>(c)];
      // The test v == v fails only for NaN. With a nodata value of -9999, the cells -9999, 0, 3
      // and NaN become 0, 0, 1 and 0. Landslide cells of different values all become 1, so
      // neighbours among them share an outline.
      mark[static_cast<std::size_t>(c)] = v == v && !(hasNodata && v == nodata) && v != 0.0 ? 1 : 0;
    }
    if (cells->GetRasterBand(1)->RasterIO(GF_Write, 0, r, width, 1, mark.data(), width, 1, GDT_Byte, 0, 0) != CE_None)
      return RasterResult::failure(GRID_NO_MEMORY, name + ": " + errors.text("no memory for its cells"));
  }
  GDALDriver* memVector = GetGDALDriverManager()->GetDriverByName("Memory");
  GDALDatasetUniquePtr outlines(memVector != nullptr ? memVector->Create("", 0, 0, 0, GDT_Unknown, nullptr) : nullptr);
  if (!outlines) return RasterResult::failure(GRID_NO_MEMORY, name + ": " + errors.text("no memory for its outlines"));
  // The layer takes its own reference to (or copy of) the system it is given; the
  // clone made here is released when this function ends.
  struct ReleaseSrs {
    void operator()(OGRSpatialReference* srs) const { srs->Release(); }
  };
  const OGRSpatialReference* own = ds->GetSpatialRef();
  const std::unique_ptr<OGRSpatialReference, ReleaseSrs> srs(own != nullptr ? own->Clone() : nullptr);
  OGRLayer* layer = outlines->CreateLayer("landslides", srs.get(), wkbPolygon, nullptr);
  if (layer == nullptr) return RasterResult::failure(GRID_NO_MEMORY, name + ": " + errors.text("no memory for its outlines"));
  // This becomes field 0 of the layer, the index GDALPolygonize is given below for storing each
  // polygon's cell value.
  OGRFieldDefn value("value", OFTInteger);
  layer->CreateField(&value);
  GDALRasterBand* marked = cells->GetRasterBand(1);
  // The band is its own mask: cells of 0 make no polygon.
  if (GDALPolygonize(marked, marked, layer, 0, nullptr, nullptr, nullptr) != CE_None)
    return RasterResult::failure(GRID_BAD_DATA, name + ": " + errors.text("its cells cannot be outlined"));
  const RasterResult r = addLayers(*outlines, name, to, shapes, errors);
  shapes.fromRaster = true;
  return r;
}

}  // namespace raster
