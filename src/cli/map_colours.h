#pragma once
// The colours of a map's cells. An elevation or a slope grid is drawn as a colour
// ramp over its range of values, a stability grid (log10 q/T) in seven classes;
// a relief grid (an elevation grid with the same header) shades the colours as a
// hillshade lit from the north-west, and an elevation grid shades itself. Cells
// that are nodata, NaN or infinite are transparent.
#include <cstdint>
#include <vector>

#include "model/stability_classes.h"

class Grid;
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

// The colour of the ramp of an elevation or a slope map at t in [0, 1] (0: the
// lowest value), unshaded.
Rgba rampColour(MapKind kind, double t);

// The lowest and the highest value that can be drawn (valid and finite).
struct ValueRange {
  double min = 0.0;
  double max = 0.0;
  bool any = false;
};
ValueRange drawableRange(const Grid& grid, int field);

// One pixel a cell, the northern row at the top; reliefField < 0 means no shading
// (an elevation map then shades itself). southFirst: row 0 of the grid is its
// southern row (Surfer files).
Image renderCells(const Grid& grid, int field, MapKind kind, int reliefField, bool southFirst);
