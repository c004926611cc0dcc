// terrastab-ops terrain subcommands: slope and curvature.
#include <CLI/CLI.hpp>

#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "ops/utility_runs.h"
#include "stability/stability_runs.h"
#include "terrain/terrain_runs.h"
#include "cli/subcommands.h"

namespace ops_cli {

namespace {

struct TerrainArgs : CommonArgs {
  int encoding = 0;
};

}  // namespace

void addTerrainCommands(Subcommands& commands) {
  TerrainArgs& a = commands.options<TerrainArgs>();
  CLI::App* sub = commands.add("slope", "slope of an elevation grid (do_Slope)",
                               "terrastab-ops slope dem.asc --encoding degrees -o slope.asc", [&a] {
                                 GridFiles files(a.raster, a.format, {a.input}, {a.output});
                                 files.describe(a.output, raster::slopeMeaning(a.encoding));
                                 if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) {
                                       return runs::slope(f, a.out(), a.encoding, a.verbose());
                                     }))
                                   return *done;
                                 a.format = files.textFormat();
                                 return finish(do_Slope(a.input.c_str(), a.out(), i16(a.format), i16(a.encoding),
                                                        i16(a.verbose())),
                                               a.verbose());
                               });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a.output, "slope grid");
  addFormat(sub, a.format);
  addEncoding(sub, a.encoding,
              "how slopes are written: 0 radians, 1 tangent, 2 sine, 3 cosine, 4 degrees, "
              "5 to 7 the tangent, sine or cosine times 57.2957795131");
  addVerbose(sub, a);
  addRasterOptions(sub, a.raster, true);
  addNodataOption(sub, a.raster);

  sub = commands.add("curvature", "curvature of an elevation grid, positive in hollows (do_Curvature)",
                     "terrastab-ops curvature dem.asc -o curvature.asc", [&a] {
                       GridFiles files(a.raster, a.format, {a.input}, {a.output});
                       files.describe(a.output, raster::outputMeaning(raster::OutputKind::Curvature));
                       if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) {
                             return runs::curvature(f, a.out(), a.verbose());
                           }))
                         return *done;
                       a.format = files.textFormat();
                       return finish(do_Curvature(a.input.c_str(), a.out(), i16(a.format), i16(a.verbose())),
                                     a.verbose());
                     });
  addInput(sub, a.input, "DEM", "elevation grid");
  addOutput(sub, a.output, "curvature grid");
  addFormat(sub, a.format);
  addVerbose(sub, a);
  addRasterOptions(sub, a.raster, true);
  addNodataOption(sub, a.raster);
}

}  // namespace ops_cli
