#pragma once
// An x-y plot of curves: a frame with ticks and labels on both axes, a title, the
// curves as lines (solid or dashed) in the order given, and text notes placed in
// data coordinates. Drawn on a white page.
#include <string>
#include <vector>

#include "draw/canvas.h"
#include "draw/colour.h"

namespace draw {

struct PlotPoint {
  double x = 0.0;
  double y = 0.0;
};

struct Curve {
  std::vector<PlotPoint> points;  // joined in this order; non-finite points break the line
  Rgb colour = kBlack;
  double width = 2.0;  // line width in pixels or points
  bool dashed = false;
};

struct PlotAxis {
  std::string label;
  double min = 0.0;
  double max = 1.0;  // must exceed min
};

struct PlotNote {
  std::string text;
  double x = 0.0;  // data coordinates of the text's left end, on its baseline
  double y = 0.0;
};

struct CurvePlot {
  std::string title;
  PlotAxis x;
  PlotAxis y;
  std::vector<Curve> curves;
  std::vector<PlotNote> notes;
};

// Default size of a plot: 640 x 480 pixels (PNG) or points (SVG, PDF).
inline constexpr int kPlotWidth = 640;
inline constexpr int kPlotHeight = 480;

// Draws the plot over the whole canvas.
void drawCurvePlot(Canvas& canvas, const CurvePlot& plot);

// Draws the plot on a canvas of the format `name`'s extension asks for
// (formatOfOutput: PNG for standard output, which a null name means) and writes
// it (Canvas::write, messages prefixed with `who`). GRID_BAD_ARGUMENT with a
// message for a name of another extension, before anything is drawn.
GridStatus writeCurvePlot(const CurvePlot& plot, const char* name, const char* who, int width = kPlotWidth,
                          int height = kPlotHeight, textfile::PendingOutputs* group = nullptr);

}  // namespace draw
