#pragma once
// Text on a canvas: one font family, DejaVu Sans, for every picture, placed by an
// anchor point so labels can be set against axes, ticks and swatches.
#include <cairo.h>

#include <string>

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

}  // namespace draw
