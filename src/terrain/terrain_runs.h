#pragma once
// The terrain operations' sequences, each written once: read the elevation grid,
// refuse what the computation cannot take, compute, write, with the operations'
// messages and statuses. The exported operations run them on text grid files
// (grid/text_run_io.h), terrastab-ops on rasters too, the in-memory interface on
// fields. Input 0 of the files is the elevation grid; outputs are names or null
// (null: listed, for the final output; not written, for the intermediate ones).
#include <functional>

#include "grid/run_io.h"
#include "grid/status.h"
#include "terrain/relief.h"

class Grid;

// The fill of the first method's sink step: the raise fill of the operations, or
// the priority flood (terrain/priority_flood.h).
enum class FillMethod { Raise, PriorityFlood };

namespace runs {

using runio::RunIO;

GridStatus slope(RunIO& f, const char* out, int encoding, int verbose);
GridStatus curvature(RunIO& f, const char* out, int verbose);
// Shaded relief and aspect (terrain/relief.h); no exported operation runs them.
GridStatus hillshade(RunIO& f, const char* out, const HillshadeOptions& options, int verbose);
GridStatus aspect(RunIO& f, const char* out, double flatValue, int verbose);
// The sink check's answer as do_CheckSinks gives it (a count with a negative verbose).
GridStatus checkSinks(RunIO& f, int verbose);
GridStatus removeSinks(RunIO& f, const char* out, double increment, int maxPasses, int verbose,
                       FillMethod fill = FillMethod::Raise);
GridStatus removeSinks2(RunIO& f, const char* out, double increment, int maxPasses, int verbose);
// 10 when the sink check was asked for and found sinks (the grid is written).
GridStatus area(RunIO& f, const char* out, int noDivide, int checkSinks, int verbose);
// The raise fill is the second method's; the priority flood replaces it (its
// outlets, the edge and the cells next to nodata, keep their elevation).
GridStatus flowDistance(RunIO& f, const char* sinkOut, const char* directionOut, const char* distanceOut,
                        double increment, int maxPasses, int verbose, FillMethod fill = FillMethod::Raise);

// The first method's sink step of remove-sinks, the pipelines and flow-distance
// --fill priority-flood on `field` ("Insufficient memory!" when the flood cannot
// have its queue).
GridStatus firstMethodSinkStep(Grid& grid, int field, double increment, int maxPasses, int verbose,
                               FillMethod fill);

// The terrain steps of the pipelines on input 0 (an elevation grid) into `grid`:
// field 0 the elevation as read, 1 the sink-free elevation (the elevation itself
// with sinkOut "!"), 2 the slope in radians, 3 the specific catchment area, each
// intermediate written when named, with the pipelines' refusals, messages and
// statuses. extras.beforeOutputs runs once the four fields exist and before
// anything is written (a run's further inputs are read there). sinkResult receives
// the area step's sink check; chainStatus turns it into 10 or GRID_OK.
struct ChainExtras {
  std::function<GridStatus(Grid&)> beforeOutputs;
};
GridStatus elevationChain(RunIO& f, Grid& grid, const char* sinkOut, const char* slopeOut, const char* areaOut,
                          double increment, FillMethod fill, int verbose, const ChainExtras& extras,
                          int& sinkResult);
GridStatus chainStatus(int sinkResult, int verbose);

// The terrain of a model run that takes either input form: an elevation grid
// (input 0) through the steps above, or slope and area grids (inputs 0 and 1,
// read into fields 0 and 1, the slope in `encoding`). `further` reads the run's
// further inputs into new fields of the grid before anything is written. Gives the
// fields of the slope and the area and the slope's encoding (radians from an
// elevation grid); sinkResult as above (0 for slope and area grids).
struct TerrainForm {
  bool fromElevation = false;
  int encoding = 0;
  const char* sinkOut = nullptr;
  const char* slopeOut = nullptr;
  const char* areaOut = nullptr;
  double increment = 0.01;
  FillMethod fill = FillMethod::Raise;
};
struct TerrainFields {
  int slope = 0, area = 1, encoding = 0;
};
GridStatus terrainOfEitherForm(RunIO& f, Grid& grid, const TerrainForm& form, int verbose,
                               const std::function<GridStatus(Grid&)>& further, TerrainFields& fields,
                               int& sinkResult);

// The terrain layers a run derives from an elevation chain's fields beside its other
// outputs, each computed and written only when named: hillshade and aspect of the
// elevation field, the wetness index of the slope (radians) and area fields.
struct LayerOutputs {
  const char* hillshade = nullptr;
  HillshadeOptions light{};
  const char* aspect = nullptr;
  double aspectFlat = kAspectFlatValue;
  const char* wetness = nullptr;
};
// Why the layers' options cannot be used, or null.
const char* layersRefusal(const LayerOutputs& layers);
GridStatus writeLayers(RunIO& f, Grid& grid, int elevationField, int slopeField, int areaField,
                       const LayerOutputs& layers, int verbose);

// The topographic wetness index ln(a / tan(beta)) (terrain/relief.h) from an
// elevation grid through the pipelines' chain (the intermediate grids written when
// named; 10 when the elevation used for the area still held sinks), or from a slope
// grid (input 0, in `encoding`) and a specific catchment area grid (input 1).
GridStatus wetnessIndex(RunIO& f, const char* sinkOut, const char* slopeOut, const char* areaOut, const char* out,
                        double increment, FillMethod fill, int verbose);
GridStatus wetnessIndexOf(RunIO& f, const char* out, int encoding, int verbose);

}  // namespace runs
