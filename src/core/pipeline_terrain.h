#pragma once
// The terrain of a model run on an elevation field, from the interface's pipeline
// options, for the calls whose runs take either input form (probability,
// calibration): the first method's sink step (skipped with keepSinks) with the
// increment rounded to single precision as the pipelines round it, and the
// intermediate grids kept under the memory run files' names.
#include <string>

#include "terrain/terrain_runs.h"
#include "terrastab/core.h"

namespace terrastab::detail {

// Why the options cannot make the run's terrain (empty: they can).
inline std::string pipelineTerrainRefusal(const PipelineOptions& pipeline) {
  if (pipeline.fill == FillMethod::Raise2)
    return "the pipeline's sink step is the first method's (Raise or PriorityFlood)";
  return {};
}

inline runs::TerrainForm pipelineTerrain(const PipelineOptions& pipeline) {
  runs::TerrainForm form;
  form.fromElevation = true;
  form.sinkOut = pipeline.keepSinks ? "!" : "filled";
  form.slopeOut = "slope";
  form.areaOut = "area";
  form.increment = static_cast<double>(static_cast<float>(pipeline.increment));
  form.fill = pipeline.fill == FillMethod::PriorityFlood ? ::FillMethod::PriorityFlood : ::FillMethod::Raise;
  return form;
}

}  // namespace terrastab::detail
