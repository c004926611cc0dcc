/*
 * Measures and draws the two kinds of map legend, swatch lists and colour bars. For each, measure
 * and draw go through the same title wrapping and spacing constants, so a change to one must be
 * matched in the other or the reserved room no longer fits. The title helpers leave the title font
 * set in the context, which is why the label font is set again before labels are measured or
 * drawn. A colour bar gets both its ticks and the range to place them on from shownTicks, which
 * keeps the two consistent.
 */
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

// Includes the gap below the title, and is 0 for an empty title so that the entries start right at
// the top.
double titleHeight(cairo_t* cr, const std::string& title, double width) {
  if (title.empty()) return 0.0;
  setFont(cr, kTitleSize, true);
  return linesHeight(cr, wrapText(cr, title, width).size()) + kTitleGap;
}

// Gives the widest line after wrapping, which can be well under the width allowed.
double titleWidthOf(cairo_t* cr, const std::string& title, double width) {
  if (title.empty()) return 0.0;
  setFont(cr, kTitleSize, true);
  double widest = 0.0;
  for (const std::string& line : wrapText(cr, title, width)) widest = std::max(widest, measureText(cr, line).width);
  return widest;
}

void drawTitle(cairo_t* cr, const std::string& title, double left, double top, double width) {
  if (title.empty()) return;
  setFont(cr, kTitleSize, true);
  setSource(cr, kBlack);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  double y = top;
  for (const std::string& line : wrapText(cr, title, width)) {
    drawText(cr, line, left, y, HAlign::Left, VAlign::Top);
    // This step must agree with what linesHeight counts in titleHeight, or the title would run
    // into the entries or leave a hole.
    y += font.ascent + font.descent + 2.0;
  }
}

}  // namespace

// Leaves the title font set in the caller's context.
std::vector<std::string> legendTitleLines(cairo_t* cr, const std::string& title, double width) {
  setFont(cr, kTitleSize, true);
  return wrapText(cr, title, width);
}

// The title wraps to the wider of its width and the entries' own.
static double swatchTitleWidth(cairo_t* cr, const SwatchLegend& legend) {
  // With a titleWidth of 100 and a longest label of 90, the entries need 22 + 7 + 90 = 119, so the
  // title may use 119 too.
  setFont(cr, kLabelSize);
  double width = legend.titleWidth;
  for (const SwatchEntry& e : legend.entries)
    width = std::max(width, kSwatchWidth + kLabelGap + measureText(cr, e.label).width);
  return width;
}

Extent SwatchLegend::measure(cairo_t* cr) const {
  const double wrap = swatchTitleWidth(cr, *this);
  double width = titleWidthOf(cr, title, wrap);
  setFont(cr, kLabelSize);
  for (const SwatchEntry& e : entries)
    width = std::max(width, kSwatchWidth + kLabelGap + measureText(cr, e.label).width);
  // The labels were measured above, before titleHeight changes the font again. Three entries add 3
  // * 19 = 57 to the title's height.
  return {width, titleHeight(cr, title, wrap) + kRowHeight * static_cast<double>(entries.size())};
}

void SwatchLegend::draw(cairo_t* cr, double left, double top) const {
  cairo_save(cr);
  const double wrap = swatchTitleWidth(cr, *this);
  drawTitle(cr, title, left, top, wrap);
  // The row height is a whole number, so rounding the first row keeps all the rows on whole
  // pixels.
  double y = std::round(top + titleHeight(cr, title, wrap));
  left = std::round(left);
  setFont(cr, kLabelSize);
  cairo_set_line_width(cr, 1.0);
  for (const SwatchEntry& e : entries) {
    // Whole pixels, so a swatch holds its exact colour inside its outline.
    switch (e.style) {
      case SwatchStyle::Fill:
        setSource(cr, e.colour);
        cairo_rectangle(cr, left, y, kSwatchWidth, kSwatchHeight);
        cairo_fill(cr);
        setSource(cr, kGrey);
        // Moved in by half a unit, the outline covers the outermost pixels of the 22 x 14 box and
        // leaves 20 x 12 of pure colour.
        cairo_rectangle(cr, left + 0.5, y + 0.5, kSwatchWidth - 1.0, kSwatchHeight - 1.0);
        cairo_stroke(cr);
        break;
      case SwatchStyle::Outline:
        // As an overlay draws its polygons: a white line under a thinner coloured one.
        cairo_new_path(cr);
        cairo_rectangle(cr, left + 2.0, y + 2.0, kSwatchWidth - 4.0, kSwatchHeight - 4.0);
        setSource(cr, kWhite);
        cairo_set_line_width(cr, 3.0);
        // Keeps the path for the coloured stroke; 3.0 under 1.5 leaves a white rim of 0.75 on
        // either side.
        cairo_stroke_preserve(cr);
        setSource(cr, e.colour);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        // Back to the width that a Fill entry further down relies on.
        cairo_set_line_width(cr, 1.0);
        break;
      case SwatchStyle::Dot:
        cairo_new_path(cr);  // the label's text leaves a current point
        // A circle of radius 3.5, filled white and ringed in colour, about 8.5 across with its
        // stroke. Without the new path, a line would join the last label to the arc.
        cairo_arc(cr, left + kSwatchWidth / 2.0, y + kSwatchHeight / 2.0, 3.5, 0.0, 2.0 * M_PI);
        setSource(cr, kWhite);
        cairo_fill_preserve(cr);
        setSource(cr, e.colour);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1.0);
        break;
    }
    setSource(cr, kBlack);
    drawText(cr, e.label, left + kSwatchWidth + kLabelGap, y + kSwatchHeight / 2.0, HAlign::Left, VAlign::Middle);
    y += kRowHeight;
  }
  cairo_restore(cr);
}

