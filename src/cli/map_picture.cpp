/*
 * Draws a grid as a finished map and writes it out. drawMap does the work in order: it reads the
 * grid into field 0, with an optional relief grid and inventory, decides what kind of values the
 * cells hold, and turns them into colours, a quantity and a legend. It then works twice over the
 * same layout, first measuring each part on a scratch surface to find the picture's size and the
 * map's place, then drawing at those positions. No state outlives a call: the sizes travel in
 * Parts, the map's coordinates in Extent. Because measuring and drawing repeat the same gaps, a
 * change to one needs the same change in the other.
 */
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
#include "raster/band_record.h"
#include "raster/crs_units.h"
#include "raster/inventory_shapes.h"
#include "terrain/relief.h"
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
// Also the width at which legend titles wrap; the scale bar may be 20 less, so 130 at most.
constexpr double kColumnMin = 150.0;   // the legend column's least width (room for the scale bar)
constexpr double kEntryGap = 10.0;     // between the parts of a legend
constexpr double kAxisNameSize = 11.0;
constexpr double kPageMargin = 36.0;   // around a printed page (half an inch)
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

// Only a forward slash separates: "dem/a.asc" gives "a.asc", a name without a slash comes back
// whole, and one ending in a slash gives an empty string.
std::string baseName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Alpha is dropped, so a legend shows a class's plain colour.
draw::Rgb rgbOf(Rgba c) { return {c.r, c.g, c.b}; }

// The map's coordinates: the grid's edges in map units.
struct Extent {
  // Map coordinates, unlike draw::Extent, which is a measured width and height. Positions are
  // divided by east - west and north - south, so neither may be zero.
  double west, east, south, north;
};

// The unit of a band (raster/output_meaning.h's words) as a legend writes it.
std::string shownUnit(const std::string& unit) {
  if (unit == "metre" || unit == "m" || unit == "meter") return "m";
  if (unit == "degree") return "degrees";
  if (unit == "radian") return "radians";
  if (unit == "m-1") return "1/m";
  if (unit == "m2") return "m\u00b2";
  // An empty result makes legendTitle leave out the brackets. A unit not matched here is shown as
  // the file writes it.
  if (unit == "1" || unit == "log10(m-1)") return "";
  return unit;
}

// What the legend names: the quantity and its unit, and the factor from the grid's
// values to those the legend shows (a slope's radians shown in degrees).
struct Quantity {
  std::string label;
  std::string unit;
  // Applied only to the ends of a colour bar's range in legendOf; the grid's own values stay as
  // they are.
  double toShown = 1.0;
  std::string legendTitle() const { return unit.empty() ? label : label + " (" + unit + ")"; }
};

// Works in two steps: the switch sets the kind's own words, then a recorded description may
// replace them. The flag recorded must be true only when the file's record speaks of the kind
// being drawn, or the legend would name another quantity.
Quantity quantityOf(MapKind kind, const raster::BandRecord& record, bool recorded, const raster::CrsDescription& crs) {
  Quantity q;
  const std::string& description = record.description;
  const std::string unit = shownUnit(record.unit);
  // A recorded grid says what it holds; the others take the kind's own words.
  switch (kind) {
    case MapKind::Elevation:
      q.label = recorded && !description.empty() ? description : "elevation";
      // The file's unit comes first, then the unit of a projected system. A geographic system is
      // passed over because its unit measures angles, not heights.
      q.unit = recorded && !unit.empty() ? unit
               : crs.known && !crs.geographic && !crs.unit.empty() ? crs.unit
                                                                   : "map units";
      break;
    case MapKind::Slope:
      q.label = "slope";
      // A slope without a record is taken to be in radians, so a value of 0.7854 is shown as 45
      // degrees.
      if (!recorded || record.unit == "radian" || record.unit.empty()) {
        q.unit = "degrees";
        q.toShown = 180.0 / M_PI;
      } else if (record.unit == "degree") {
        // Already in degrees, so the factor stays 1.
        q.unit = "degrees";
      } else {
        q.label = description;  // a tangent, sine or cosine
      }
      break;
    case MapKind::Aspect: q.label = "aspect"; q.unit = "degrees from north"; break;
    case MapKind::Curvature: q.label = "curvature, positive in hollows"; q.unit = "1/m"; break;
    case MapKind::Area: q.label = "specific catchment area"; q.unit = "m"; break;
    case MapKind::QoverT: q.label = "log10(q/T)"; q.unit = "q/T in 1/m"; break;
    case MapKind::Rainfall: q.label = "critical rainfall"; q.unit = "mm/day"; break;
    case MapKind::Classes: q.label = "classes"; break;
    case MapKind::Probability: q.label = "probability"; break;
    case MapKind::Wetness: q.label = "topographic wetness index"; break;
    case MapKind::Hillshade: q.label = "hillshade"; break;
    case MapKind::Generic: q.label = "value"; break;
  }
  // Elevation and slope have already weighed the description above, and q/T keeps its fixed words.
  if (recorded && !description.empty() && kind != MapKind::Elevation && kind != MapKind::Slope &&
      kind != MapKind::QoverT) {
    q.label = description;
    // Label and unit change together, so a description without a unit also clears the unit the
    // switch had set.
    q.unit = unit;
  }
  return q;
}

