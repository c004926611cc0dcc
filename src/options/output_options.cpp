/*
 * Declares the options that choose the form of the outputs and stores what was given, without
 * deciding how a file is written. The format name is checked while parsing, so an unusable one
 * stops the run before any computation. The flags are stored independently; combinations of them
 * are not judged here.
 */
#include "options/output_options.h"

#include <CLI/CLI.hpp>

#include "raster/output_route.h"
#include "raster/raster_writer.h"

namespace options {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this source.
const char* const kOutputFormatHelp =
    "format of the outputs: arcinfo, surfer, or a GDAL raster driver (GTiff, COG, ...); default: by the output's "
    "extension";

CLI::Option* addOutputFormatOption(CLI::App* app, std::optional<std::string>& target, const std::string& help,
                                   const std::string& typeName) {
  return app->add_option("--output-format", target, help)
      ->type_name(typeName)
      ->check(CLI::Validator(
          [](std::string& text) {
            // The text formats are tried first, so a driver is looked up just for other names. The
            // text itself is not changed: target receives it as typed.
            if (raster::textFormatNamed(text) || raster::driverCanWrite(text)) return std::string();
            return text + " is not arcinfo, surfer or a GDAL raster driver that writes files";
          },
          "", "FORMAT"));
}

void addRasterOutputFlags(CLI::App* app, bool& float32, bool& cog) {
  app->add_flag("--float32", float32, "raster outputs with 32-bit cells (half the size; default 64-bit)");
  app->add_flag("--cog", cog, "raster outputs as Cloud-Optimized GeoTIFF, with overviews");
}

void addNoAuxFlag(CLI::App* app, bool& noAux) {
  app->add_flag("--no-aux", noAux,
                "no NAME.aux.xml beside text outputs (ArcInfo, Surfer): the side file GDAL reads for what a text grid "
                "holds (description, unit, statistics) and how it was made");
}

}  // namespace options
