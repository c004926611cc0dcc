#pragma once
// A north arrow: an arrowhead pointing up (half black, half white) with an "N"
// above it, for maps whose northern edge is at the top.
#include <cairo.h>

#include "draw/legend.h"

namespace draw {

struct NorthArrow {
  double height = 40.0;  // of the arrowhead, without the letter

  Extent measure(cairo_t* cr) const;
  void draw(cairo_t* cr, double left, double top) const;
};

}  // namespace draw
