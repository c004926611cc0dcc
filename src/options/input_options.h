#pragma once
// How the command-line programs read their inputs (terrastab-ops, terrastab-mpi):
// the band of a raster, geographic coordinate systems, two coordinate systems taken
// as one, and a nodata value the files do not declare.
#include <optional>

namespace CLI {
class App;
}  // namespace CLI

namespace options {

// --band N, --allow-geographic, --assume-same-crs.
void addInputOptions(CLI::App* app, long long& band, bool& allowGeographic, bool& assumeSameCrs);

// --nodata VALUE: cells of the inputs holding it are missing; a decimal number.
void addNodataValue(CLI::App* app, std::optional<double>& nodata);

}  // namespace options