// The legend of a map: a colour bar or classes, and below them entries of their
// own (an aspect's flat cells, an inventory's features).
struct Legend {
  std::optional<draw::SwatchLegend> classes;
  std::optional<draw::ColourBar> bar;
  std::optional<draw::SwatchLegend> extra;
  // Stacks the parts' heights and takes the widest as the width. The order and the gaps are those
  // of draw, since drawMap places the north arrow by this height.
  draw::Extent measure(cairo_t* cr) const {
    draw::Extent e;
    for (const draw::Extent part : {classes ? classes->measure(cr) : draw::Extent{},
                                    bar ? bar->measure(cr) : draw::Extent{},
                                    extra ? extra->measure(cr) : draw::Extent{}}) {
      // A part that is absent measures as zero and must not add a gap: heights of 100, 0 and 40
      // give 100 + 10 + 40 = 150.
      if (part.height <= 0.0) continue;
      e.height += (e.height > 0.0 ? kEntryGap : 0.0) + part.height;
      e.width = std::max(e.width, part.width);
    }
    return e;
  }
  void draw(cairo_t* cr, double left, double top) const {
    if (classes) {
      classes->draw(cr, left, top);
      top += classes->measure(cr).height + kEntryGap;
    }
    if (bar) {
      bar->draw(cr, left, top);
      top += bar->measure(cr).height + kEntryGap;
    }
    if (extra) extra->draw(cr, left, top);
  }
};

