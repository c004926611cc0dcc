// Maps for a report, decoded: the legend every output of terrastab-ops gets
// without options (the text of a PDF map, read back with poppler's pdftotext), the
// colours of special cells (PNG pixels), colour bars' ticks, page sizes (pdfinfo,
// the SVG header, PNG pixels), titles that wrap and axis names.
#include <gtest/gtest.h>

#include <cairo.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "draw/legend.h"
#include "picture.h"
#include "raster_fixture.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

const std::string kOps = TERRASTAB_OPS_EXE;
constexpr double ND = -9999.0;

testutil::Output ops(std::vector<std::string> args) {
  args.insert(args.begin(), kOps);
  return testutil::run(args);
}

// The text of a PDF as pdftotext reads it (glyphs back to characters), one space
// between words.
std::string pdfText(const std::string& pdf) {
  const auto r = testutil::run({"/usr/bin/pdftotext", "-raw", pdf, "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// "W x H" of the first page as pdfinfo says it, in points.
std::string pdfPageSize(const std::string& pdf) {
  const auto r = testutil::run({"/usr/bin/pdfinfo", pdf});
  EXPECT_EQ(r.status, 0) << r.err;
  std::smatch m;
  const std::regex size("Page size:\\s+([0-9.]+ x [0-9.]+) pts");
  return std::regex_search(r.out, m, size) ? m[1].str() : "";
}

// A small DEM in UTM 33N: a valley between two slopes that rise to the north,
// with ripples, so every derived layer has a spread of values.
rasterfixture::Frame demFrame() {
  rasterfixture::Frame f;
  f.width = 24;
  f.height = 20;
  f.cell = 10.0;
  f.west = 431200.0;
  f.north = 5123400.0;
  f.nodata = ND;
  return f;
}

std::vector<double> demCells(const rasterfixture::Frame& f) {
  std::vector<double> z;
  for (int r = 0; r < f.height; ++r)
    for (int c = 0; c < f.width; ++c)
      z.push_back(500.0 + 9.0 * (f.height - r) + 4.0 * std::fabs(c - 11.5) + 3.0 * std::sin(c * 0.9 + r * 0.4));
  return z;
}

}  // namespace

// Each output drawn without options says what it is: its legend names the
// quantity and its unit as the file records them, and the classes of class kinds.
TEST(MapReport, EveryOutputIsDrawnWithItsLegendWithoutOptions) {
  TempDir dir;
  const auto f = [&](const std::string& n) { return dir.file(n); };
  const rasterfixture::Frame frame = demFrame();
  rasterfixture::writeGeoTiff(f("dem.tif"), frame, demCells(frame));
  const std::vector<std::string> soil = {"--density", "1700", "--friction-angle", "35"};
  std::vector<std::vector<std::string>> runs = {
      {"slope", f("dem.tif"), "-o", f("slope.tif")},
      {"aspect", f("dem.tif"), "-o", f("aspect.tif")},
      {"curvature", f("dem.tif"), "-o", f("curvature.tif")},
      {"hillshade", f("dem.tif"), "-o", f("hillshade.tif")},
      {"wetness-index", f("dem.tif"), "-o", f("twi.tif")},
      {"pipeline", f("dem.tif"), "--density", "1700", "--friction-angle", "35", "--transmissivity", "20",
       "--area-output", f("area.tif"), "--rainfall-output", f("rainfall.tif"), "--sink-output", f("filled.tif"),
       "-o", f("qovert.tif")},
      {"classes", f("qovert.tif"), "-o", f("classes.tif")},
      {"probability", f("dem.tif"), "--density", "1700", "--friction-angle", "normal:35:3", "--transmissivity",
       "20", "--recharge", "80", "--samples", "20", "-o", f("probability.tif")},
  };
  for (auto& args : runs) {
    args.push_back("-q");
    const auto r = ops(args);
    ASSERT_TRUE(r.status == 0 || r.status == 10) << args[0] << ": " << r.err;
  }
  struct Row {
    std::string grid;
    std::vector<std::string> legend;  // every one in the map's text
  };
  const std::vector<Row> rows = {
      {"filled.tif", {"filled elevation (m)", "easting (m)", "northing (m)"}},
      {"slope.tif", {"slope (degrees)"}},
      {"aspect.tif", {"aspect, degrees clockwise from north (degrees)", "0 N", "90 E", "180 S", "270 W", "flat"}},
      {"curvature.tif", {"curvature, positive in hollows (1/m)"}},
      {"hillshade.tif", {"hillshade, 1 (away from the light) to 255"}},
      {"twi.tif", {"topographic wetness index ln(a / tan(slope)) (ln(m))"}},
      {"area.tif", {"specific catchment area (m)"}},
      {"qovert.tif", {"log10(q/T) (q/T in 1/m)", "unconditionally unstable"}},
      {"rainfall.tif", {"critical rainfall (mm/day)", "fails when dry (0)", "stable when saturated (infinite)"}},
      {"classes.tif", {"stability class", "unconditionally unstable", "unconditionally stable"}},
      {"probability.tif", {"probability of failure", "0.5"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.grid);
    const std::string pdf = f(row.grid + ".pdf");
    const auto r = ops({"map", f(row.grid), "-o", pdf, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One space between words, whatever the lines.
    const std::string text = std::regex_replace(pdfText(pdf), std::regex("\\s+"), " ");
    for (const std::string& want : row.legend) EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;
  }
}

// Cells the legend names apart: a rainfall of 0 and of +infinity have colours of
// their own, nodata stays clear; a class raster's cells take its colour table.
TEST(MapReport, SpecialCellsAndClassTablesHaveTheirOwnColours) {
  TempDir dir;
  rasterfixture::Frame frame;
  frame.width = 5;
  frame.height = 1;
  frame.nodata = ND;
  frame.west = 431200.0;
  frame.north = 5123400.0;
  const double inf = std::numeric_limits<double>::infinity();
  rasterfixture::writeGeoTiff(dir.file("rain.tif"), frame, {0.0, inf, ND, 1.5, 400.0});
  const auto got = ops({"map", dir.file("rain.tif"), "--kind", "rainfall", "--scale", "2", "-q"});
  ASSERT_EQ(got.status, 0) << got.err;
  const testutil::Picture cells = testutil::framed(testutil::decodePng(got.out), 10, 2);
  ASSERT_TRUE(cells.ok);
  EXPECT_EQ(cells.at(0, 0), testutil::opaque(0xa50026));  // fails when dry
  EXPECT_EQ(cells.at(2, 0), testutil::opaque(0x1a9850));  // stable when saturated
  EXPECT_EQ(cells.at(4, 0)[3], 0);                        // nodata
  EXPECT_EQ(cells.at(6, 0), testutil::opaque(0xd73027));  // the least rainfall class: red
  EXPECT_EQ(cells.at(8, 0), testutil::opaque(0x4575b4));  // the most: blue

  // The stability classes of a log10(q/T) grid as a class raster: codes 1 to 7 in
  // the table's colours, whatever --kind guesses from values 1 to 7.
  testutil::writeText(dir.file("qt.asc"), testutil::arcInfoText({{-10, -3.5, -3.0, -2.6, -2.3, -1, 10}}, 10.0));
  ASSERT_EQ(ops({"classes", dir.file("qt.asc"), "-o", dir.file("classes.tif"), "-q"}).status, 0);
  const auto classes = ops({"map", dir.file("classes.tif"), "--scale", "1", "-q"});
  ASSERT_EQ(classes.status, 0) << classes.err;
  const testutil::Picture c = testutil::framed(testutil::decodePng(classes.out), 7, 1);
  ASSERT_TRUE(c.ok);
  const std::uint32_t want[] = {0xa50026, 0xd73027, 0xf46d43, 0xfdae61, 0xfee08b, 0xa6d96a, 0x1a9850};
  for (int x = 0; x < 7; ++x) EXPECT_EQ(c.at(x, 0), testutil::opaque(want[x])) << x;
}

// A colour bar's ticks are round and at least three, on any range: random ranges
// of every order of magnitude, one value, logarithmic bars.
TEST(MapReport, ColourBarsHaveAtLeastThreeRoundTicks) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < 500; ++k) {
    draw::ColourBar bar;
    const double scale = std::pow(10.0, std::floor(unit(rng) * 12.0) - 6.0);
    bar.min = (unit(rng) * 2.0 - 1.0) * scale;
    bar.max = k % 10 == 0 ? bar.min : bar.min + unit(rng) * scale * (k % 3 == 0 ? 0.01 : 1.0);
    bar.logarithmic = k % 4 == 1 && bar.min > 0.0;
    if (bar.logarithmic) bar.max = bar.min * (1.0 + unit(rng) * 1e4);
    double lo = 0.0, hi = 0.0;
    const std::vector<draw::BarTick> ticks = bar.shownTicks(lo, hi);
    SCOPED_TRACE(std::to_string(bar.min) + " .. " + std::to_string(bar.max));
    ASSERT_GE(ticks.size(), 3u);
    for (const draw::BarTick& t : ticks) {
      EXPECT_GE(t.value, lo - std::fabs(lo) * 1e-9 - 1e-300);
      EXPECT_LE(t.value, hi + std::fabs(hi) * 1e-9 + 1e-300);
      // Round: the label is the value with at most one significant digit beyond
      // the step, and reads back as the value.
      EXPECT_NEAR(std::stod(t.label), t.value, std::fabs(t.value) * 1e-9 + 1e-300) << t.label;
    }
    if (!bar.logarithmic) {
      const double step = ticks[1].value - ticks[0].value;
      const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
      EXPECT_TRUE(std::fabs(mantissa - 1.0) < 1e-6 || std::fabs(mantissa - 2.0) < 1e-6 ||
                  std::fabs(mantissa - 5.0) < 1e-6)
          << step;
    }
  }
}

// The picture is the sheet of paper asked for: a PDF's page in points (pdfinfo),
// an SVG's size, a PNG's pixels at --dpi; options that cannot go together are
// usage errors before anything is read.
TEST(MapReport, PagesArePaperSizes) {
  TempDir dir;
  const rasterfixture::Frame frame = demFrame();
  rasterfixture::writeGeoTiff(dir.file("dem.tif"), frame, demCells(frame));
  struct Row {
    std::vector<std::string> options;
    std::string name;
    std::string size;  // pdfinfo's words, the SVG's width and height, or the PNG's pixels
  };
  const std::vector<Row> rows = {
      {{"--page", "A4"}, "a4.pdf", "595.276 x 841.89"},
      {{"--page", "A4", "--landscape"}, "a4l.pdf", "841.89 x 595.276"},
      {{"--page", "A3"}, "a3.pdf", "841.89 x 1190.55"},
      {{"--page", "letter", "--landscape"}, "letter.pdf", "792 x 612"},
      {{"--page", "A4"}, "a4.svg", "595.275591 x 841.889764"},
      {{"--page", "A4", "--dpi", "150"}, "a4.png", "1241 x 1754"},
      {{"--page", "letter"}, "letter.png", "612 x 792"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = {"map", dir.file("dem.tif"), "-o", dir.file(row.name), "-q"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const auto r = ops(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = testutil::readText(dir.file(row.name));
    if (row.name.ends_with(".pdf")) {
      EXPECT_EQ(pdfPageSize(dir.file(row.name)), row.size);
    } else if (row.name.ends_with(".svg")) {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(bytes, m, std::regex("width=\"([0-9.]+)(pt)?\" height=\"([0-9.]+)(pt)?\"")));
      EXPECT_EQ(m[1].str() + " x " + m[3].str(), row.size);
    } else {
      const testutil::Picture pic = testutil::decodePng(bytes);
      EXPECT_EQ(std::to_string(pic.width) + " x " + std::to_string(pic.height), row.size);
    }
  }
  // --dpi without a page: the same map, every length times dpi / 72.
  const auto plain = ops({"map", dir.file("dem.tif"), "--scale", "4", "-q"});
  const auto doubled = ops({"map", dir.file("dem.tif"), "--scale", "4", "--dpi", "144", "-q"});
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(doubled.status, 0) << doubled.err;
  const testutil::Picture p1 = testutil::decodePng(plain.out), p2 = testutil::decodePng(doubled.out);
  EXPECT_EQ(p2.width, 2 * p1.width);
  EXPECT_EQ(p2.height, 2 * p1.height);

  const std::vector<std::vector<std::string>> refused = {
      {"--landscape"},
      {"--page", "A4", "--scale", "2"},
      {"--page", "A5"},
      {"--dpi", "300", "-o", dir.file("x.pdf")},
      {"--dpi", "5"},
  };
  for (const auto& extra : refused) {
    std::vector<std::string> args = {"map", dir.file("dem.tif"), "-q"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = ops(args);
    EXPECT_EQ(r.status, 2) << extra[0];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(extra[0]), std::string::npos) << r.err;
  }
  EXPECT_FALSE(testutil::exists(dir.file("x.pdf")));
}

// A long title wraps within the picture's width instead of widening it, "\n" and a
// line end break it; the axes are named from the coordinate system; a generic
// grid's legend takes --legend-label and --unit.
TEST(MapReport, TitlesWrapAxesAreNamedAndLegendsTakeTheirLabel) {
  TempDir dir;
  const rasterfixture::Frame frame = demFrame();
  rasterfixture::writeGeoTiff(dir.file("depth.tif"), frame, std::vector<double>(24 * 20, 1.5));
  const std::string words =
      "Soil depth of the upper valley as mapped by the survey of the last spring, before the new culvert";
  const auto untitled = ops({"map", dir.file("depth.tif"), "--title", "", "--scale", "4", "-q"});
  const auto titled = ops({"map", dir.file("depth.tif"), "--title", words, "--scale", "4", "-q"});
  ASSERT_EQ(titled.status, 0) << titled.err;
  EXPECT_EQ(testutil::decodePng(titled.out).width, testutil::decodePng(untitled.out).width);
  EXPECT_GT(testutil::decodePng(titled.out).height, testutil::decodePng(untitled.out).height + 30);

  const std::string pdf = dir.file("depth.pdf");
  const auto r = ops({"map", dir.file("depth.tif"), "--kind", "generic", "--legend-label", "soil depth", "--unit",
                      "m", "--title", "First line\\nSecond line", "-o", pdf, "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string raw = pdfText(pdf);
  EXPECT_NE(raw.find("First line\nSecond line\n"), std::string::npos) << raw;
  // The northings' name reads upwards: pdftotext breaks it; one space between words.
  const std::string text = std::regex_replace(raw, std::regex("\\s+"), " ");
  for (const char* want : {"soil depth (m)", "easting (m)", "northing (m)", "1.5"})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;

  // A geographic grid: longitudes and latitudes.
  rasterfixture::RasterPlan geographic = rasterfixture::sized(12, 10, ND);
  geographic.epsg = 4326;
  geographic.transform = {10.0, 0.01, 0.0, 46.0, 0.0, -0.01};
  rasterfixture::write(dir.file("geo.tif"), geographic, {std::vector<double>(120, 300.0)});
  const auto g = ops({"map", dir.file("geo.tif"), "--allow-geographic", "-o", dir.file("geo.pdf"), "-q"});
  ASSERT_EQ(g.status, 0) << g.err;
  const std::string geoText = std::regex_replace(pdfText(dir.file("geo.pdf")), std::regex("\\s+"), " ");
  for (const char* want : {"longitude (degrees)", "latitude (degrees)"})
    EXPECT_NE(geoText.find(want), std::string::npos) << want << " in\n" << geoText;
}

// The success-rate plot takes a title (wrapped, "\n" breaks it) and says what it
// counted: the inventory's landslides and the landslide and valid cells.
TEST(MapReport, SuccessRatePlotHasTitleAndCounts) {
  TempDir dir;
  testutil::writeText(dir.file("qt.asc"),
                      testutil::arcInfoText({{-3.5, -3.0, -2.6, -2.0}, {-2.3, -1.0, -3.2, -2.9}}, 10.0));
  testutil::writeText(dir.file("inventory.geojson"),
                      "{\"type\": \"FeatureCollection\", \"features\": ["
                      "{\"type\": \"Feature\", \"properties\": {}, \"geometry\": {\"type\": \"Point\", \"coordinates\": [5, 15]}},"
                      "{\"type\": \"Feature\", \"properties\": {}, \"geometry\": {\"type\": \"Point\", \"coordinates\": [25, 5]}}]}");
  const std::string pdf = dir.file("roc.pdf");
  const auto r = ops({"validate", dir.file("qt.asc"), "--inventory", dir.file("inventory.geojson"), "--plot", pdf,
                      "--title", "Success rate\\nof the survey", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = pdfText(pdf);
  for (const char* want : {"Success rate\nof the survey\n", "AUC ", "2 landslides (inventory features)",
                           "2 landslide cells of 8 valid cells"})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;
  // A title needs the plot it names.
  const auto alone = ops({"validate", dir.file("qt.asc"), "--inventory", dir.file("inventory.geojson"), "--title",
                          "x", "-q"});
  EXPECT_EQ(alone.status, 2);
}

// --relief shades any kind with the project's hillshade (terrastab-ops hillshade,
// lit from the north-west): each cell's colour is its class colour scaled by the
// light its hillshade value gives; cells without a hillshade (the relief's edge)
// keep their colour.
TEST(MapReport, ReliefShadesAnyKindWithTheProjectsHillshade) {
  TempDir dir;
  rasterfixture::Frame frame;
  frame.width = 6;
  frame.height = 5;
  frame.nodata = ND;
  frame.west = 431200.0;
  frame.north = 5123400.0;
  std::vector<double> z, qt;
  for (int r = 0; r < frame.height; ++r)
    for (int c = 0; c < frame.width; ++c) {
      z.push_back(10.0 * c * c + 7.0 * r);
      qt.push_back(-1.0);
    }
  rasterfixture::writeGeoTiff(dir.file("dem.tif"), frame, z);
  rasterfixture::writeGeoTiff(dir.file("qt.tif"), frame, qt);
  ASSERT_EQ(ops({"hillshade", dir.file("dem.tif"), "-o", dir.file("hs.tif"), "-q"}).status, 0);
  const rasterfixture::Raster hs = rasterfixture::readRaster(dir.file("hs.tif"));
  const auto got = ops({"map", dir.file("qt.tif"), "--kind", "qovert", "--relief", dir.file("dem.tif"), "--scale",
                        "1", "-q"});
  ASSERT_EQ(got.status, 0) << got.err;
  const testutil::Picture cells = testutil::framed(testutil::decodePng(got.out), frame.width, frame.height);
  ASSERT_TRUE(cells.ok);
  const std::uint8_t base[3] = {0xa6, 0xd9, 0x6a};
  for (int r = 0; r < frame.height; ++r)
    for (int c = 0; c < frame.width; ++c) {
      const double h = hs.cells[static_cast<std::size_t>(r * frame.width + c)];
      std::vector<std::uint8_t> want = {base[0], base[1], base[2], 0xff};
      if (h != *hs.nodata) {
        const double factor = (0.5 + 0.5 * ((h - 1.0) / 254.0)) / (0.5 + 0.5 * 0.70710678118654752);
        for (int k = 0; k < 3; ++k) want[k] = static_cast<std::uint8_t>(std::min(255L, std::lround(base[k] * factor)));
      }
      EXPECT_EQ(cells.at(c, r), want) << c << ", " << r;
    }
}

namespace {

// The cells of a map at --scale 4 whose pixels differ between two pictures, as
// the box that holds them all: {x0, y0, x1, y1} in pixels of the cells, or empty.
std::vector<int> differingBox(const std::string& a, const std::string& b, int width, int height) {
  const testutil::Picture p = testutil::framed(testutil::decodePng(a), width, height);
  const testutil::Picture q = testutil::framed(testutil::decodePng(b), width, height);
  EXPECT_TRUE(p.ok && q.ok);
  std::vector<int> box;
  for (int y = 0; y < height && p.ok && q.ok; ++y)
    for (int x = 0; x < width; ++x)
      if (p.at(x, y) != q.at(x, y)) {
        if (box.empty()) box = {x, y, x, y};
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
      }
  return box;
}

}  // namespace

// An inventory is drawn where its landslides lie on the map: a vector file in
// another coordinate system (longitudes and latitudes) transformed to the map's,
// and a raster mask's landslide cells outlined; the legend names them.
TEST(MapReport, InventoriesAreDrawnWhereTheyLie) {
  TempDir dir;
  const rasterfixture::Frame frame = demFrame();  // 431200 .. 431440 east, 5123200 .. 5123400 north
  rasterfixture::writeGeoTiff(dir.file("dem.tif"), frame, demCells(frame));
  // A square scar from (431300, 5123280) to (431340, 5123320) and a point at
  // (431400, 5123250), written in WGS 84 longitudes and latitudes.
  OGRSpatialReference utm, wgs84;
  utm.importFromEPSG(32633);
  wgs84.importFromEPSG(4326);
  utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> toWgs(OGRCreateCoordinateTransformation(&utm, &wgs84));
  ASSERT_TRUE(toWgs);
  auto lonLat = [&](double x, double y) {
    EXPECT_TRUE(toWgs->Transform(1, &x, &y));
    char text[64];
    std::snprintf(text, sizeof text, "[%.10f, %.10f]", x, y);
    return std::string(text);
  };
  std::string ring;
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {431300, 5123280}, {431340, 5123280}, {431340, 5123320}, {431300, 5123320}, {431300, 5123280}})
    ring += (ring.empty() ? "" : ", ") + lonLat(x, y);
  testutil::writeText(dir.file("scars.geojson"),
                      "{\"type\": \"FeatureCollection\", \"features\": ["
                      "{\"type\": \"Feature\", \"properties\": {}, \"geometry\": {\"type\": \"Polygon\", "
                      "\"coordinates\": [[" + ring + "]]}},"
                      "{\"type\": \"Feature\", \"properties\": {}, \"geometry\": {\"type\": \"Point\", "
                      "\"coordinates\": " + lonLat(431400, 5123250) + "}}]}");
  // The same scar as a mask of the DEM's cells: columns 10 to 13, rows 8 to 11.
  std::vector<double> mask(24 * 20, 0.0);
  for (int r = 8; r < 12; ++r)
    for (int c = 10; c < 14; ++c) mask[static_cast<std::size_t>(r * 24 + c)] = 1.0;
  rasterfixture::writeGeoTiff(dir.file("mask.tif"), frame, mask);

  const auto plain = ops({"map", dir.file("dem.tif"), "--scale", "4", "-q"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  struct Row {
    std::string inventory;
    std::vector<int> within;  // the box the changed pixels keep to (the line's half width and its halo)
    std::vector<std::string> legend;
  };
  const std::vector<Row> rows = {
      {"scars.geojson", {40 - 3, 32 - 3, 80 + 5, 60 + 5}, {"landslides (inventory)", "landslides mapped as points"}},
      {"mask.tif", {40 - 3, 32 - 3, 56 + 3, 48 + 3}, {"landslides (inventory)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.inventory);
    const auto got = ops({"map", dir.file("dem.tif"), "--inventory", dir.file(row.inventory), "--scale", "4", "-q"});
    ASSERT_EQ(got.status, 0) << got.err;
    const std::vector<int> box = differingBox(plain.out, got.out, 96, 80);
    ASSERT_EQ(box.size(), 4u) << "nothing drawn";
    EXPECT_GE(box[0], row.within[0]);
    EXPECT_GE(box[1], row.within[1]);
    EXPECT_LE(box[2], row.within[2]);
    EXPECT_LE(box[3], row.within[3]);
    // The scar's outline reaches its corners.
    EXPECT_LE(box[0], 41);
    EXPECT_LE(box[1], 33);
    const std::string pdf = dir.file(row.inventory + ".pdf");
    ASSERT_EQ(ops({"map", dir.file("dem.tif"), "--inventory", dir.file(row.inventory), "-o", pdf, "-q"}).status, 0);
    const std::string text = std::regex_replace(pdfText(pdf), std::regex("\\s+"), " ");
    for (const std::string& want : row.legend) EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;
  }
  // An inventory that cannot be read stops the map before anything is written.
  const auto missing = ops({"map", dir.file("dem.tif"), "--inventory", dir.file("none.geojson"), "-o",
                            dir.file("x.png"), "-q"});
  EXPECT_EQ(missing.status, 22);
  EXPECT_NE(missing.err.find("none.geojson"), std::string::npos) << missing.err;
  EXPECT_FALSE(testutil::exists(dir.file("x.png")));
}
