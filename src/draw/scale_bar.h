#pragma once
// A scale bar: a black and a white half of a round length in map units, labelled
// 0 at its start and the length with the unit at its end.
#include <cairo.h>

#include <string>

#include "draw/legend.h"

namespace draw {

struct ScaleBar {
  double unitsPerPixel = 1.0;  // map units a pixel (or point) of the map spans
  double maxLength = 150.0;    // the longest bar that fits, in pixels or points
  std::string unit;            // e.g. "m"; empty: none written

  // The bar's length in map units: the largest 1, 2 or 5 times a power of ten
  // that fits in maxLength.
  double groundLength() const;
  Extent measure(cairo_t* cr) const;
  void draw(cairo_t* cr, double left, double top) const;
};

}  // namespace draw
