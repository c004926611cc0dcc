/*
 * Picks a round ground length that fits the space, then sizes and paints a two-tone bar with a
 * label centred on each end. measure and draw both start from groundLength and the same font, so
 * the layout and the picture agree up to the rounding in draw.
 */
#include "draw/scale_bar.h"

#include <cmath>

#include "draw/text.h"
#include "draw/ticks.h"

namespace draw {

namespace {
constexpr double kLabelSize = 11.0;
constexpr double kBarHeight = 6.0;
constexpr double kLabelGap = 3.0;

std::string endLabel(double value, double step, const std::string& unit) {
  return tickLabel(value, step) + (unit.empty() ? "" : " " + unit);
}
}  // namespace

double ScaleBar::groundLength() const {
  const double most = maxLength * unitsPerPixel;
  // The negated test also turns away NaN; draw paints nothing for the 0 returned here.
  if (!(most > 0.0) || !std::isfinite(most)) return 0.0;
  const double power = std::pow(10.0, std::floor(std::log10(most)));
  // Largest multiple first: 150 map units give a power of 100, where 500 and 200 are too long and
  // 100 fits. The tolerance keeps an exact fit that rounding pushed just over.
  for (double m : {5.0, 2.0, 1.0})
    if (m * power <= most * (1.0 + 1e-12)) return m * power;
  return power;
}

Extent ScaleBar::measure(cairo_t* cr) const {
  const double ground = groundLength();
  setFont(cr, kLabelSize);
  const TextSize last = measureText(cr, endLabel(ground, ground / 2.0, unit));
  const TextSize first = measureText(cr, "0");
  const double bar = ground / unitsPerPixel;
  // The labels are centred on the ends: half of each sticks out.
  return {first.width / 2.0 + bar + last.width / 2.0, kBarHeight + kLabelGap + last.ascent + last.descent};
}

void ScaleBar::draw(cairo_t* cr, double left, double top) const {
  const double ground = groundLength();
  if (!(ground > 0.0)) return;
  cairo_save(cr);
  setFont(cr, kLabelSize);
  // The 0 is centred on the bar's start, so the bar begins half that label to the right of left.
  const double x0 = std::round(left + measureText(cr, "0").width / 2.0);
  const double length = std::round(ground / unitsPerPixel);
  const double half = std::round(length / 2.0);
  top = std::round(top);
  setSource(cr, kBlack);
  cairo_rectangle(cr, x0, top, half, kBarHeight);
  cairo_fill(cr);
  setSource(cr, kWhite);
  // The white part takes the remainder, so an odd length still adds up: 75 splits into 38 and 37.
  cairo_rectangle(cr, x0 + half, top, length - half, kBarHeight);
  cairo_fill(cr);
  setSource(cr, kBlack);
  cairo_set_line_width(cr, 1.0);
  // Inset by half the line width, the outline stays within the bar's outer edges.
  cairo_rectangle(cr, x0 + 0.5, top + 0.5, length - 1.0, kBarHeight - 1.0);
  cairo_stroke(cr);
  const double y = top + kBarHeight + kLabelGap;
  drawText(cr, "0", x0, y, HAlign::Centre, VAlign::Top);
  drawText(cr, endLabel(ground, ground / 2.0, unit), x0 + length, y, HAlign::Centre, VAlign::Top);
  cairo_restore(cr);
}

}  // namespace draw
