#pragma once
// calibrate --plot: the ranking objective over the searched parameter, a line per
// zone; or over the first of two parameters of a grid search, a line for each value
// of the second. Drawn by the drawing layer's x-y plot (draw/curve_plot.h).
#include <string>

#include "draw/curve_plot.h"
#include "model/calibration.h"
#include "model/calibration_run.h"

namespace ops_cli {

// Why a plan cannot be plotted ("" when it can): nothing searched, more than two
// parameters searched, two of a Latin hypercube (scattered sets, no lines), or two
// with zones.
std::string calibrationPlotRefusal(const model::SearchPlan& plan, bool zones);

// The plot of a run whose plan calibrationPlotRefusal accepts.
draw::CurvePlot calibrationPlot(const model::SearchPlan& plan, const runs::CalibrationResult& result,
                                model::Objective objective, const std::string& title);

}  // namespace ops_cli
