#pragma once
// A map of a grid as a picture to print: the cells in their colours (see
// map_colours.h), north at the top, inside a frame; beside it a legend (classes
// with their names, or a colour bar with round ticks and the unit), a north arrow
// and a scale bar; above it a title, wrapped to the picture's width; along its
// frame map coordinates with the axes' names when the grid has a coordinate system
// (a raster's own, or NAME.prj beside a text grid). Written as PNG, SVG or PDF by
// the output name's extension; one grid cell is scale x scale points (pixels of a
// PNG at 72 dots per inch), or as large as a page of paper holds the map.
//
// What the grid holds is read from the file where terrastab wrote it (the metadata
// item TERRASTAB_OUTPUT, the band's description and unit, a colour table with
// category names), given by the request, or guessed from the values.
#include <optional>
#include <string>

#include "cli/map_colours.h"
#include "grid/status.h"

namespace ops_cli {
class GridFiles;
}

// The scale that draws the grid's longer side within about 800 pixels (at least 1).
int automaticScale(int ncols, int nrows);

// A sheet of paper, in points (1/72 inch), portrait.
struct PageSize {
  double width = 0.0;
  double height = 0.0;
};
// A4, A3 or letter by name; nothing for another name.
std::optional<PageSize> pageSizeOf(const std::string& name);

struct MapRequest {
  const char* gridName = nullptr;
  const char* reliefName = nullptr;  // null: no relief grid
  const char* inventoryName = nullptr;  // null: no inventory drawn over the map
  const char* outputName = nullptr;  // null: standard output (PNG)
  int format = FORMAT_ARCINFO;
  int band = 1;                      // of a raster grid, for what the file says of it
  std::optional<MapKind> kind;       // empty: as the file says, or guessed from the values
  std::optional<std::string> title;  // empty: the quantity and the grid's file name; "": none
  std::optional<std::string> legendLabel;  // the quantity the legend names (default: as the file says)
  std::optional<std::string> unit;         // its unit ("": none)
  int scale = 0;                     // 0: automaticScale (without a page)
  std::optional<PageSize> page;      // the picture is this sheet (landscape already applied)
  double dpi = 72.0;                 // PNG pixels per inch
  int verbose = 1;
  // A grid drawn as log10(q/T) by request whose values cannot be that is questioned
  // with a warning.
  bool questionQoverT = true;
  // When set, the grid and the relief are read through these files (rasters
  // included) instead of by name with `format`.
  ops_cli::GridFiles* files = nullptr;
};

// Reads the grid (and the relief grid, and the inventory), draws and writes the map; messages through
// printMessage, as the operations do. The output name's extension must be one
// draw::formatOfOutput knows (the caller checks it). Returns GRID_OK or the failing
// status.
GridStatus drawMap(const MapRequest& request);
