// terrastab-ops stability subcommands: qovert, qovert-cohesive and the two pipelines.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "cli/raster_runs.h"
#include "cli/number_options.h"
#include "cli/output_warnings.h"
#include "cli/subcommands.h"

namespace ops_cli {

namespace {

struct StabilityArgs : CommonArgs {
  std::string second;
  int encoding = 0;
  double density = 0.0, frictionAngle = 0.0, soilDepth = 0.0, cohesion = 0.0;
  double increment = 0.01;
  FillMethod fill = FillMethod::Raise;
  std::optional<std::string> sinkOutput, slopeOutput, areaOutput;
  bool keepSinks = false;
};

void addSoil(CLI::App* app, StabilityArgs& a, bool cohesive) {
  addDecimal(app, "--density", a.density, "soil bulk density, kg/m3 (water: 1000)", "KG_PER_M3")->required();
  addDecimal(app, "--friction-angle", a.frictionAngle, "soil friction angle, degrees", "DEGREES")->required();
  if (!cohesive) return;
  addDecimal(app, "--soil-depth", a.soilDepth, "soil depth, metres (the grids' length unit)", "M")->required();
  addDecimal(app, "--cohesion", a.cohesion, "soil cohesion, N/m2", "N_PER_M2")->required();
}

// A sink-removed grid name beginning with "!" tells the pipelines to skip the sink
// step; a file of such a name is reached through the current folder instead.
std::string sinkFileName(const std::string& name) { return name.rfind('!', 0) == 0 ? "./" + name : name; }

// The pipelines' sink step runs unless --keep-sinks; intermediate grids are
// written only when named.
std::optional<std::string> pipelineSink(const StabilityArgs& a) {
  if (a.keepSinks) return std::string("!");
  if (a.sinkOutput) return sinkFileName(*a.sinkOutput);
  return std::nullopt;
}

void addPipeline(CLI::App* p, StabilityArgs& a, bool cohesive) {
  addInput(p, a.input, "DEM", "elevation grid");
  addOutput(p, a.output, "log10(q/T) grid");
  CLI::Option* sink =
      p->add_option("--sink-output", a.sinkOutput, "sink-free elevation grid (not written when absent)")
          ->type_name("FILE");
  p->add_flag("--keep-sinks", a.keepSinks, "skip the sink removal (the elevation is used as it is)")->excludes(sink);
  p->add_option("--slope-output", a.slopeOutput, "slope grid, radians (not written when absent)")->type_name("FILE");
  p->add_option("--area-output", a.areaOutput, "specific catchment area grid (not written when absent)")
      ->type_name("FILE");
  addFormat(p, a.format);
  addIncrement(p, a.increment);
  addFill(p, a.fill);
  addSoil(p, a, cohesive);
  addVerbose(p, a, true);
  addRasterOptions(p, a.raster, true);
}

}  // namespace

void addStabilityCommands(Subcommands& commands) {
  StabilityArgs& a = commands.options<StabilityArgs>();
  const std::string slopeEncodingHelp =
      "how the slope grid's values are read: radians, tangent, sine, cosine, degrees, or one of the scaled forms "
      "(codes 0 to 7)";
  CLI::App* sub = commands.add(
      "qovert", "cohesionless log10(q/T) from slope and area grids (do_QoverT)",
      "terrastab-ops qovert slope.asc area.asc --density 1700 --friction-angle 35 -o qovert.asc", [&a] {
        GridFiles files(a.raster, a.format, {a.input, a.second}, {a.output});
        if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) { return runs::qOverT(f, a.out(), i16(a.encoding), static_cast<double>(f32(a.density)), static_cast<double>(f32(a.frictionAngle)), i16(a.verbose())); })) return *done;
        a.format = files.textFormat();
        return finish(do_QoverT(a.input.c_str(), a.second.c_str(), a.out(), i16(a.format), i16(a.encoding),
                                f32(a.density), f32(a.frictionAngle), i16(a.verbose())),
                      a.verbose());
      });
  addInput(sub, a.input, "SLOPE", "slope grid");
  addInput(sub, a.second, "AREA", "specific catchment area grid, with the slope grid's header");
  addOutput(sub, a.output, "log10(q/T) grid");
  addFormat(sub, a.format);
  addEncoding(sub, a.encoding, slopeEncodingHelp);
  addSoil(sub, a, false);
  addVerbose(sub, a);
  addRasterOptions(sub, a.raster, true);

  sub = commands.add("qovert-cohesive", "cohesive log10(q/T) from slope and area grids (do_Tarvex)",
                     "terrastab-ops qovert-cohesive slope.asc area.asc --density 1700 --friction-angle 35 "
                     "--soil-depth 1 --cohesion 2000 -o qovert.asc",
                     [&a] {
                       GridFiles files(a.raster, a.format, {a.input, a.second}, {a.output});
        if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) { return runs::qOverTCohesive(f, a.out(), i16(a.encoding), static_cast<double>(f32(a.density)), static_cast<double>(f32(a.frictionAngle)), static_cast<double>(f32(a.soilDepth)), static_cast<double>(f32(a.cohesion)), i16(a.verbose())); })) return *done;
        a.format = files.textFormat();
        return finish(do_Tarvex(a.input.c_str(), a.second.c_str(), a.out(), i16(a.format),
                                               i16(a.encoding), f32(a.density), f32(a.frictionAngle),
                                               f32(a.soilDepth), f32(a.cohesion), i16(a.verbose())),
                                     a.verbose());
                     });
  addInput(sub, a.input, "SLOPE", "slope grid");
  addInput(sub, a.second, "AREA", "specific catchment area grid, with the slope grid's header");
  addOutput(sub, a.output, "log10(q/T) grid");
  addFormat(sub, a.format);
  addEncoding(sub, a.encoding, slopeEncodingHelp);
  addSoil(sub, a, true);
  addVerbose(sub, a);
  addRasterOptions(sub, a.raster, true);

  sub = commands.add("pipeline",
                     "elevation grid to cohesionless log10(q/T): sinks, slope, area, q/T (do_Velkor)",
                     "terrastab-ops pipeline dem.asc --density 1700 --friction-angle 35 --area-output area.asc "
                     "-o qovert.asc\n\nThe sink removal (first method) runs at most 100 passes. Exit status 10: "
                     "the filled elevation still held sinks\n(every grid is written all the same).",
                     [&a] {
                       const std::optional<std::string> sink = pipelineSink(a);
                       GridFiles files(a.raster, a.format, {a.input}, {a.sinkOutput, a.slopeOutput, a.areaOutput, a.output});
        if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) { return runs::pipeline(f, optionalName(sink), optionalName(a.slopeOutput), optionalName(a.areaOutput), a.out(), static_cast<double>(f32(a.increment)), static_cast<double>(f32(a.density)), static_cast<double>(f32(a.frictionAngle)), false, 0.0, 0.0, i16(a.verbose()), a.fill); }, a.fill != FillMethod::Raise)) return *done;
        a.format = files.textFormat();
        return finish(warnAfterFill(do_Velkor(a.input.c_str(), optionalName(sink), optionalName(a.slopeOutput),
                                               optionalName(a.areaOutput), a.out(), i16(a.format),
                                               f32(a.increment), f32(a.density), f32(a.frictionAngle),
                                               i16(a.verbose())),
                                    a.sinkOutput.has_value(), a.input.c_str(), a.format,
                                    static_cast<double>(f32(a.increment)), optionalName(sink)),
                                     a.verbose());
                     });
  addPipeline(sub, a, false);
  sub = commands.add("pipeline-cohesive",
                     "elevation grid to cohesive log10(q/T): sinks, slope, area, q/T (do_VelkorCF)",
                     "terrastab-ops pipeline-cohesive dem.asc --density 1700 --friction-angle 35 --soil-depth 1 "
                     "--cohesion 2000 -o qovert.asc\n\nThe sink removal (first method) runs at most 100 passes. "
                     "Exit status 10: the filled elevation still held sinks\n(every grid is written all the same).",
                     [&a] {
                       const std::optional<std::string> sink = pipelineSink(a);
                       GridFiles files(a.raster, a.format, {a.input}, {a.sinkOutput, a.slopeOutput, a.areaOutput, a.output});
        if (auto done = runWithFiles(files, a.verbose(), [&](GridFiles& f) { return runs::pipeline(f, optionalName(sink), optionalName(a.slopeOutput), optionalName(a.areaOutput), a.out(), static_cast<double>(f32(a.increment)), static_cast<double>(f32(a.density)), static_cast<double>(f32(a.frictionAngle)), true, static_cast<double>(f32(a.soilDepth)), static_cast<double>(f32(a.cohesion)), i16(a.verbose()), a.fill); }, a.fill != FillMethod::Raise)) return *done;
        a.format = files.textFormat();
        return finish(warnAfterFill(do_VelkorCF(a.input.c_str(), optionalName(sink), optionalName(a.slopeOutput),
                                                 optionalName(a.areaOutput), a.out(), i16(a.format),
                                                 f32(a.increment), f32(a.density), f32(a.frictionAngle),
                                                 f32(a.soilDepth), f32(a.cohesion), i16(a.verbose())),
                                    a.sinkOutput.has_value(), a.input.c_str(), a.format,
                                    static_cast<double>(f32(a.increment)), optionalName(sink)),
                                     a.verbose());
                     });
  addPipeline(sub, a, true);
}

}  // namespace ops_cli
