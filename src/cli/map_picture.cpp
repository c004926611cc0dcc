#include "cli/map_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/grid_files.h"
#include "draw/canvas.h"
#include "draw/legend.h"
#include "draw/north_arrow.h"
#include "draw/scale_bar.h"
#include "draw/text.h"
#include "draw/ticks.h"
#include "grid/grid.h"
#include "ops/message.h"
#include "ops/operation.h"
#include "raster/crs_units.h"
#include "raster/prj_file.h"

namespace {

// Every length below is in pixels (points in SVG and PDF).
constexpr double kMargin = 14.0;       // around everything
constexpr double kTitleSize = 16.0;
constexpr double kTitleGap = 10.0;     // below the title
constexpr double kColumnGap = 24.0;    // between the map and the legend column
constexpr double kBlockGap = 18.0;     // between the legend, the north arrow and the scale bar
constexpr double kTickLength = 5.0;
constexpr double kTickLabelSize = 10.0;
constexpr double kCrsSize = 10.0;
constexpr double kColumnMin = 150.0;   // the legend column's least width (room for the scale bar)
// Cairo's image surfaces (and so PNG pictures and the cells of SVG and PDF ones)
// end at 32767 pixels a side.
constexpr long long kMaxSide = 32767;

// A picture that cannot be drawn at its size, refused with the size whatever the
// report level: -q silences progress, never the reason of a refusal. Like the other
// error texts it has no line end, which the program adds unless it is quiet.
GridStatus refuseSize(long long width, long long height, int verbose) {
  std::fprintf(stderr,
               "Picture size out of range: the map would be %lld x %lld pixels, and a side can be 1 to %lld "
               "(a smaller --scale draws it)!%s",
               width, height, kMaxSide, verbose == 0 ? "\n" : "");
  return GRID_BAD_ARGUMENT;
}

const char* kindTitle(MapKind kind) {
  switch (kind) {
    case MapKind::QoverT: return "log10(q/T)";
    case MapKind::Slope: return "Slope";
    case MapKind::Elevation: return "Elevation";
  }
  return "";
}

std::string baseName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

draw::Rgb rgbOf(Rgba c) { return {c.r, c.g, c.b}; }

// The map's coordinates: the grid's edges in map units.
struct Extent {
  double west, east, south, north;
};

// The legend of the kind: the classes, or the ramp over the drawn values.
struct Legend {
  std::optional<draw::SwatchLegend> classes;
  std::optional<draw::ColourBar> bar;
  draw::Extent measure(cairo_t* cr) const { return classes ? classes->measure(cr) : bar->measure(cr); }
  void draw(cairo_t* cr, double left, double top) const {
    if (classes) classes->draw(cr, left, top);
    else bar->draw(cr, left, top);
  }
};

Legend legendOf(MapKind kind, const ValueRange& range, const raster::CrsDescription& crs) {
  Legend legend;
  if (kind == MapKind::QoverT) {
    draw::SwatchLegend classes;
    classes.title = "log10(q/T)";
    const auto& table = model::stabilityClassTable();
    for (int k = 0; k < model::kStabilityClasses; ++k)
      classes.entries.push_back({rgbOf(stabilityColour(k)), table[static_cast<std::size_t>(k)].name});
    legend.classes = std::move(classes);
    return legend;
  }
  draw::ColourBar bar;
  const bool slope = kind == MapKind::Slope;
  // Slopes are radians in the grid and degrees on the bar.
  const double toBar = slope ? 180.0 / M_PI : 1.0;
  bar.min = range.any ? range.min * toBar : 0.0;
  bar.max = range.any ? range.max * toBar : 0.0;
  if (slope) bar.title = "slope (degrees)";
  else if (crs.known && !crs.geographic && !crs.unit.empty()) bar.title = "elevation (" + crs.unit + ")";
  else bar.title = "elevation (map units)";
  const int n = static_cast<int>(bar.length);
  for (int k = 0; k < n; ++k) bar.colours.push_back(rgbOf(rampColour(kind, (k + 0.5) / n)));
  legend.bar = std::move(bar);
  return legend;
}

struct AxisTicks {
  draw::Ticks x, y;
  double leftWidth = 0.0;    // room the y labels take left of the frame
  double bottomHeight = 0.0; // room the x labels take below it
};

// Round map coordinates along the frame, as many as their labels leave room for.
AxisTicks axisTicks(cairo_t* cr, const Extent& e, double width, double height) {
  AxisTicks t;
  draw::setFont(cr, kTickLabelSize);
  const draw::TextSize digit = draw::measureText(cr, "0");
  for (int count = std::max(2, static_cast<int>(width / 90.0)); count >= 2; --count) {
    t.x = draw::niceTicks(e.west, e.east, count);
    double widest = 0.0;
    for (double v : t.x.values) widest = std::max(widest, draw::measureText(cr, draw::tickLabel(v, t.x.step)).width);
    if (t.x.step / (e.east - e.west) * width >= widest + 12.0) break;
  }
  t.y = draw::niceTicks(e.south, e.north, std::max(2, static_cast<int>(height / 70.0)));
  for (double v : t.y.values)
    t.leftWidth = std::max(t.leftWidth, draw::measureText(cr, draw::tickLabel(v, t.y.step)).width);
  t.leftWidth += kTickLength + 4.0;
  t.bottomHeight = kTickLength + 3.0 + digit.ascent + digit.descent;
  return t;
}

void drawAxisTicks(cairo_t* cr, const AxisTicks& t, const Extent& e, double ox, double oy, double w, double h) {
  cairo_save(cr);
  draw::setSource(cr, draw::kBlack);
  draw::setFont(cr, kTickLabelSize);
  cairo_set_line_width(cr, 1.0);
  for (double v : t.x.values) {
    const double x = std::round(ox + (v - e.west) / (e.east - e.west) * w) + 0.5;
    cairo_move_to(cr, x, oy + h + 1.0);
    cairo_line_to(cr, x, oy + h + 1.0 + kTickLength);
    cairo_stroke(cr);
    draw::drawText(cr, draw::tickLabel(v, t.x.step), x, oy + h + 1.0 + kTickLength + 2.0, draw::HAlign::Centre,
                   draw::VAlign::Top);
  }
  for (double v : t.y.values) {
    const double y = std::round(oy + (e.north - v) / (e.north - e.south) * h) + 0.5;
    cairo_move_to(cr, ox - 1.0, y);
    cairo_line_to(cr, ox - 1.0 - kTickLength, y);
    cairo_stroke(cr);
    draw::drawText(cr, draw::tickLabel(v, t.y.step), ox - 1.0 - kTickLength - 3.0, y, draw::HAlign::Right,
                   draw::VAlign::Middle);
  }
  cairo_restore(cr);
}

// The cells as a cairo image (premultiplied ARGB; every cell is opaque or clear).
cairo_surface_t* cellSurface(const Image& image) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 4;
    unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < image.width; ++x, in += 4) {
      const std::uint32_t v = in[3] == 0 ? 0u
                                         : (std::uint32_t{in[3]} << 24 | std::uint32_t{in[0]} << 16 |
                                            std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]});
      std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &v, 4);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace

