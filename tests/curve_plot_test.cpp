// The drawing library: curve plots decoded pixel by pixel, the three formats, the
// way a picture file is written, and the round ticks of the axes.
#include "draw/curve_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "draw/ticks.h"
#include "picture.h"
#include "test_util.h"

namespace {

using testutil::Picture;

constexpr std::uint32_t kRed = 0xd62728;
constexpr std::uint32_t kBlue = 0x1f77b4;

// A horizontal red line at y = 0.75, a vertical blue one at x = 0.25 and the
// dashed grey diagonal, as a ROC plot draws its reference.
draw::CurvePlot crossPlot() {
  draw::CurvePlot plot;
  plot.title = "Success rate";
  plot.x = {"share of other cells", 0.0, 1.0};
  plot.y = {"share of landslide cells", 0.0, 1.0};
  plot.curves.push_back({{{0.0, 0.0}, {1.0, 1.0}}, {0x80, 0x80, 0x80}, 1.0, true});
  plot.curves.push_back({{{0.0, 0.75}, {1.0, 0.75}}, {0xd6, 0x27, 0x28}, 3.0, false});
  plot.curves.push_back({{{0.25, 0.0}, {0.25, 1.0}}, {0x1f, 0x77, 0xb4}, 3.0, false});
  plot.notes.push_back({"AUC = 0.5", 0.6, 0.1});
  return plot;
}

// The rows (or columns) that hold a pixel of the colour.
std::vector<int> linesWith(const Picture& pic, std::uint32_t rgb, bool rows) {
  std::vector<int> found;
  const int n = rows ? pic.height : pic.width;
  for (int k = 0; k < n; ++k)
    if (rows ? pic.has(rgb, 0, k, pic.width, k + 1) : pic.has(rgb, k, 0, k + 1, pic.height)) found.push_back(k);
  return found;
}

}  // namespace

// y grows upwards and x to the right inside a frame that leaves room for the
// title above and the tick labels and axis labels to the left and below.
TEST(CurvePlot, PngShowsTheCurvesWhereTheirDataLie) {
  testutil::TempDir dir;
  const std::string png = dir.file("roc.png");
  const auto got = testutil::capture([&] { return static_cast<int>(draw::writeCurvePlot(crossPlot(), png.c_str(), "plot")); });
  ASSERT_EQ(got.status, GRID_OK) << got.err;
  EXPECT_EQ(got.err, "");
  const std::string bytes = testutil::readText(png);
  const Picture pic = testutil::decodePng(bytes);
  ASSERT_TRUE(pic.ok);
  ASSERT_EQ(pic.width, draw::kPlotWidth);
  ASSERT_EQ(pic.height, draw::kPlotHeight);
  const auto white = testutil::opaque(0xffffff);
  EXPECT_EQ(pic.at(0, 0), white);
  EXPECT_EQ(pic.at(pic.width - 1, pic.height - 1), white);

  // The red line: a band a few rows high in the upper half, across most of the width.
  const std::vector<int> red = linesWith(pic, kRed, true);
  ASSERT_FALSE(red.empty());
  EXPECT_LE(red.back() - red.front(), 4);
  EXPECT_LT(red.back(), pic.height / 2);
  EXPECT_GT(red.front(), 40);  // below the title
  const std::vector<int> redColumns = linesWith(pic, kRed, false);
  EXPECT_GT(redColumns.back() - redColumns.front(), pic.width * 3 / 4);
  // The blue line: a band a few columns wide in the left half, right of the y labels.
  const std::vector<int> blue = linesWith(pic, kBlue, false);
  ASSERT_FALSE(blue.empty());
  EXPECT_LE(blue.back() - blue.front(), 4);
  EXPECT_LT(blue.back(), pic.width / 2);
  EXPECT_GT(blue.front(), 60);

  // Text in the title band, in the bottom band (tick and axis labels), at the
  // left (the y axis) and in the lower right (the note).
  EXPECT_GT(pic.countOther(white, 0, 0, pic.width, 35), 200);
  EXPECT_GT(pic.countOther(white, 0, pic.height - 50, pic.width, pic.height), 500);
  EXPECT_GT(pic.countOther(white, 0, 60, 60, pic.height - 80), 300);
  EXPECT_GT(pic.countOther(white, pic.width / 2 + 40, pic.height - 150, pic.width - 30, pic.height - 70), 100);

  // The same plot is the same bytes.
  const std::string again = dir.file("again.png");
  ASSERT_EQ(draw::writeCurvePlot(crossPlot(), again.c_str(), "plot"), GRID_OK);
  EXPECT_TRUE(testutil::readText(again) == bytes);
}

