#pragma once
// A landslide inventory as terrastab-ops validate and calibrate take it: a raster
// mask of the grid's cells (valid non-zero cells are landslide cells) or a vector
// file OGR opens, burnt on the grid's cells (polygons and lines rasterised, a point
// marks its cell).
#include <cstdint>
#include <string>
#include <vector>

#include "cli/grid_files.h"
#include "grid/status.h"

class Grid;

namespace ops_cli {

// What the inventory file holds.
enum class Inventory { Raster, Vector, Unknown, Missing };
Inventory inventoryKind(const std::string& name);

// Says on standard error why an inventory of kind Missing or Unknown cannot be read.
GridStatus refuseInventory(const std::string& name, Inventory kind, int verbose);

// Features of a vector inventory that cannot be placed, by kind.
struct Unplaced {
  std::uint64_t placed = 0;  // features of a vector inventory with a geometry (the landslides)
  std::uint64_t withoutGeometry = 0;
  std::uint64_t emptyGeometry = 0;
  std::uint64_t outOfRange = 0;
};

// The vector inventory `name` burnt on the cells of `grid` (read through `files`:
// row 0 as the grid's row 0), with the points or features outside the grid and
// those that cannot be placed (named on standard error).
GridStatus burnVectorInventory(const std::string& name, const GridFiles& files, const Grid& grid,
                               std::vector<std::uint8_t>& mask, std::uint64_t& outside, Unplaced& unplaced,
                               int verbose);

}  // namespace ops_cli