// Sets lo and hi on every path, and draw must place the ticks by these rather than by min and max.
// Ticks given by the caller are returned as they are, with the range unwidened.
std::vector<BarTick> ColourBar::shownTicks(double& lo, double& hi) const {
  lo = min;
  hi = max;
  std::vector<BarTick> shown;
  if (!ticks.empty()) return ticks;
  if (logarithmic && min > 0.0 && max > min) {
    for (double v : logTicks(min, max).values) shown.push_back({v, logTickLabel(v)});
    // A range with fewer than three logarithmic ticks falls through to round linear values; draw
    // still places those by log10.
    if (shown.size() >= 3) return shown;
    shown.clear();
  }
  if (!(hi > lo) && std::isfinite(lo)) {
    // One value: a round step about it, a tenth of its order of magnitude.
    const double step = lo == 0.0 ? 1.0 : std::pow(10.0, std::floor(std::log10(std::fabs(lo))));
    lo -= step;
    hi += step;
  }
  // The count follows the bar's length, one per 40: 160 asks for 4, and bars shorter than 120 ask
  // for 2.
  const Ticks t = atLeastTicks(lo, hi, std::max(2, static_cast<int>(length / 40.0)));
  for (double v : t.values) shown.push_back({v, tickLabel(v, t.step)});
  return shown;
}

Extent ColourBar::measure(cairo_t* cr) const {
  double lo = 0.0, hi = 0.0;
  const std::vector<BarTick> t = shownTicks(lo, hi);
  setFont(cr, kLabelSize);
  double labels = 0.0;
  for (const BarTick& tick : t) labels = std::max(labels, measureText(cr, tick.label).width);
  // Taken while the label font is set, as the title helpers in the return below change it.
  const TextSize one = measureText(cr, "0");
  // Half a label sticks out above the top tick and below the bottom one.
  return {std::max(titleWidthOf(cr, title, titleWidth), kBarWidth + kTickLength + 3.0 + labels),
          titleHeight(cr, title, titleWidth) + one.ascent / 2.0 + length + one.ascent / 2.0 + one.descent};
}

void ColourBar::draw(cairo_t* cr, double left, double top) const {
  cairo_save(cr);
  drawTitle(cr, title, left, top, titleWidth);
  const double titleSpace = titleHeight(cr, title, titleWidth);
  setFont(cr, kLabelSize);
  const TextSize one = measureText(cr, "0");
  left = std::round(left);
  const double barTop = std::round(top + titleSpace + one.ascent / 2.0);
  const double barBottom = barTop + std::round(length);
  // The colours as horizontal bands from the bottom up, the last at the top.
  const std::size_t n = colours.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Both ends of the bar are whole pixels, so the rounding below never takes a band outside it.
    // With no colours the loop is skipped, and the outline and ticks are still drawn.
    const double y0 = barBottom - (barBottom - barTop) * static_cast<double>(k + 1) / static_cast<double>(n);
    const double y1 = barBottom - (barBottom - barTop) * static_cast<double>(k) / static_cast<double>(n);
    setSource(cr, colours[k]);
    // Rounding outwards closes the seams between bands. With 3 colours on 160, band 0 reaches
    // 53.33 up and is painted to 54; band 1 then starts at 53 and covers the shared row.
    cairo_rectangle(cr, left, std::floor(y0), kBarWidth, std::ceil(y1) - std::floor(y0));
    cairo_fill(cr);
  }
  cairo_set_line_width(cr, 1.0);
  setSource(cr, kGrey);
  cairo_rectangle(cr, left + 0.5, barTop + 0.5, kBarWidth - 1.0, barBottom - barTop - 1.0);
  cairo_stroke(cr);

  setSource(cr, kBlack);
  double lo = 0.0, hi = 0.0;
  const std::vector<BarTick> t = shownTicks(lo, hi);
  // A tick stands where its value lies on the bar, in log10 on a logarithmic one.
  const bool logScale = logarithmic && lo > 0.0 && hi > lo;
  for (const BarTick& tick : t) {
    // The middle of the bar is kept when the range is a single value, as with the caller's own
    // ticks and min equal to max.
    double f = 0.5;
    // From 1 to 1000, a tick at 10 gives 1/3, or about 53 up a bar of 160. The result is not
    // clamped, so a caller's tick outside the range lands beyond the bar.
    if (logScale) f = (std::log10(tick.value) - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
    else if (hi > lo) f = (tick.value - lo) / (hi - lo);
    const double y = std::round(barBottom - f * (barBottom - barTop)) + 0.5;
    cairo_move_to(cr, left + kBarWidth, y);
    cairo_line_to(cr, left + kBarWidth + kTickLength, y);
    cairo_stroke(cr);
    drawText(cr, tick.label, left + kBarWidth + kTickLength + 3.0, y, HAlign::Left, VAlign::Middle);
  }
  cairo_restore(cr);
}

}  // namespace draw