// Log10(q/T), classes and rainfall return early with named swatches; the other kinds fall through
// to a colour bar.
Legend legendOf(const CellColours& colours, const Quantity& q) {
  Legend legend;
  const std::string title = q.legendTitle();
  auto swatches = [&](const std::vector<ClassEntry>& entries) {
    draw::SwatchLegend s;
    s.title = title;
    s.titleWidth = kColumnMin;
    for (const ClassEntry& e : entries) s.entries.push_back({rgbOf(e.colour), e.name});
    return s;
  };
  switch (colours.kind) {
    case MapKind::QoverT:
    case MapKind::Classes:
      legend.classes = swatches(colours.classes);
      return legend;
    case MapKind::Rainfall: {
      // The dry entry goes before the classes and the saturated one after them, so three classes
      // make five swatches.
      std::vector<ClassEntry> entries = {colours.dry};
      entries.insert(entries.end(), colours.classes.begin(), colours.classes.end());
      entries.push_back(colours.saturated);
      legend.classes = swatches(entries);
      return legend;
    }
    default: break;
  }
  draw::ColourBar bar;
  bar.title = title;
  bar.titleWidth = kColumnMin;
  // Only the range is converted; the ramp's colours are copied unchanged. A slope range of 0 to
  // 0.7854 radians becomes 0 to 45.
  bar.min = colours.lo * q.toShown;
  bar.max = colours.hi * q.toShown;
  bar.logarithmic = colours.logarithmic;
  for (const Rgba& c : colours.ramp) bar.colours.push_back(rgbOf(c));
  if (colours.kind == MapKind::Aspect) {
    // Fixed compass ticks replace computed ones. North stands at both ends because 0 and 360 are
    // the same direction.
    bar.ticks = {{0.0, "0 N"}, {90.0, "90 E"}, {180.0, "180 S"}, {270.0, "270 W"}, {360.0, "360 N"}};
    draw::SwatchLegend flat;
    // An aspect's colours must hold a flat value, as it is dereferenced here without a test.
    // Asking colourOf for it gives the swatch the colour that the cells get.
    flat.entries.push_back({rgbOf(colours.colourOf(*colours.flatValue, std::nan(""))), "flat"});
    legend.extra = std::move(flat);
  }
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
  // Starts with about one label per 90 pixels and takes one fewer each time until the labels fit;
  // 800 pixels start at 8. The try with 2 is kept even when its labels are crowded.
  for (int count = std::max(2, static_cast<int>(width / 90.0)); count >= 2; --count) {
    t.x = draw::niceTicks(e.west, e.east, count);
    double widest = 0.0;
    for (double v : t.x.values) widest = std::max(widest, draw::measureText(cr, draw::tickLabel(v, t.x.step)).width);
    // The left side is the distance between two ticks in pixels. A step of 1000 on a map 8000 wide
    // drawn 800 pixels wide gives 100, which holds labels up to 88 wide with the gap of 12.
    if (t.x.step / (e.east - e.west) * width >= widest + 12.0) break;
  }
  // Labels on the y axis lie one above another, so their width does not limit the count: a height
  // of 700 asks for 10 ticks.
  t.y = draw::niceTicks(e.south, e.north, std::max(2, static_cast<int>(height / 70.0)));
  for (double v : t.y.values)
    t.leftWidth = std::max(t.leftWidth, draw::measureText(cr, draw::tickLabel(v, t.y.step)).width);
  // Room for the tick and the gap to its label; drawAxisTicks uses 3 of these 4 pixels. Changing
  // its gap means changing this one.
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
    // Rounding and then adding a half centres the one-pixel line on a pixel, so it stays sharp at
    // 72 dots per inch.
    const double x = std::round(ox + (v - e.west) / (e.east - e.west) * w) + 0.5;
    cairo_move_to(cr, x, oy + h + 1.0);
    cairo_line_to(cr, x, oy + h + 1.0 + kTickLength);
    cairo_stroke(cr);
    draw::drawText(cr, draw::tickLabel(v, t.x.step), x, oy + h + 1.0 + kTickLength + 2.0, draw::HAlign::Centre,
                   draw::VAlign::Top);
  }
  for (double v : t.y.values) {
    // Measured from the north edge because y grows downwards: with north 1000, south 0 and a
    // height of 500, the coordinate 750 lies 125 below the top.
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
  // The caller owns the surface and must destroy it. On failure cairo gives a surface in an error
  // state, not null, so it can be returned and destroyed like any other.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  // Cairo chooses the length of a row, so rows are stepped by its stride and not by width * 4.
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 4;
    unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < image.width; ++x, in += 4) {
      // ARGB32 is a 32-bit number in the machine's byte order, so it is built with shifts: red
      // 255, green 128, blue 0, opaque, is 0xFFFF8000. A clear cell must be zero throughout, since
      // premultiplied colours cannot exceed their alpha.
      const std::uint32_t v = in[3] == 0 ? 0u
                                         : (std::uint32_t{in[3]} << 24 | std::uint32_t{in[0]} << 16 |
                                            std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]});
      std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &v, 4);
    }
  }
  // Tells cairo that the pixels were changed behind its back; without it cached contents might be
  // drawn. The flush above is the other half of this rule.
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace

int automaticScale(int ncols, int nrows) {
  const int longer = std::max(ncols, nrows);
  // Whole division: 300 cells give 2, a side of 600 pixels, and 1000 cells give 0, which is raised
  // to 1. An empty grid gets 1 and so never divides by zero.
  return longer <= 0 ? 1 : std::max(1, 800 / longer);
}

