#pragma once
// The options of the terrain layers (hillshade, aspect), the same in every program
// that offers them: terrastab-ops hillshade and aspect, the pipelines' layer
// outputs, terrastab-mpi.
#include <string>

#include "terrain/relief.h"

namespace CLI {
class App;
}  // namespace CLI

namespace options {

// --azimuth, --altitude (0 to 90), --z-factor (above 0), --multidirectional
// (excludes --azimuth); a value outside its range is a usage error naming the rule.
void addHillshadeOptions(CLI::App* app, HillshadeOptions& o);
// `name` (--flat-value, or --aspect-flat-value beside other outputs): the aspect of a flat cell.
void addAspectFlatOption(CLI::App* app, double& flatValue, const std::string& name);

}  // namespace options
