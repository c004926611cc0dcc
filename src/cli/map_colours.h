#pragma once
// The colours of a map's cells, by what the grid holds (MapKind):
//   elevation, slope, curvature, area, probability, wetness index, hillshade and any
//   other grid: a colour ramp over the drawn values (area on a logarithmic scale,
//   curvature symmetric about 0, probability over 0 to 1, aspect round the compass);
//   log10(q/T): the seven stability classes; critical rainfall: classes of round
//   bounds on a logarithmic scale, with 0 (fails when dry) and +infinity (stable
//   when saturated) as classes of their own; class rasters: their own colour table,
//   or a palette of distinct colours by code.
// A relief (the project's hillshade of an elevation grid with the same header)
// shades the colours; an elevation grid shades itself. Cells that are nodata or
// NaN, and infinite cells other than a rainfall's, are transparent.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/stability_classes.h"

class Grid;
enum class MapKind {
  Elevation,
  Slope,
  Aspect,
  Curvature,
  Area,
  QoverT,
  Rainfall,
  Classes,
  Probability,
  Wetness,
  Hillshade,
  Generic
};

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

// The kind a grid looks like when nothing says what it holds: a stability grid
// when every value lies within [-10, 0) or is +10; a slope grid when every value
// lies within [0, pi/2] (radians); an elevation grid otherwise.
MapKind guessMapKind(const Grid& grid, int field);

// The kind of a grid by the output kind terrastab wrote into it (the metadata item
// TERRASTAB_OUTPUT: "slope", "critical-rainfall", ...); nothing for a kind that
// says nothing of how to draw it (a converted grid, cell arithmetic) or none.
std::optional<MapKind> kindOfOutput(const std::string& outputKind);

// The lowest and the highest value that can be drawn (valid and finite).
struct ValueRange {
  double min = 0.0;
  double max = 0.0;
  bool any = false;
};
ValueRange drawableRange(const Grid& grid, int field);

// A class of a class map: the cells of value `code`.
struct ClassEntry {
  double code = 0.0;
  Rgba colour;
  std::string name;
};

// What a raster says of its classes: entry k for code k (a GDAL colour table and
// its category names); an entry of alpha 0 is a code not drawn.
struct ClassTableEntry {
  std::string name;
  Rgba colour;
};

// How the cells of a map become colours, and what its legend shows.
struct CellColours {
  MapKind kind = MapKind::Elevation;
  // A ramp: the grid values lo .. hi run along it (in log10 when logarithmic);
  // values beyond it take its ends.
  std::vector<Rgba> ramp;  // the ramp sampled evenly, for the legend's bar
  double lo = 0.0, hi = 0.0;
  bool logarithmic = false;
  // Classes: the cells whose value is a code (class maps), or whose value lies in
  // [bounds[k - 1], bounds[k]) (rainfall: class 0 below bounds[0], the last from
  // the last bound up).
  std::vector<ClassEntry> classes;
  std::vector<double> bounds;
  // Rainfall: 0 (fails when dry) and +infinity (stable when saturated).
  ClassEntry dry, saturated;
  // Aspect: the value of flat cells, drawn grey.
  std::optional<double> flatValue;
  Rgba colourOf(double value, double nodata) const;
};

// The colours of a map of `kind` of the field; the class table of a class raster
// (empty: none), the flat cells' value of an aspect grid. stabilityColour's classes
// for log10(q/T).
CellColours cellColours(MapKind kind, const Grid& grid, int field, const std::vector<ClassTableEntry>& classTable,
                        std::optional<double> flatValue);

// The names of flow directions (0 east ... 7 north-east, -1 none) as a class table
// gives them; the codes -1 to 7 of a flow-direction grid.
std::vector<ClassEntry> flowDirectionClasses();

// One pixel a cell, the northern row at the top. shadeField >= 0: a field of the
// project's hillshade (1 to 255, nodata where it has none) whose light shades the
// colours. southFirst: row 0 of the grid is its southern row (Surfer files).
Image renderCells(const Grid& grid, int field, const CellColours& colours, int shadeField, bool southFirst);

// The azimuth of the light from the north-west for the project's hillshade of a
// grid whose row 0 is its southern row (southFirst), or northern row.
double northWestLight(bool southFirst);
