#include "draw/legend.h"

#include <algorithm>
#include <cmath>

#include "draw/text.h"
#include "draw/ticks.h"

namespace draw {

namespace {

constexpr double kTitleSize = 12.0;
constexpr double kLabelSize = 11.0;
constexpr double kTitleGap = 6.0;
constexpr double kSwatchWidth = 22.0;
constexpr double kSwatchHeight = 14.0;
constexpr double kRowHeight = 19.0;
constexpr double kLabelGap = 7.0;
constexpr double kBarWidth = 16.0;
constexpr double kTickLength = 4.0;

double titleHeight(cairo_t* cr, const std::string& title) {
  if (title.empty()) return 0.0;
  setFont(cr, kTitleSize, true);
  const TextSize t = measureText(cr, title);
  return t.ascent + t.descent + kTitleGap;
}

double titleWidth(cairo_t* cr, const std::string& title) {
  if (title.empty()) return 0.0;
  setFont(cr, kTitleSize, true);
  return measureText(cr, title).width;
}

void drawTitle(cairo_t* cr, const std::string& title, double left, double top) {
  if (title.empty()) return;
  setFont(cr, kTitleSize, true);
  setSource(cr, kBlack);
  drawText(cr, title, left, top, HAlign::Left, VAlign::Top);
}

// The ticks of a bar and their labels: round values, or the one value of a bar
// without a range.
Ticks barTicks(const ColourBar& bar) {
  Ticks t = niceTicks(bar.min, bar.max, std::max(2, static_cast<int>(bar.length / 40.0)));
  if (t.values.empty()) t.values = {bar.min};
  return t;
}

}  // namespace

Extent SwatchLegend::measure(cairo_t* cr) const {
  double width = titleWidth(cr, title);
  setFont(cr, kLabelSize);
  for (const SwatchEntry& e : entries)
    width = std::max(width, kSwatchWidth + kLabelGap + measureText(cr, e.label).width);
  return {width, titleHeight(cr, title) + kRowHeight * static_cast<double>(entries.size())};
}

void SwatchLegend::draw(cairo_t* cr, double left, double top) const {
  cairo_save(cr);
  drawTitle(cr, title, left, top);
  double y = std::round(top + titleHeight(cr, title));
  left = std::round(left);
  setFont(cr, kLabelSize);
  cairo_set_line_width(cr, 1.0);
  for (const SwatchEntry& e : entries) {
    // Whole pixels, so a swatch holds its exact colour inside its outline.
    setSource(cr, e.colour);
    cairo_rectangle(cr, left, y, kSwatchWidth, kSwatchHeight);
    cairo_fill(cr);
    setSource(cr, kGrey);
    cairo_rectangle(cr, left + 0.5, y + 0.5, kSwatchWidth - 1.0, kSwatchHeight - 1.0);
    cairo_stroke(cr);
    setSource(cr, kBlack);
    drawText(cr, e.label, left + kSwatchWidth + kLabelGap, y + kSwatchHeight / 2.0, HAlign::Left, VAlign::Middle);
    y += kRowHeight;
  }
  cairo_restore(cr);
}

Extent ColourBar::measure(cairo_t* cr) const {
  const Ticks t = barTicks(*this);
  setFont(cr, kLabelSize);
  double labels = 0.0;
  for (double v : t.values) labels = std::max(labels, measureText(cr, tickLabel(v, t.step)).width);
  const TextSize one = measureText(cr, "0");
  // Half a label sticks out above the top tick and below the bottom one.
  return {std::max(titleWidth(cr, title), kBarWidth + kTickLength + 3.0 + labels),
          titleHeight(cr, title) + one.ascent / 2.0 + length + one.ascent / 2.0 + one.descent};
}

void ColourBar::draw(cairo_t* cr, double left, double top) const {
  cairo_save(cr);
  drawTitle(cr, title, left, top);
  const double titleSpace = titleHeight(cr, title);
  setFont(cr, kLabelSize);
  const TextSize one = measureText(cr, "0");
  left = std::round(left);
  const double barTop = std::round(top + titleSpace + one.ascent / 2.0);
  const double barBottom = barTop + std::round(length);
  // The colours as horizontal bands from the bottom up, the last at the top.
  const std::size_t n = colours.size();
  for (std::size_t k = 0; k < n; ++k) {
    const double y0 = barBottom - (barBottom - barTop) * static_cast<double>(k + 1) / static_cast<double>(n);
    const double y1 = barBottom - (barBottom - barTop) * static_cast<double>(k) / static_cast<double>(n);
    setSource(cr, colours[k]);
    cairo_rectangle(cr, left, std::floor(y0), kBarWidth, std::ceil(y1) - std::floor(y0));
    cairo_fill(cr);
  }
  cairo_set_line_width(cr, 1.0);
  setSource(cr, kGrey);
  cairo_rectangle(cr, left + 0.5, barTop + 0.5, kBarWidth - 1.0, barBottom - barTop - 1.0);
  cairo_stroke(cr);

  setSource(cr, kBlack);
  const Ticks t = barTicks(*this);
  const double span = max - min;
  for (double v : t.values) {
    const double f = span > 0.0 ? (v - min) / span : 0.5;
    const double y = std::round(barBottom - f * (barBottom - barTop)) + 0.5;
    cairo_move_to(cr, left + kBarWidth, y);
    cairo_line_to(cr, left + kBarWidth + kTickLength, y);
    cairo_stroke(cr);
    drawText(cr, tickLabel(v, t.step), left + kBarWidth + kTickLength + 3.0, y, HAlign::Left, VAlign::Middle);
  }
  cairo_restore(cr);
}

}  // namespace draw
