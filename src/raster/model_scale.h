#pragma once
// The stability model describes hillslopes: a grid whose cells are hundreds of
// metres, or degrees let through --allow-geographic, gives a map of "stable" that
// says nothing. Both command-line programs ask the same question of a model run's
// first input.
#include <string>

namespace raster {

// The question about a grid of this cell size in the coordinate system `wkt` (may
// be empty: the cell size is then taken as metres), without the program's name or
// a line end; empty when the grid suits the model.
std::string modelScaleQuestion(double cellsize, const std::string& wkt);

}  // namespace raster
