#pragma once
// The steps a run is made of, by the names every front end shows: terrastab-ops'
// and terrastab-mpi's progress lines, the Python package's bars and the step
// callback of the C++ interface's RunContext. The operations' sequences
// (terrain/*_ops.cpp, stability/stability_ops.cpp, model/*_run.cpp, the file
// back ends of grid/run_io.h) and terrastab-mpi's (distributed/operations.cpp)
// name their steps here, so one step has one name wherever it is run.
#include <type_traits>

#include "grid/run_scope.h"
#include "grid/status.h"

namespace steps {

inline constexpr const char* kRead = "read";
inline constexpr const char* kWrite = "write";
inline constexpr const char* kSinkCheck = "sink check";
inline constexpr const char* kFill = "fill";
inline constexpr const char* kSlope = "slope";
inline constexpr const char* kCurvature = "curvature";
inline constexpr const char* kHillshade = "hillshade";
inline constexpr const char* kAspect = "aspect";
inline constexpr const char* kArea = "area";
inline constexpr const char* kDirection = "flow direction";
inline constexpr const char* kDistance = "distance";
inline constexpr const char* kWetness = "wetness index";
inline constexpr const char* kQoverT = "q/T";
inline constexpr const char* kRainfall = "critical rainfall";
inline constexpr const char* kProbability = "probability";
inline constexpr const char* kScoring = "scoring";

// Runs `body` as the step `name`: begun before it, ended when it returns (a
// GridStatus: when it returns GRID_OK). A step that fails is left unended: whoever
// draws it sees the run stop there.
template <class Body>
auto run(const char* name, Body&& body) -> decltype(body()) {
  using Result = decltype(body());
  runscope::beginStep(name);
  if constexpr (std::is_void_v<Result>) {
    body();
    runscope::endStep();
  } else {
    Result result = body();
    if constexpr (std::is_same_v<Result, GridStatus>) {
      if (result != GRID_OK) return result;
    }
    runscope::endStep();
    return result;
  }
}

}  // namespace steps
