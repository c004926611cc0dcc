#pragma once
// Legends of a map: a list of colour swatches with their names (classes), or a
// colour bar with ticks and a title holding the unit (continuous values). Each is
// measured first, so a layout can make room for it, then drawn at a top-left corner.
#include <cairo.h>

#include <string>
#include <vector>

#include "draw/colour.h"

namespace draw {

struct Extent {
  double width = 0.0;
  double height = 0.0;
};

struct SwatchEntry {
  Rgb colour;
  std::string label;
};

struct SwatchLegend {
  std::string title;
  std::vector<SwatchEntry> entries;  // drawn top to bottom

  Extent measure(cairo_t* cr) const;
  void draw(cairo_t* cr, double left, double top) const;
};

struct ColourBar {
  std::string title;         // the quantity and its unit, e.g. "elevation (m)"
  std::vector<Rgb> colours;  // evenly spaced from min (bottom) to max (top)
  double min = 0.0;
  double max = 1.0;  // equal to min: one colour, one tick
  double length = 160.0;

  Extent measure(cairo_t* cr) const;
  void draw(cairo_t* cr, double left, double top) const;
};

}  // namespace draw
