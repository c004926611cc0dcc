/*
 * Paints an arrowhead with the letter N over it and reports the room it takes. Both methods select
 * the same bold font before measuring the letter, so the height from measure matches what draw
 * covers downwards from top.
 */
#include "draw/north_arrow.h"

#include "draw/text.h"

namespace draw {

namespace {
constexpr double kLetterSize = 13.0;
constexpr double kLetterGap = 3.0;
}  // namespace

Extent NorthArrow::measure(cairo_t* cr) const {
  setFont(cr, kLetterSize, true);
  const TextSize n = measureText(cr, "N");
  return {height / 2.0, n.ascent + kLetterGap + height};
}

void NorthArrow::draw(cairo_t* cr, double left, double top) const {
  cairo_save(cr);
  setFont(cr, kLetterSize, true);
  const TextSize n = measureText(cr, "N");
  const double w = height / 2.0;
  const double cx = left + w / 2.0;
  setSource(cr, kBlack);
  drawText(cr, "N", cx, top, HAlign::Centre, VAlign::Top);
  const double tip = top + n.ascent + kLetterGap;
  const double base = tip + height;
  // The notch sits a quarter of the height above the base corners: at height 40 the head is 20
  // wide and its notch 10 up.
  const double notch = base - height / 4.0;
  // Left half filled black, right half white, both outlined.
  cairo_move_to(cr, cx, tip);
  cairo_line_to(cr, left, base);
  cairo_line_to(cr, cx, notch);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_move_to(cr, cx, tip);
  cairo_line_to(cr, left + w, base);
  cairo_line_to(cr, cx, notch);
  cairo_close_path(cr);
  setSource(cr, kWhite);
  // Keeping the path lets the stroke below outline this half; a plain fill would clear it.
  cairo_fill_preserve(cr);
  setSource(cr, kBlack);
  cairo_set_line_width(cr, 1.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace draw
