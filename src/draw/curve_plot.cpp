/*
 * Draws a white page with title, grid, ticks, curves, frame and notes, in an order that decides
 * what covers what. The title is wrapped first because its number of lines sets the top of the
 * frame, and everything after that is placed through the frame's mapping from data to canvas. The
 * curves are drawn under a clip that is lifted before the frame and notes. writeCurvePlot wraps
 * this with the choice of format, a canvas and the writing of the file.
 */
#include "draw/curve_plot.h"

#include <cmath>
#include <cstdio>

#include "draw/text.h"
#include "draw/ticks.h"

namespace draw {

namespace {

constexpr double kTitleSize = 16.0;
constexpr double kLabelSize = 13.0;
constexpr double kTickSize = 11.0;
constexpr double kTickLength = 5.0;
constexpr Rgb kGridLine{0xe0, 0xe0, 0xe0};

// Data to canvas coordinates within the frame [left, right] x [top, bottom].
struct Frame {
  double left, top, right, bottom;
  double xmin, xmax, ymin, ymax;
  // Linear in x: with a frame from 72 to 616 and a range of 0 to 1, 0.25 lands at 72 + 0.25 * 544
  // = 208. The range must not be empty, or this divides by zero.
  double px(double x) const { return left + (x - xmin) / (xmax - xmin) * (right - left); }
  // Canvas y grows downwards, so the offset is taken up from the bottom edge.
  double py(double y) const { return bottom - (y - ymin) / (ymax - ymin) * (bottom - top); }
};

}  // namespace

void drawCurvePlot(Canvas& canvas, const CurvePlot& plot) {
  cairo_t* cr = canvas.context();
  const double w = canvas.width(), h = canvas.height();
  cairo_save(cr);
  setSource(cr, kWhite);
  cairo_paint(cr);

  // Both axes must have a finite, increasing range, NaN failing the comparisons; otherwise both
  // fall back to 0 to 1, even if just one is bad. Testing the difference also catches two finite
  // limits whose distance overflows.
  const bool ranges = plot.x.max > plot.x.min && plot.y.max > plot.y.min && std::isfinite(plot.x.max - plot.x.min) &&
                      std::isfinite(plot.y.max - plot.y.min);
  // A title wider than the plot wraps (and "\n" breaks it); each further line
  // lowers the frame.
  setFont(cr, kTitleSize, true);
  // The title font has to be set before this, as the wrapping depends on the width of the text in
  // it.
  const std::vector<std::string> titleLines = wrapText(cr, plot.title, w - 48.0);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  const double lineStep = font.ascent + font.descent + 2.0;
  const double extraLines = titleLines.size() > 1 ? static_cast<double>(titleLines.size() - 1) : 0.0;
  // The margins hold the labels: 72 on the left, 24 on the right, 56 below. A 640 x 480 plot with
  // a one-line title gets a frame from 72 to 616 and from 44 to 424; without a title the top moves
  // up to 20.
  const Frame f{72.0, titleLines.empty() ? 20.0 : 44.0 + extraLines * lineStep, w - 24.0, h - 56.0,
                ranges ? plot.x.min : 0.0, ranges ? plot.x.max : 1.0, ranges ? plot.y.min : 0.0,
                ranges ? plot.y.max : 1.0};

  if (titleLines.size() == 1) {
    setSource(cr, kBlack);
    drawText(cr, titleLines[0], (f.left + f.right) / 2.0, f.top / 2.0, HAlign::Centre, VAlign::Middle);
  } else {
    setSource(cr, kBlack);
    double y = 12.0;
    for (const std::string& line : titleLines) {
      drawText(cr, line, (f.left + f.right) / 2.0, y, HAlign::Centre, VAlign::Top);
      y += lineStep;
    }
  }

  // Grid lines and ticks at round values, with their labels outside the frame.
  const Ticks xt = niceTicks(f.xmin, f.xmax, 5), yt = niceTicks(f.ymin, f.ymax, 5);
  cairo_set_line_width(cr, 1.0);
  setSource(cr, kGridLine);
  for (double x : xt.values) {
    // A line one unit wide centred on a half covers exactly one pixel: 344.5 fills column 344,
    // where 344 would smear over two. The ticks below use the same rounding, so they meet their
    // grid lines.
    const double p = std::round(f.px(x)) + 0.5;
    cairo_move_to(cr, p, f.top);
    cairo_line_to(cr, p, f.bottom);
  }
  for (double y : yt.values) {
    const double p = std::round(f.py(y)) + 0.5;
    cairo_move_to(cr, f.left, p);
    cairo_line_to(cr, f.right, p);
  }
  cairo_stroke(cr);

  setSource(cr, kBlack);
  setFont(cr, kTickSize);
  for (double x : xt.values) {
    const double p = std::round(f.px(x)) + 0.5;
    cairo_move_to(cr, p, f.bottom);
    cairo_line_to(cr, p, f.bottom + kTickLength);
    drawText(cr, tickLabel(x, xt.step), p, f.bottom + kTickLength + 2.0, HAlign::Centre, VAlign::Top);
  }
  for (double y : yt.values) {
    const double p = std::round(f.py(y)) + 0.5;
    cairo_move_to(cr, f.left - kTickLength, p);
    cairo_line_to(cr, f.left, p);
    drawText(cr, tickLabel(y, yt.step), f.left - kTickLength - 3.0, p, HAlign::Right, VAlign::Middle);
  }
  cairo_stroke(cr);
  setFont(cr, kLabelSize);
  if (!plot.x.label.empty())
    drawText(cr, plot.x.label, (f.left + f.right) / 2.0, h - 8.0, HAlign::Centre, VAlign::Bottom);
  if (!plot.y.label.empty())
    drawText(cr, plot.y.label, 16.0, (f.top + f.bottom) / 2.0, HAlign::Centre, VAlign::Middle, M_PI / 2.0);

  // The curves, clipped to the frame.
  cairo_save(cr);
  // The clip, dashes and line settings last until the inner restore; without it they would also
  // affect the frame and the notes.
  cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
  cairo_clip(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (const Curve& curve : plot.curves) {
    const double dash[] = {6.0, 4.0};
    // Set for every curve, since a dash pattern stays in the context; a count of 0 turns dashing
    // off after a dashed curve.
    cairo_set_dash(cr, dash, curve.dashed ? 2 : 0, 0.0);
    cairo_set_line_width(cr, curve.width);
    setSource(cr, curve.colour);
    // Tells whether the last point can be joined to the next. A non-finite point clears it, so the
    // line resumes with a move; a finite point alone between two gaps draws nothing.
    bool open = false;
    for (const PlotPoint& q : curve.points) {
      if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
        open = false;
        continue;
      }
      if (open) cairo_line_to(cr, f.px(q.x), f.py(q.y));
      else cairo_move_to(cr, f.px(q.x), f.py(q.y));
      open = true;
    }
    cairo_stroke(cr);
  }
  cairo_restore(cr);

  // The frame over the curves' ends, then the notes.
  setSource(cr, kBlack);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, std::round(f.left) + 0.5, std::round(f.top) + 0.5, std::round(f.right - f.left),
                  std::round(f.bottom - f.top));
  cairo_stroke(cr);
  setFont(cr, kLabelSize);
  // Notes are not clipped, so one near the edge may run past the frame.
  for (const PlotNote& note : plot.notes)
    drawText(cr, note.text, f.px(note.x), f.py(note.y), HAlign::Left, VAlign::Baseline);
  cairo_restore(cr);
}

GridStatus writeCurvePlot(const CurvePlot& plot, const char* name, const char* who, int width, int height,
                          textfile::PendingOutputs* group) {
  const std::optional<Format> format = formatOfOutput(name);
  // A null name always yields PNG, so name is not null when it is printed here.
  if (!format) {
    std::fprintf(stderr, "%s: %s: a picture's name ends in %s ...\n", who, name, kFormatChoices);
    return GRID_BAD_ARGUMENT;
  }
  Canvas canvas(*format, width, height);
  drawCurvePlot(canvas, plot);
  return canvas.write(name, who, group);
}

}  // namespace draw
