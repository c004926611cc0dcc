#pragma once
// The output options the command-line programs share (terrastab-ops, terrastab-mpi):
// --output-format and the raster flags --float32 and --cog. How an output is then
// written follows from raster/output_route.h.
#include <optional>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace options {

// The help of --output-format where the outputs' names choose the format unless it is given.
extern const char* const kOutputFormatHelp;

// --output-format into `target`: arcinfo, surfer (any case) or a GDAL raster driver
// that writes files; any other value is refused when the options are parsed.
CLI::Option* addOutputFormatOption(CLI::App* app, std::optional<std::string>& target, const std::string& help,
                                   const std::string& typeName);

// --float32 and --cog.
void addRasterOutputFlags(CLI::App* app, bool& float32, bool& cog);
// --no-aux: no NAME.aux.xml beside the text outputs (raster/aux_file.h).
void addNoAuxFlag(CLI::App* app, bool& noAux);

}  // namespace options
