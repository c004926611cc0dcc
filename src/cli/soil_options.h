#pragma once
// Soil property options of terrastab-ops: each takes a decimal number, used for
// every cell, or the name of a grid (a text grid or any raster the raster layer
// reads) of the elevation or slope grid's cells, whose nodata cells give nodata.
#include <optional>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace ops_cli {

struct SoilArg {
  double number = 0.0;
  std::optional<std::string> file;  // a grid of per-cell values instead of the number
};

// An option taking a number or a grid name into `target`; `unit` names the values.
CLI::Option* addSoilOption(CLI::App* app, const std::string& name, SoilArg& target, const std::string& help,
                           const std::string& unit);

}  // namespace ops_cli
