#include "draw/text.h"

namespace draw {

void setFont(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

TextSize measureText(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  return {extents.x_advance, font.ascent, font.descent};
}

void drawText(cairo_t* cr, const std::string& text, double x, double y, HAlign h, VAlign v, double angle) {
  const TextSize size = measureText(cr, text);
  double dx = 0.0, dy = 0.0;
  switch (h) {
    case HAlign::Left: break;
    case HAlign::Centre: dx = -size.width / 2.0; break;
    case HAlign::Right: dx = -size.width; break;
  }
  switch (v) {
    case VAlign::Top: dy = size.ascent; break;
    case VAlign::Middle: dy = (size.ascent - size.descent) / 2.0; break;
    case VAlign::Baseline: break;
    case VAlign::Bottom: dy = -size.descent; break;
  }
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, -angle);
  cairo_move_to(cr, dx, dy);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

}  // namespace draw
