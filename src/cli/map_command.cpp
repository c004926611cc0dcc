// terrastab-ops map: a grid drawn as a map to print, PNG, SVG or PDF.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "cli/map_picture.h"
#include "cli/number_options.h"
#include "cli/subcommands.h"
#include "draw/canvas.h"
#include "options/text_option.h"

namespace ops_cli {

namespace {

struct MapArgs : CommonArgs {
  std::optional<std::string> relief;
  std::string kind;
  long long scale = 0;
  std::optional<std::string> title;
  bool noWarnings = false;
};

}  // namespace

void addMapCommand(Subcommands& commands) {
  static const std::map<std::string, MapKind> kKinds = {
      {"elevation", MapKind::Elevation}, {"slope", MapKind::Slope}, {"qovert", MapKind::QoverT}};
  MapArgs& a = commands.options<MapArgs>();
  CLI::App* sub = commands.add(
      "map",
      "draw a grid as a map: PNG, SVG or PDF",
      "terrastab-ops map qovert.asc --kind qovert --relief dem.asc --scale 2 --title 'Cohesive q/T' -o qovert.pdf\n\n"
      "Elevation and slope grids are drawn as a colour ramp from their lowest to their highest value, "
      "log10(q/T)\ngrids in seven classes: dark red -10 (unstable even when dry), red below -3.1, orange "
      "-3.1 to -2.8,\nlight orange -2.8 to -2.5, yellow -2.5 to -2.2, light green above -2.2, dark green "
      "+10 (stable even when\nsaturated); a lower bound belongs to its class. Nodata cells are "
      "transparent. Row 0 of an ArcInfo grid\n(of a Surfer grid: its last row) is drawn at the top. Beside the "
      "map: a legend (the classes, or a colour\nbar with the unit), a north arrow and a scale bar; above it a "
      "title; along its frame map coordinates\nwhen the grid has a coordinate system (a raster's own, or "
      "NAME.prj beside a text grid).", [&a] {
        if (a.output && !draw::formatOfOutput(a.output->c_str())) {
          std::fprintf(stderr, "terrastab-ops: %s: a map's name ends in %s\n", a.output->c_str(),
                       draw::kFormatChoices);
          return kUsageError;
        }
        std::vector<std::string> inputs = {a.input};
        if (a.relief) inputs.push_back(*a.relief);
        GridFiles files(a.raster, a.format, inputs, {});
        MapRequest request;
        if (!files.textOnly()) request.files = &files;
        else a.format = files.textFormat();
        request.gridName = a.input.c_str();
        request.reliefName = optionalName(a.relief);
        request.outputName = a.out();
        request.title = a.title;
        request.format = a.format;
        if (!a.kind.empty()) request.kind = kKinds.at(a.kind);
        request.scale = static_cast<int>(a.scale);
        request.verbose = a.verbose();
        request.questionQoverT = !a.noWarnings;
        return finish(drawMap(request), a.verbose());
      });
  addInput(sub, a.input, "GRID", "grid to draw");
  addOutput(sub, a.output, "picture: .png, .svg or .pdf", false, "; a PNG on standard output when absent");
  addFormat(sub, a.format, "--format", "grid file format of the grid and the relief grid");
  sub->add_option("--kind", a.kind,
                  "what the grid holds; when absent: qovert if every value lies in [-10, 0) or is +10, slope if "
                  "every value lies in [0, pi/2], elevation otherwise")
      ->type_name("elevation|slope|qovert")
      ->check(CLI::IsMember(kKinds).description(""));
  sub->add_option("--relief", a.relief,
                  "elevation grid with the same header whose hillshade shades the colours (an elevation map "
                  "shades itself when absent)")
      ->type_name("DEM");
  options::requireUtf8(sub->add_option(
                           "--title", a.title,
                           "the title above the map, UTF-8 text (default: what the grid holds and its file name; "
                           "\"\": none)"))
      ->type_name("TEXT");
  addWhole(sub, "--scale", a.scale, "pixels (points in SVG and PDF) per cell side (default: the most that keep the longer side within 800 pixels, at least 1)", "N", 1,
           1000);
  sub->add_flag("--no-warnings", a.noWarnings, "say nothing of a grid drawn as qovert whose values cannot be that");
  addVerbose(sub, a, false, INT32_MIN, INT32_MAX);
  addRasterOptions(sub, a.raster, false);
}

}  // namespace ops_cli
