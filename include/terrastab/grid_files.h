#pragma once
// Grid files with their georeferencing, for the front ends that hold fields in
// memory: ArcInfo (.asc) and Surfer (.grd) text grids through terrastab's own
// readers and writers (the bytes terrastab-ops writes, the coordinate system in a
// .prj side file), every other raster through GDAL. Fields cross this boundary
// north row first. The band's description, unit and a record of how the grid was
// made follow the table of outputs that terrastab-ops writes by. Built with the
// programs (it needs GDAL: link terrastab_gridfiles); nothing is thrown: every
// failure is a Status with its message.
//
//   #include <terrastab/grid_files.h>
//   terrastab::GridFile dem = terrastab::readGridFile("dem.tif");
//   if (dem.status != terrastab::Status::Ok) fail(dem.message);
//   terrastab::FieldResult s = terrastab::slope(dem.field.view());
//   terrastab::GridWriteOptions how;
//   how.wkt = dem.wkt;
//   how.kind = "slope";
//   terrastab::writeGridFile(s.field.view(), "slope.tif", how);
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terrastab/core.h"

namespace terrastab {

// The outcome of a call on files: Status::Ok, or the failure and one line saying it
// (Status::CantOpen and CantCreate for files, BadData for a file that is not a
// well-formed grid, BadArgument for a request no file can fulfil).
struct FileStatus {
  Status status = Status::Ok;
  std::string message;
};

struct GridFile {
  Status status = Status::Ok;
  std::string message;
  Field field;      // north row first, with the file's frame and nodata
  std::string wkt;  // the coordinate system as WKT; empty when the file has none
};
// One band (from 1) of a grid file. Text grids are recognised by their contents, a
// stream (a FIFO, a device) is refused, and a grid in geographic coordinates is
// refused as terrastab-ops refuses it.
GridFile readGridFile(const std::string& path, int band = 1, const RunContext& ctx = {});

enum class GridFormat { ArcInfo, Surfer, Raster };
struct GridWriteOptions {
  GridFormat format = GridFormat::Raster;
  std::string wkt;     // the coordinate system; empty: none
  std::string driver;  // Raster: the GDAL driver's short name (empty: GeoTIFF)
  bool float32 = false;
  bool cog = false;    // Raster: a Cloud-Optimized GeoTIFF
  // A kind of the table of outputs (outputKinds()), which gives the band its
  // description and unit, or empty.
  std::string kind;
  // Recorded in the file's record of how it was made (program "terrastab"); a
  // slope's "encoding" chooses its unit.
  std::vector<std::pair<std::string, std::string>> parameters;
  bool aux = true;  // text grids: NAME.aux.xml beside them, with the band's description and unit
};
// Writes `values` to `path`: a text grid and its side files are put in place
// together once all are written; a raster is written under a temporary name and
// renamed into place. Nothing is left on failure.
FileStatus writeGridFile(const FieldView& values, const std::string& path, const GridWriteOptions& options,
                         const RunContext& ctx = {});

// The WKT of a coordinate system given as WKT, "EPSG:<code>", a PROJ string or
// anything GDAL takes; nullopt, with why in `why`, when it is none.
std::optional<std::string> coordinateSystemWkt(const std::string& text, std::string& why);

// An output of the table of outputs: its key, the band description and the unit.
struct OutputKind {
  std::string kind;
  std::string description;
  std::string unit;
};
std::vector<std::string> outputKinds();
// The entry of `kind` (nullopt when the table has none); a slope's follows its
// encoding code (0-7), a quantile's names its percentage ("95").
std::optional<OutputKind> outputKind(const std::string& kind, int encoding = 0, const std::string& percent = "");

// The metadata items (TERRASTAB_...) that record how an output of `command`
// (program "terrastab") was made, as terrastab-ops writes them.
struct ProvenanceParameter {
  std::string name;
  std::string value;
  bool given = true;  // false: the default, not given by the person
};
std::vector<std::pair<std::string, std::string>> provenanceItems(const std::string& command, const std::string& kind,
                                                                 const std::vector<ProvenanceParameter>& parameters);

// Whether OGR opens `path` as vector data (a landslide inventory of polygons or points).
bool isVectorFile(const std::string& path);
// The landslide cells of a vector inventory on the cells of a grid (ncols x nrows,
// the frame of `header`, the coordinate system `wkt`), burnt as terrastab-ops
// validate burns them, and the features that could not be placed.
struct VectorInventory {
  Status status = Status::Ok;
  std::string message;
  std::vector<std::uint8_t> cells;  // ncols x nrows, north row first; 1 on a landslide cell
  std::uint64_t outside = 0;        // points and features outside the grid
  std::uint64_t withoutGeometry = 0;
  std::uint64_t emptyGeometry = 0;
  std::uint64_t outOfRange = 0;  // with a coordinate that is not a finite number in range
};
VectorInventory vectorInventory(const std::string& path, std::int64_t ncols, std::int64_t nrows, const Header& header,
                                const std::string& wkt);

}  // namespace terrastab
