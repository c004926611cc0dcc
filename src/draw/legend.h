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

// How a swatch shows its entry: a filled box (a class), the outline of a box (the
// polygons of an overlay), a dot (its points).
enum class SwatchStyle { Fill, Outline, Dot };

struct SwatchEntry {
  Rgb colour;
  std::string label;
  SwatchStyle style = SwatchStyle::Fill;
};

// A title set over lines no wider than `width` (draw::wrapText), in the legends' title font.
std::vector<std::string> legendTitleLines(cairo_t* cr, const std::string& title, double width);

struct SwatchLegend {
  std::string title;
  std::vector<SwatchEntry> entries;  // drawn top to bottom
  double titleWidth = 1e9;           // the title is wrapped to this width

  Extent measure(cairo_t* cr) const;
  void draw(cairo_t* cr, double left, double top) const;
};

// A tick of a colour bar with a label of its own ("0 (N)").
struct BarTick {
  double value = 0.0;
  std::string label;
};

struct ColourBar {
  std::string title;         // the quantity and its unit, e.g. "elevation (m)"
  std::vector<Rgb> colours;  // evenly spaced from min (bottom) to max (top)
  double min = 0.0;
  double max = 1.0;  // equal to min: one colour, the range widened for its ticks
  double length = 160.0;
  double titleWidth = 1e9;   // the title is wrapped to this width
  // The colours are spaced evenly in log10 of the value (0 < min < max).
  bool logarithmic = false;
  // Ticks of their own; empty: round values, at least three (draw/ticks.h).
  std::vector<BarTick> ticks;

  // The ticks drawn and the range they are placed on: round values within the
  // range, at least three; a range of one value is widened around it by a round
  // step so that it too gets three.
  std::vector<BarTick> shownTicks(double& lo, double& hi) const;

  Extent measure(cairo_t* cr) const;
  void draw(cairo_t* cr, double left, double top) const;
};

}  // namespace draw