// Names match exactly, with their case. A4 comes to about 595.3 x 841.9 points.
std::optional<PageSize> pageSizeOf(const std::string& name) {
  // ISO 216 in millimetres as points (72 / 25.4 a millimetre), and US letter.
  if (name == "A4") return PageSize{210.0 * 72.0 / 25.4, 297.0 * 72.0 / 25.4};
  if (name == "A3") return PageSize{297.0 * 72.0 / 25.4, 420.0 * 72.0 / 25.4};
  if (name == "letter") return PageSize{612.0, 792.0};
  return std::nullopt;
}

namespace {

std::string capitalised(std::string s) {
  // A text starting with "log" is left alone, so that log10 keeps its usual spelling. Only the
  // ASCII letters a to z are raised.
  if (!s.empty() && s.rfind("log", 0) != 0 && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// The names of the map's axes: eastings and northings in the system's unit, or
// longitudes and latitudes.
std::pair<std::string, std::string> axisNames(const raster::CrsDescription& crs) {
  if (crs.geographic) return {"longitude (degrees)", "latitude (degrees)"};
  const std::string unit = crs.unit.empty() ? "map units" : crs.unit;
  return {"easting (" + unit + ")", "northing (" + unit + ")"};
}

// An inventory's outlines and lines: a white line under a thinner dark one, which
// shows on every colour of a map; its points as dots.
constexpr draw::Rgb kInventoryColour{0x1a, 0x1a, 0x1a};

void drawInventory(cairo_t* cr, const raster::InventoryShapes& shapes, const Extent& e, double ox, double oy,
                   double w, double h) {
  const auto x = [&](double v) { return ox + (v - e.west) / (e.east - e.west) * w; };
  const auto y = [&](double v) { return oy + (e.north - v) / (e.north - e.south) * h; };
  cairo_save(cr);
  cairo_rectangle(cr, ox, oy, w, h);
  // Shapes may reach beyond the grid; the clip cuts them at the frame so they do not run into the
  // ticks or the legend.
  cairo_clip(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_new_path(cr);
  for (const auto* group : {&shapes.rings, &shapes.lines})
    for (const std::vector<raster::ShapePoint>& part : *group) {
      if (part.empty()) continue;
      cairo_move_to(cr, x(part[0].x), y(part[0].y));
      for (std::size_t k = 1; k < part.size(); ++k) cairo_line_to(cr, x(part[k].x), y(part[k].y));
      // Only rings are closed; a line keeps its two ends apart.
      if (group == &shapes.rings) cairo_close_path(cr);
    }
  draw::setSource(cr, draw::kWhite);
  cairo_set_line_width(cr, 3.0);
  // Keeps the path for the dark stroke. All parts are in one path, so no white stroke covers a
  // neighbour's dark one; widths of 3 and 1.5 leave a white rim of 0.75 on either side.
  cairo_stroke_preserve(cr);
  draw::setSource(cr, kInventoryColour);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  for (const raster::ShapePoint& p : shapes.points) {
    // Without a new sub-path cairo would join the end of one circle to the start of the next with
    // a line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x(p.x), y(p.y), 3.5, 0.0, 2.0 * M_PI);
  }
  draw::setSource(cr, draw::kWhite);
  cairo_fill_preserve(cr);
  draw::setSource(cr, kInventoryColour);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// The inventory's entries of the legend: its outlines (or lines) and its points.
void addInventoryEntries(Legend& legend, const raster::InventoryShapes& shapes) {
  // An aspect's legend already has its flat swatch here, which must be kept; the inventory's
  // entries go below it.
  if (!legend.extra) legend.extra.emplace();
  legend.extra->titleWidth = kColumnMin;
  if (!shapes.rings.empty() || !shapes.lines.empty())
    legend.extra->entries.push_back({kInventoryColour, "landslides (inventory)", draw::SwatchStyle::Outline});
  if (!shapes.points.empty())
    legend.extra->entries.push_back({kInventoryColour, "landslides mapped as points", draw::SwatchStyle::Dot});
  // An inventory without shapes leaves no entries, and an empty part is removed again.
  if (legend.extra->entries.empty()) legend.extra.reset();
}

// The sizes of the parts around the cells, measured once.
struct Parts {
  // Filled while measuring and read while drawing. The heights for the system's name and the axes,
  // and the ticks, stay at zero or empty when the grid has no known coordinate system, so the
  // layout gives them no room.
  std::vector<std::string> titleLines;
  double titleHeight = 0.0;
  double crsHeight = 0.0;
  double axisNameHeight = 0.0;  // of a line of the axes' names
  AxisTicks ticks;
  draw::Extent legend, arrow, bar;
  double columnWidth = 0.0, columnHeight = 0.0;
};

}  // namespace

GridStatus drawMap(const MapRequest& request) {
  return runOperation([&]() -> GridStatus {
    const int verbose = request.verbose;
    Grid grid;
    GridStatus s = GRID_OK;
    std::string wkt;
    const std::string gridName = request.files != nullptr ? request.files->inputName(0) : request.gridName;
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
    // The field that is shaded, or -1 for none: 1 for a relief grid, 0 when an elevation map
    // shades itself.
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
    const bool paged = request.page.has_value();
    const int scale = request.scale > 0 ? request.scale : automaticScale(grid.ncols(), grid.nrows());
    // Checked before the slower reading and colouring, in 64 bits so the product cannot overflow
    // an int. A grid of 5000 columns at scale 10 is 50000 pixels wide and is refused. This covers
    // the cells alone; the whole picture is checked after the layout.
    if (!paged) {
      const long long mapWidth = static_cast<long long>(grid.ncols()) * scale;
      const long long mapHeight = static_cast<long long>(grid.nrows()) * scale;
      const double px = request.dpi / 72.0;
      if (mapWidth < 1 || mapHeight < 1 || mapWidth * px > kMaxSide || mapHeight * px > kMaxSide)
        return refuseSize(std::llround(mapWidth * px), std::llround(mapHeight * px), verbose);
    }

    // The inventory in the map's coordinate system.
    raster::InventoryShapes inventory;
    if (request.inventoryName != nullptr) {
      printMessage("Reading inventory ...\n", verbose);
      const raster::RasterResult res = raster::readInventoryShapes(request.inventoryName, wkt, 1, inventory);
      if (!res.ok()) {
        std::fprintf(stderr, "%s\n", res.message.c_str());
        printMessage("Error reading inventory!", verbose);
        return res.status;
      }
    }

    // What the grid holds: as asked, as the file says, or as its values look.
    const raster::BandRecord record = raster::readBandRecord(gridName, request.band);
    const std::optional<MapKind> written = kindOfOutput(record.item("TERRASTAB_OUTPUT"));
    MapKind kind = MapKind::Elevation;
    // The request wins over the file's own record, a colour table with categories comes next, and
    // the values are looked at last.
    if (request.kind) kind = *request.kind;
    else if (written) kind = *written;
    else if (!record.categories.empty()) kind = MapKind::Classes;
    else kind = guessMapKind(grid, 0);
    // False when the request asks for another kind than the file names, so that the file's
    // description and unit are not put on a quantity they do not describe.
    const bool recorded = written.has_value() && (!request.kind || *request.kind == *written);
    // Only a kind that was asked for is questioned; an empty request never equals QoverT.
    if (request.kind == MapKind::QoverT && request.questionQoverT) ops_cli::warnNotLogQoverT(grid, gridName);
    printMessage("Drawing map ...\n", verbose);
    // The row order is needed twice, for the direction of the light and for turning the image
    // north up, and both must use the same answer.
    const bool southFirst = request.files != nullptr ? request.files->southFirst() : request.format == FORMAT_SURFER;

    std::vector<ClassTableEntry> classTable;
    for (const raster::Category& c : record.categories) classTable.push_back({c.name, {c.r, c.g, c.b, c.alpha}});
    std::optional<double> flatValue;
    if (const std::string flat = record.item("TERRASTAB_PARAMETER_FLAT_VALUE"); !flat.empty()) {
      char* end = nullptr;
      const double v = std::strtod(flat.c_str(), &end);
      // The whole text must be a number: "-1" counts, while "-1x" is ignored and leaves the flat
      // value unset.
      if (end != flat.c_str() && *end == '\0') flatValue = v;
    }
    CellColours colours = cellColours(kind, grid, 0, classTable, flatValue);
    if (kind == MapKind::Classes && record.item("TERRASTAB_OUTPUT") == "flow-direction" && classTable.empty())
      colours.classes = flowDirectionClasses();

    // The relief under the colours: the project's hillshade, lit from the north-west;
    // an elevation map shades itself.
    if (reliefField < 0 && kind == MapKind::Elevation) reliefField = 0;
    int shadeField = -1;
    if (reliefField >= 0) {
      if ((s = grid.addField(-1)) != GRID_OK) {
        printMessage("Insufficient memory!\n", verbose);
        return s;
      }
      // The added field is the last one; its index is taken from the count because a relief grid
      // may or may not have been added before it.
      shadeField = grid.nfields() - 1;
      HillshadeOptions light;
      light.azimuth = northWestLight(southFirst);
      computeHillshade(grid, reliefField, shadeField, light, 0);
    }
    // The colours, classes and shade must be settled by now, as the cells are turned into pixels
    // here.
    const Image cells = renderCells(grid, 0, colours, shadeField, southFirst);

    const raster::CrsDescription crs = raster::describeCrs(wkt);
    // The corner plus the count of cells times their size: 100 columns of 10 from 5000 end at
    // 6000.
    const Extent extent{grid.xllcorner, grid.xllcorner + grid.ncols() * grid.xcellsize, grid.yllcorner,
                        grid.yllcorner + grid.nrows() * grid.ycellsize};
    Quantity quantity = quantityOf(kind, record, recorded, crs);
    // Set before the title is built, so a label from the request also appears in the default
    // title.
    if (request.legendLabel) quantity.label = *request.legendLabel;
    // Changes the word only: the factor toShown stays, so the numbers on the bar are not converted
    // to the new unit.
    if (request.unit) quantity.unit = *request.unit;
    const std::string title =
        request.title ? *request.title : capitalised(quantity.label) + " of " + baseName(gridName);
    Legend legend = legendOf(colours, quantity);
    if (request.inventoryName != nullptr) addInventoryEntries(legend, inventory);
    draw::ScaleBar scaleBar;
    scaleBar.maxLength = kColumnMin - 20.0;
    scaleBar.unit = crs.known ? crs.unit : "map units";
    const draw::NorthArrow arrow;
    const std::pair<std::string, std::string> names = axisNames(crs);

    // Measured on a scratch surface, drawn on the canvas of the measured size.
    const std::optional<draw::Format> format = draw::formatOfOutput(request.outputName);
    const double margin = paged ? kPageMargin : kMargin;
    Parts parts;
    // The final size without a page; on a page only a first guess that the passes below replace.
    double w = static_cast<double>(grid.ncols()) * scale, h = static_cast<double>(grid.nrows()) * scale;
    double ox = 0.0, oy = 0.0, width = 0.0, height = 0.0;
    {
      // Measuring text needs a cairo context but no room, so one pixel is enough. The block ends
      // before the real canvas is made.
      draw::Canvas scratch(draw::Format::Png, 1, 1);
      cairo_t* cr = scratch.context();
      parts.legend = legend.measure(cr);
      parts.arrow = arrow.measure(cr);
      if (crs.known) {
        draw::setFont(cr, kCrsSize);
        const draw::TextSize t = draw::measureText(cr, crs.name);
        parts.crsHeight = crs.name.empty() ? 0.0 : 4.0 + t.ascent + t.descent;
        draw::setFont(cr, kAxisNameSize);
        const draw::TextSize n = draw::measureText(cr, names.first);
        parts.axisNameHeight = 4.0 + n.ascent + n.descent;
      }
      // The scale bar and the ticks depend on the map's size, which on a page
      // depends on the room they leave: measured for a first size, then again.
      auto measureAround = [&] {
        // Follows from the current width, so it must be set again whenever w changes: 100 cells of
        // 10 units across 800 pixels are 1.25 units a pixel.
        scaleBar.unitsPerPixel = grid.xcellsize * grid.ncols() / w;
        parts.bar = scaleBar.measure(cr);
        if (crs.known) parts.ticks = axisTicks(cr, extent, w, h);
        parts.columnWidth = std::max({kColumnMin, parts.legend.width, parts.bar.width});
        // The same three blocks and two gaps by which y is moved down the column at the end.
        parts.columnHeight = parts.legend.height + kBlockGap + parts.arrow.height + kBlockGap + parts.bar.height;
      };
      auto wrapTitle = [&](double room) {
        draw::setFont(cr, kTitleSize, true);
        // The title gets at least 200 to wrap in, however narrow the map is.
        parts.titleLines = draw::wrapText(cr, title, std::max(room, 200.0));
        parts.titleHeight = parts.titleLines.empty() ? 0.0 : draw::linesHeight(cr, parts.titleLines.size()) + kTitleGap;
      };
      if (paged) {
        width = request.page->width;
        height = request.page->height;
        wrapTitle(width - 2.0 * margin);
        // The labels' room depends on the map's size and the map's size on that room, so each pass
        // measures with the last size and fits the map anew.
        for (int pass = 0; pass < 3; ++pass) {
          measureAround();
          const double roomW = width - 2.0 * margin - parts.axisNameHeight - parts.ticks.leftWidth - 2.0 - kColumnGap -
                               parts.columnWidth;
          const double roomH = height - 2.0 * margin - parts.titleHeight - 2.0 - parts.ticks.bottomHeight -
                               parts.axisNameHeight - parts.crsHeight;
          // The smaller ratio serves both directions, so cells stay square on paper. Room of 400 x
          // 600 for 100 columns and 200 rows gives min(4, 3) = 3, a map of 300 x 600.
          const double cell = std::min(roomW / grid.ncols(), roomH / grid.nrows());
          // Written as a negation so that a NaN is refused along with zero and negative sizes.
          if (!(cell > 0.0)) {
            std::fprintf(stderr, "The page has no room for the map beside its legend!%s", verbose == 0 ? "\n" : "");
            return GRID_BAD_ARGUMENT;
          }
          w = cell * grid.ncols();
          h = cell * grid.nrows();
        }
        // The last pass changed w and h after measuring, so the ticks and the scale bar are
        // measured once more for the size that is drawn.
        measureAround();
        // The map and its column centred across the page, below the title.
        const double block = parts.axisNameHeight + parts.ticks.leftWidth + 1.0 + w + 1.0 + kColumnGap + parts.columnWidth;
        // Half of the unused width goes to the left of the block. The ones added are the frame's
        // line, which lies outside the cells.
        ox = (width - block) / 2.0 + parts.axisNameHeight + parts.ticks.leftWidth + 1.0;
        oy = margin + parts.titleHeight + 1.0;
      } else {
        // Here the cells' size is fixed and the picture grows around it, so measuring once is
        // enough.
        measureAround();
        ox = std::ceil(margin + parts.axisNameHeight + parts.ticks.leftWidth) + 1.0;  // the frame's line is outside the cells
        const double right = ox + w + 1.0 + kColumnGap + parts.columnWidth;
        wrapTitle(right - margin);
        double widest = 0.0;
        draw::setFont(cr, kTitleSize, true);
        for (const std::string& line : parts.titleLines) widest = std::max(widest, draw::measureText(cr, line).width);
        oy = std::ceil(margin + parts.titleHeight) + 1.0;
        // A title line can still be wider than the map and its column, for the 200 allowed above
        // if nothing else; the picture then widens to hold it with both margins.
        width = std::ceil(std::max(right, widest + margin) + margin);
        // The map with its labels and the legend column both start at oy, and the taller one sets
        // the height.
        height = std::ceil(std::max(oy + h + 1.0 + parts.ticks.bottomHeight + parts.axisNameHeight + parts.crsHeight,
                                    oy + parts.columnHeight) +
                           margin);
      }
    }
    if (!format) {
      printMessage("Picture size out of range!", verbose);
      return GRID_BAD_ARGUMENT;
    }
    // Dots per inch change only PNG pictures: 144 doubles each side, while SVG and PDF stay in
    // points.
    const double px = *format == draw::Format::Png ? request.dpi / 72.0 : 1.0;
    if (width * px > kMaxSide || height * px > kMaxSide)
      return refuseSize(std::llround(width * px), std::llround(height * px), verbose);
    draw::Canvas canvas(*format, width * px, height * px);
    cairo_t* cr = canvas.context();
    // From here on all positions are in points, and cairo applies the factor; multiplying by px
    // again would scale twice.
    if (px != 1.0) cairo_scale(cr, px, px);
    // A white page around the map; inside the frame nodata cells stay clear.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, width, height);
    // Lies inside the page's rectangle, so under the even-odd rule it is a hole that the white
    // does not fill.
    cairo_rectangle(cr, ox, oy, w, h);
    draw::setSource(cr, draw::kWhite);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

    cairo_surface_t* surface = cellSurface(cells);
    cairo_save(cr);
    cairo_translate(cr, ox, oy);
    // Makes one image pixel as large as one cell, which is a fraction of a point or several points
    // on a page.
    cairo_scale(cr, w / grid.ncols(), h / grid.nrows());
    cairo_set_source_surface(cr, surface, 0, 0);
    // Keeps cells as blocks with hard edges instead of blending neighbours. The filter belongs to
    // the current source, so it must be set after the surface becomes that source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, cells.width, cells.height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);

    // Above the cells but before the frame, whose line is then drawn over the inventory.
    if (request.inventoryName != nullptr) drawInventory(cr, inventory, extent, ox, oy, w, h);

    draw::setSource(cr, draw::kBlack);
    cairo_set_line_width(cr, 1.0);
    // The line is one wide and centred half a unit outside the cells, so it covers none of them.
    cairo_rectangle(cr, ox - 0.5, oy - 0.5, w + 1.0, h + 1.0);
    cairo_stroke(cr);

    if (!parts.titleLines.empty()) {
      draw::setFont(cr, kTitleSize, true);
      cairo_font_extents_t font;
      cairo_font_extents(cr, &font);
      double y = margin;
      for (const std::string& line : parts.titleLines) {
        draw::drawText(cr, line, width / 2.0, y, draw::HAlign::Centre, draw::VAlign::Top);
        // This step must agree with draw::linesHeight, which reserved the title's room, or the
        // last line would run into the map.
        y += font.ascent + font.descent + 2.0;
      }
    }
    if (crs.known) {
      drawAxisTicks(cr, parts.ticks, extent, ox, oy, w, h);
      draw::setSource(cr, draw::kBlack);
      draw::setFont(cr, kAxisNameSize);
      // The 4 is the gap already counted in axisNameHeight.
      const double namesTop = oy + h + 1.0 + parts.ticks.bottomHeight + 4.0;
      draw::drawText(cr, names.first, ox + w / 2.0, namesTop, draw::HAlign::Centre, draw::VAlign::Top);
      draw::drawText(cr, names.second, ox - 1.0 - parts.ticks.leftWidth - 4.0, oy + h / 2.0, draw::HAlign::Centre,
                     draw::VAlign::Bottom, M_PI / 2.0);
      draw::setFont(cr, kCrsSize);
      // Taking off 4 returns to the top of the axis names' room; its height and the 4 counted in
      // crsHeight then lead to the next line.
      draw::drawText(cr, crs.name, ox, namesTop - 4.0 + parts.axisNameHeight + 4.0, draw::HAlign::Left,
                     draw::VAlign::Top);
    }
    const double column = ox + w + 1.0 + kColumnGap;
    double y = oy;
    legend.draw(cr, column, y);
    // Moves on by the measured height, which draw does not return, so the legend must not change
    // between measuring and drawing.
    y += parts.legend.height + kBlockGap;
    arrow.draw(cr, column + 4.0, y);
    y += parts.arrow.height + kBlockGap;
    scaleBar.draw(cr, column, y);

    printMessage("Writing map ...\n", verbose);
    s = canvas.write(request.outputName, "map");
    if (s != GRID_OK) printMessage("Error writing map!", verbose);
    return s;
  });
}
