#pragma once
// Maps of grids as PNG pictures. An elevation or a slope grid is drawn as a colour
// ramp over its range of values, a stability grid (log10 q/T) in seven classes;
// a relief grid (an elevation grid with the same header) shades the colours as a
// hillshade lit from the north-west, and an elevation grid shades itself. Cells
// that are nodata, NaN or infinite are transparent. One grid cell becomes
// scale x scale pixels; the northern edge is at the top.
#include <cstdint>
#include <optional>
#include <vector>

#include "grid/status.h"
#include "model/stability_classes.h"

class Grid;
namespace ops_cli {
class GridFiles;
}

enum class MapKind { Elevation, Slope, QoverT };

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows from the top
};

// The stability classes and their colours are those of model/stability_classes.h.
Rgba stabilityColour(int stabilityClass);

// The kind a grid looks like: a stability grid when every value lies within
// [-10, 0) or is +10; a slope grid when every value lies within [0, pi/2]
// (radians); an elevation grid otherwise.
MapKind guessMapKind(const Grid& grid, int field);

// The picture of `field`; reliefField < 0 means no shading (an elevation map then
// shades itself). southFirst: row 0 of the grid is its southern row (Surfer files).
Image renderMap(const Grid& grid, int field, MapKind kind, int reliefField, int scale, bool southFirst);

// The scale that draws the grid's longer side within about 800 pixels (at least 1).
int automaticScale(int ncols, int nrows);

// Encodes the picture as PNG into `name`, or onto standard output when name is
// null. GRID_CANT_CREATE when the file cannot be created or written (a partial
// file is removed), with a message on standard error.
GridStatus writePng(const Image& image, const char* name);

struct MapRequest {
  const char* gridName = nullptr;
  const char* reliefName = nullptr;  // null: no relief grid
  const char* pngName = nullptr;     // null: standard output
  int format = FORMAT_ARCINFO;
  std::optional<MapKind> kind;  // empty: guessed from the values
  int scale = 0;                // 0: automaticScale
  int verbose = 1;
  // When set, the grid and the relief are read through these files (rasters
  // included) instead of by name with `format`.
  ops_cli::GridFiles* files = nullptr;
};

// Reads the grid (and the relief grid), draws and writes the map; messages through
// printMessage, as the operations do. Returns GRID_OK or the failing status.
GridStatus drawMap(const MapRequest& request);
