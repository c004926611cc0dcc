/*
 * Turns the scores of a calibration into a line plot of the ranking objective against the first
 * searched parameter. calibrationPlotRefusal has to be asked first, as calibrationPlot takes for
 * granted that one or two parameters were searched. The points are gathered into one line per zone
 * or per value of the second parameter, and their range sets the axes. Legend entries are drawn as
 * short curves and notes in a band added above the data, and the best set of each group is
 * labelled last.
 */
#include "cli/calibration_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace ops_cli {

namespace {

// Distinct colours for the lines, in turn.
constexpr draw::Rgb kLineColours[] = {{0x1f, 0x77, 0xb4}, {0xd6, 0x27, 0x28}, {0x2c, 0xa0, 0x2c}, {0xff, 0x7f, 0x0e},
                                      {0x94, 0x67, 0xbd}, {0x8c, 0x56, 0x4b}, {0xe3, 0x77, 0xc2}, {0x17, 0xbe, 0xcf}};

// Indices come in ascending order, so density precedes friction angle: the first found becomes the
// x axis and the second tells the lines apart.
std::vector<int> searched(const model::SearchPlan& plan) {
  std::vector<int> found;
  for (int p = 0; p < model::kSoilParameters; ++p)
    if ((plan.cohesive || p < 2) && plan.parameters[p].searched()) found.push_back(p);
  return found;
}

// The axis label of a parameter: its table column name and unit.
std::string axisLabel(int p) {
  static const char* const kUnits[model::kSoilParameters] = {"kg/m3", "degrees", "m", "N/m2"};
  return std::string(model::kSoilColumnNames[p]) + " (" + kUnits[p] + ")";
}

}  // namespace

std::string calibrationPlotRefusal(const model::SearchPlan& plan, bool zones) {
  const std::size_t n = searched(plan).size();
  if (n == 0) return "--plot draws the objective over a searched parameter: give one a range (MIN:MAX:STEP)";
  if (n > 2) return "--plot draws the objective over one or two searched parameters, not " + std::to_string(n);
  if (n == 2 && plan.kind == model::SearchKind::LatinHypercube)
    return "--plot draws two parameters as lines of a grid search; a Latin hypercube's sets are scattered: plot "
           "the --table's columns";
  if (n == 2 && zones) return "--plot with --zones draws one searched parameter, a line per zone";
  return "";
}

draw::CurvePlot calibrationPlot(const model::SearchPlan& plan, const runs::CalibrationResult& result,
                                model::Objective objective, const std::string& title) {
  const std::vector<int> params = searched(plan);
  const int px = params.front();
  const std::size_t groups = result.groups();
  draw::CurvePlot plot;
  plot.title = title;
  plot.x.label = axisLabel(px);
  plot.y.label = model::objectiveName(objective);

  // Each line's points: by zone (one parameter), or by the second parameter's value.
  std::map<std::pair<std::size_t, double>, std::vector<draw::PlotPoint>> lines;
  // The range starts inverted, so the first finite value replaces both ends. A score that is not
  // finite is left out of the y range.
  double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
  for (std::size_t s = 0; s < result.sets.size(); ++s)
    for (std::size_t g = 0; g < groups; ++g) {
      const double x = result.sets[s][static_cast<std::size_t>(px)];
      const double y = result.scores[s * groups + g].objective(objective);
      // With one parameter the key is a constant and the zone alone separates the lines.
      const double key = params.size() == 2 ? result.sets[s][static_cast<std::size_t>(params[1])] : 0.0;
      lines[{g, key}].push_back({x, y});
      xmin = std::min(xmin, x), xmax = std::max(xmax, x);
      if (std::isfinite(y)) ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
  // A single x value would give an axis of no width: 1700 becomes 1699.5 to 1700.5. With no finite
  // score, y falls back to 0 to 1.
  if (!(xmax > xmin)) xmin -= 0.5, xmax += 0.5;
  if (!(ymax >= ymin)) ymin = 0.0, ymax = 1.0;
  const double yr = ymax > ymin ? ymax - ymin : 0.1;
  const double pad = 0.08 * yr, xr = xmax - xmin;
  // A legend of the labelled lines above the data, in up to three columns.
  const bool labelled = params.size() == 2 || !result.zones.empty();
  // Seven lines take 3 columns and (7 + 2) / 3 = 3 rows, which raises the top of the y axis by 3 *
  // 0.07 = 0.21 of the data's range.
  const std::size_t columns = !labelled ? 1 : lines.size() > 6 ? 3 : lines.size() > 3 ? 2 : 1;
  const std::size_t rows = !labelled ? 0 : (lines.size() + columns - 1) / columns;
  const double row = 0.07 * yr;
  plot.x.min = xmin;
  plot.x.max = xmax;
  plot.y.min = ymin - pad;
  plot.y.max = ymax + pad + static_cast<double>(rows) * row;

  std::size_t k = 0;
  for (auto& [key, points] : lines) {
    // The curve joins its points in order, and the sets need not come sorted by x.
    std::sort(points.begin(), points.end(),
              [](const draw::PlotPoint& a, const draw::PlotPoint& b) { return a.x < b.x; });
    const draw::Rgb colour = kLineColours[k % std::size(kLineColours)];
    plot.curves.push_back({points, colour, 2.0, false});
    if (labelled) {
      const std::string label = params.size() == 2
                                    ? std::string(model::kSoilColumnNames[params[1]]) + " " +
                                          model::numberText(key.second)
                                    : "zone " + std::to_string(result.zones[key.first]);
      const double x0 = xmin + 0.03 * xr + static_cast<double>(k % columns) * (0.33 * xr);
      const double y = ymax + pad + (static_cast<double>(rows - k / columns) - 0.5) * row;
      plot.curves.push_back({{{x0, y}, {x0 + 0.06 * xr, y}}, colour, 2.0, false});
      plot.notes.push_back({label, x0 + 0.08 * xr, y - 0.25 * row});
    }
    ++k;
  }
  // The best set of each group.
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t best = result.best[g];
    const double x = result.sets[best][static_cast<std::size_t>(px)];
    const double y = result.scores[best * groups + g].objective(objective);
    char text[64];
    std::snprintf(text, sizeof text, "best %.4g", y);
    // Keeps the text from starting in the last fifth of the axis, where it could run off the right
    // edge: on 28 to 40, a best set at 39 is labelled from 37.6.
    const double at = std::min(x, xmax - 0.2 * (xmax - xmin));
    if (std::isfinite(y)) plot.notes.push_back({text, at, y - 0.6 * pad});
  }
  return plot;
}

}  // namespace ops_cli