TEST(CurvePlot, FormatFollowsTheExtension) {
  testutil::TempDir dir;
  struct Case {
    std::string name;
    bool (*check)(const std::string&);
  };
  const std::vector<Case> cases = {{"plot.svg", testutil::looksLikeSvg},
                                   {"plot.SVG", testutil::looksLikeSvg},
                                   {"plot.pdf", testutil::looksLikePdf},
                                   {"plot.Pdf", testutil::looksLikePdf}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(draw::writeCurvePlot(crossPlot(), dir.file(c.name).c_str(), "plot"), GRID_OK);
    const std::string bytes = testutil::readText(dir.file(c.name));
    EXPECT_TRUE(c.check(bytes)) << bytes.substr(0, 40);
    EXPECT_GT(bytes.size(), 2000u);  // the text and the lines, not an empty page
  }
  EXPECT_EQ(draw::formatOfName("a.png"), draw::Format::Png);
  for (const char* name : {"a.txt", "png", ".png", "a.png.tmp", "a.jpeg", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(draw::formatOfName(name).has_value());
  }
  const std::string txt = dir.file("plot.txt");
  const auto bad = testutil::capture([&] { return static_cast<int>(draw::writeCurvePlot(crossPlot(), txt.c_str(), "plot")); });
  EXPECT_EQ(bad.status, GRID_BAD_ARGUMENT);
  EXPECT_EQ(bad.err, "plot: " + txt + ": a picture's name ends in .png (PNG), .svg (SVG) or .pdf (PDF) ...\n");
  EXPECT_FALSE(testutil::exists(txt));
}

// A picture replaces a file whole, keeping the previous one as NAME.old; one that
// cannot be written leaves nothing behind.
TEST(CurvePlot, WritesThroughATemporaryFile) {
  testutil::TempDir dir;
  const std::string png = dir.file("p.png");
  testutil::writeText(png, "previous");
  ASSERT_EQ(draw::writeCurvePlot(crossPlot(), png.c_str(), "plot"), GRID_OK);
  EXPECT_EQ(testutil::readText(png + ".old"), "previous");
  EXPECT_TRUE(testutil::decodePng(testutil::readText(png)).ok);
  const auto listing = testutil::run({"/bin/sh", "-c", "ls " + dir.path()});
  EXPECT_EQ(listing.out, "p.png\np.png.old\n");

  const std::string missing = dir.file("no/such/folder/p.pdf");
  const auto cant = testutil::capture([&] { return static_cast<int>(draw::writeCurvePlot(crossPlot(), missing.c_str(), "plot")); });
  EXPECT_EQ(cant.status, GRID_CANT_CREATE);
  EXPECT_EQ(cant.err, "plot: Can't create " + missing + " ...\n");

  // A device is written in place; its format is the caller's choice.
  const auto full = testutil::capture([&] {
    draw::Canvas canvas(draw::Format::Png, draw::kPlotWidth, draw::kPlotHeight);
    draw::drawCurvePlot(canvas, crossPlot());
    return static_cast<int>(canvas.write("/dev/full", "plot"));
  });
  EXPECT_EQ(full.status, GRID_CANT_CREATE);
  EXPECT_EQ(full.err, "plot: Error writing /dev/full ...\n");
}

TEST(CurvePlot, TicksAreRoundAndLabelledWithTheDecimalsOfTheirStep) {
  struct Case {
    double lo, hi;
    int count;
    double step;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {0.0, 1.0, 5, 0.2, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
      {-0.12, 0.12, 5, 0.05, {"-0.1", "-0.05", "0", "0.05", "0.1"}},
      {431250.0, 433180.0, 4, 500.0, {"431500", "432000", "432500", "433000"}},
      {-10.0, -2.0, 4, 2.0, {"-10", "-8", "-6", "-4", "-2"}},
      {3.3, 3.8, 2, 0.5, {"3.5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << " to " << c.hi);
    const draw::Ticks t = draw::niceTicks(c.lo, c.hi, c.count);
    EXPECT_DOUBLE_EQ(t.step, c.step);
    std::vector<std::string> labels;
    for (double v : t.values) labels.push_back(draw::tickLabel(v, t.step));
    EXPECT_EQ(labels, c.labels);
  }
  EXPECT_TRUE(draw::niceTicks(1.0, 1.0, 5).values.empty());
  EXPECT_TRUE(draw::niceTicks(0.0, std::nan(""), 5).values.empty());
  EXPECT_EQ(draw::tickLabel(-1e-17, 0.1), "0");
}