int automaticScale(int ncols, int nrows) {
  const int longer = std::max(ncols, nrows);
  return longer <= 0 ? 1 : std::max(1, 800 / longer);
}

GridStatus drawMap(const MapRequest& request) {
  return runOperation([&]() -> GridStatus {
    const int verbose = request.verbose;
    Grid grid;
    GridStatus s = GRID_OK;
    std::string wkt;
    if (request.files != nullptr) {
      if ((s = request.files->read(grid, 0, 0, "Reading grid ...\n", "Error reading grid!", verbose)) != GRID_OK)
        return s;
      wkt = request.files->geo().wkt;
    } else {
      printMessage("Reading grid ...\n", verbose);
      if ((s = grid.readGrid(request.gridName, 0, request.format)) != GRID_OK) {
        printMessage("Error reading grid!", verbose);
        return s;
      }
      // A side file that cannot be read only costs the map its coordinates.
      if (!raster::readPrj(request.gridName, wkt).ok()) wkt.clear();
    }
    int reliefField = -1;
    if (request.reliefName != nullptr) {
      if ((s = grid.addField(-1)) != GRID_OK) {
        printMessage("Insufficient memory!\n", verbose);
        return s;
      }
      if (request.files != nullptr) {
        s = request.files->read(grid, 1, 1, "Reading relief grid ...\n", "Error reading relief grid!", verbose);
        if (s != GRID_OK) return s;
      } else if (printMessage("Reading relief grid ...\n", verbose),
                 (s = grid.readGrid(request.reliefName, 1, request.format)) != GRID_OK) {
        printMessage("Error reading relief grid!", verbose);
        return s;
      }
      reliefField = 1;
    }
    const int scale = request.scale > 0 ? request.scale : automaticScale(grid.ncols(), grid.nrows());
    const long long mapWidth = static_cast<long long>(grid.ncols()) * scale;
    const long long mapHeight = static_cast<long long>(grid.nrows()) * scale;
    if (mapWidth < 1 || mapHeight < 1 || mapWidth > kMaxSide || mapHeight > kMaxSide)
      return refuseSize(mapWidth, mapHeight, verbose);
    const MapKind kind = request.kind ? *request.kind : guessMapKind(grid, 0);
    if (request.kind == MapKind::QoverT && request.questionQoverT)
      ops_cli::warnNotLogQoverT(grid, request.files != nullptr ? request.files->inputName(0) : request.gridName);
    printMessage("Drawing map ...\n", verbose);
    const bool southFirst = request.files != nullptr ? request.files->southFirst() : request.format == FORMAT_SURFER;
    const Image cells = renderCells(grid, 0, kind, reliefField, southFirst);

    const raster::CrsDescription crs = raster::describeCrs(wkt);
    const Extent extent{grid.xllcorner, grid.xllcorner + grid.ncols() * grid.xcellsize, grid.yllcorner,
                        grid.yllcorner + grid.nrows() * grid.ycellsize};
    const std::string title =
        request.title ? *request.title
                      : std::string(kindTitle(kind)) + " of " +
                            baseName(request.files != nullptr ? request.files->inputName(0) : request.gridName);
    const Legend legend = legendOf(kind, drawableRange(grid, 0), crs);
    draw::ScaleBar scaleBar;
    scaleBar.unitsPerPixel = grid.xcellsize / scale;
    scaleBar.maxLength = kColumnMin - 20.0;
    scaleBar.unit = crs.known ? crs.unit : "map units";
    const draw::NorthArrow arrow;

    // Measured on a scratch surface, drawn on the canvas of the measured size.
    const std::optional<draw::Format> format = draw::formatOfOutput(request.outputName);
    const double w = static_cast<double>(mapWidth), h = static_cast<double>(mapHeight);
    double titleHeight = 0.0, titleWidth = 0.0, crsHeight = 0.0;
    draw::Extent legendSize, arrowSize, barSize;
    AxisTicks ticks;
    {
      draw::Canvas scratch(draw::Format::Png, 1, 1);
      cairo_t* cr = scratch.context();
      if (!title.empty()) {
        draw::setFont(cr, kTitleSize, true);
        const draw::TextSize t = draw::measureText(cr, title);
        titleHeight = t.ascent + t.descent + kTitleGap;
        titleWidth = t.width;
      }
      if (crs.known) {
        ticks = axisTicks(cr, extent, w, h);
        draw::setFont(cr, kCrsSize);
        const draw::TextSize t = draw::measureText(cr, crs.name);
        crsHeight = crs.name.empty() ? 0.0 : 4.0 + t.ascent + t.descent;
      }
      legendSize = legend.measure(cr);
      arrowSize = arrow.measure(cr);
      barSize = scaleBar.measure(cr);
    }
    const double ox = std::ceil(kMargin + ticks.leftWidth) + 1.0;  // the frame's line is outside the cells
    const double oy = std::ceil(kMargin + titleHeight) + 1.0;
    const double column = ox + w + 1.0 + kColumnGap;
    const double columnWidth = std::max({kColumnMin, legendSize.width, barSize.width});
    const double columnHeight = legendSize.height + kBlockGap + arrowSize.height + kBlockGap + barSize.height;
    const int width = static_cast<int>(std::ceil(std::max(column + columnWidth, titleWidth + 2.0 * kMargin) + kMargin));
    const int height = static_cast<int>(
        std::ceil(std::max(oy + h + 1.0 + ticks.bottomHeight + crsHeight, oy + columnHeight) + kMargin));

    if (width > kMaxSide || height > kMaxSide) return refuseSize(width, height, verbose);
    if (!format) {
      printMessage("Picture size out of range!", verbose);
      return GRID_BAD_ARGUMENT;
    }
    draw::Canvas canvas(*format, width, height);
    cairo_t* cr = canvas.context();
    // A white page around the map; inside the frame nodata cells stay clear.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_rectangle(cr, ox, oy, w, h);
    draw::setSource(cr, draw::kWhite);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

    cairo_surface_t* surface = cellSurface(cells);
    cairo_save(cr);
    cairo_translate(cr, ox, oy);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, cells.width, cells.height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);

    draw::setSource(cr, draw::kBlack);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, ox - 0.5, oy - 0.5, w + 1.0, h + 1.0);
    cairo_stroke(cr);

    if (!title.empty()) {
      draw::setFont(cr, kTitleSize, true);
      draw::drawText(cr, title, width / 2.0, kMargin, draw::HAlign::Centre, draw::VAlign::Top);
    }
    if (crs.known) {
      drawAxisTicks(cr, ticks, extent, ox, oy, w, h);
      draw::setFont(cr, kCrsSize);
      draw::setSource(cr, draw::kBlack);
      draw::drawText(cr, crs.name, ox, oy + h + 1.0 + ticks.bottomHeight + 4.0, draw::HAlign::Left,
                     draw::VAlign::Top);
    }
    double y = oy;
    legend.draw(cr, column, y);
    y += legendSize.height + kBlockGap;
    arrow.draw(cr, column + 4.0, y);
    y += arrowSize.height + kBlockGap;
    scaleBar.draw(cr, column, y);

    printMessage("Writing map ...\n", verbose);
    s = canvas.write(request.outputName, "map");
    if (s != GRID_OK) printMessage("Error writing map!", verbose);
    return s;
  });
}
