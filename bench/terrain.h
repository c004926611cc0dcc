#pragma once
// A deterministic, seeded synthetic terrain for examples and benchmarks: fractal
// relief on a dome that drains to the edges, winding valleys, closed depressions
// from a few cells to a few thousand, flat areas, nodata holes and a ragged nodata
// margin. The same size and seed always give the same grid.
#include <cstdint>

class Grid;

struct TerrainOptions {
  int size = 1000;            // columns and rows
  double cellsize = 10.0;
  std::uint64_t seed = 1;
  int depressions = -1;       // closed depressions; -1: scaled with the area
  int holes = -1;             // nodata holes; -1: scaled with the area
  int flats = -1;             // flat areas; -1: scaled with the area
  int margin = -1;            // mean width of the nodata margin in cells; -1: size / 100
};

// Builds the terrain into field 0 of grid (reshaped to one field), nodata -9999.
// Returns false when the grid cannot be allocated.
bool makeTerrain(Grid& grid, const TerrainOptions& options);
