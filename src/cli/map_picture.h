#pragma once
// A map of a grid as a picture to print: the cells in their colours (see
// map_colours.h), north at the top, inside a frame; beside it a legend (the
// stability classes with their names, or a colour bar with the unit), a north
// arrow and a scale bar; above it a title; map-coordinate ticks along the frame
// when the grid has a coordinate system (a raster's own, or NAME.prj beside a
// text grid). Written as PNG, SVG or PDF by the output name's extension; one grid
// cell is scale x scale pixels (points in SVG and PDF).
#include <optional>
#include <string>

#include "cli/map_colours.h"
#include "grid/status.h"

namespace ops_cli {
class GridFiles;
}

// The scale that draws the grid's longer side within about 800 pixels (at least 1).
int automaticScale(int ncols, int nrows);

struct MapRequest {
  const char* gridName = nullptr;
  const char* reliefName = nullptr;  // null: no relief grid
  const char* outputName = nullptr;  // null: standard output (PNG)
  int format = FORMAT_ARCINFO;
  std::optional<MapKind> kind;       // empty: guessed from the values
  std::optional<std::string> title;  // empty: the kind and the grid's file name; "": none
  int scale = 0;                     // 0: automaticScale
  int verbose = 1;
  // A grid drawn as log10(q/T) by request whose values cannot be that is questioned
  // with a warning.
  bool questionQoverT = true;
  // When set, the grid and the relief are read through these files (rasters
  // included) instead of by name with `format`.
  ops_cli::GridFiles* files = nullptr;
};

// Reads the grid (and the relief grid), draws and writes the map; messages through
// printMessage, as the operations do. The output name's extension must be one
// draw::formatOfOutput knows (the caller checks it). Returns GRID_OK or the failing
// status.
GridStatus drawMap(const MapRequest& request);
