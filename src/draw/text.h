#pragma once
// Text on a canvas: one font family, DejaVu Sans, for every picture, placed by an
// anchor point so labels can be set against axes, ticks and swatches.
#include <cairo.h>

#include <string>
#include <vector>

namespace draw {

inline constexpr const char* kFontFamily = "DejaVu Sans";

enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Middle, Baseline, Bottom };

// Selects the family at `size` (points or pixels, as the canvas measures).
void setFont(cairo_t* cr, double size, bool bold = false);

struct TextSize {
  double width = 0.0;
  double ascent = 0.0;   // of the font, above the baseline
  double descent = 0.0;  // of the font, below the baseline
};
// The advance width of the text and the ascent and descent of the current font.
TextSize measureText(cairo_t* cr, const std::string& text);

// Draws the text in the current source colour with its anchor at (x, y); `angle`
// in radians turns it counter-clockwise about the anchor (pi/2: reading upwards).
void drawText(cairo_t* cr, const std::string& text, double x, double y, HAlign h, VAlign v, double angle = 0.0);

// The lines of a text set in the current font: broken at line ends and at the two
// characters "\n" (as a shell passes them in quotes), then between words so that
// no line is wider than maxWidth (a word wider than that stands on its own line).
// Spaces at the ends of a line are dropped; an empty text has no lines.
std::vector<std::string> wrapText(cairo_t* cr, const std::string& text, double maxWidth);

// The height of `lines` lines of the current font, each line the font's ascent
// plus its descent (plus `leading` between two lines).
double linesHeight(cairo_t* cr, std::size_t lines, double leading = 2.0);

}  // namespace draw
