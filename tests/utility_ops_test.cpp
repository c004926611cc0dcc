// The grid utility operations: random class grid, two-grid arithmetic, copying
// between format codes and the ArcInfo <-> Surfer conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "ops/utility_ops.h"
#include "terrastab/terrastab.h"
#include "test_util.h"

using testutil::arcInfoText;
using testutil::capture;
using testutil::readText;
using testutil::TempDir;
using testutil::writeText;

namespace {

// The expected texts below spell this value as -9999, so changing it here means changing those
// literals too.
constexpr double ND = -9999.0;
// The pinned cells and classes hold for this number only. Another stamp needs new expected cells
// in Rangrid.PinnedCellsForAFixedStamp.
constexpr int32_t kStamp = 1000000000;

// The whitespace-separated tokens of a grid text after its first `skipLines` lines.
std::vector<std::string> valueTokens(const std::string& text, int skipLines) {
  std::istringstream in(text);
  std::string line;
  // The condition does the reading, so the body stays empty. A text with fewer lines than
  // `skipLines` ends the loop early and gives no tokens. Callers pass 6, the ArcInfo header from
  // ncols to NODATA_value.
  for (int k = 0; k < skipLines && std::getline(in, line); ++k) {
  }
  std::vector<std::string> tokens;
  std::string tok;
  while (in >> tok) tokens.push_back(tok);
  return tokens;
}

// Splits at newlines and drops them. A newline at the very end adds no empty last element, so
// index 4 is the fifth line, which in a Surfer text holds the value range.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) v.push_back(line);
  return v;
}

// Cells of a grid file read back, as (col, row) -> value for the valid ones.
std::map<std::pair<int, int>, double> validCells(const std::string& name, int format) {
  Grid g;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a map. A failed read is recorded and the function goes on.
  EXPECT_EQ(g.readGrid(name.c_str(), 0, format), GRID_OK) << name;
  // The key is column first, the reverse of the rows[row][col] nesting used to build the inputs.
  std::map<std::pair<int, int>, double> m;
  for (int r = 0; r < g.nrows(); ++r)
    for (int c = 0; c < g.ncols(); ++c)
      if (g.isValid(c, r, 0)) m[{c, r}] = g.cell(c, r, 0);
  return m;
}

}  // namespace

// ---- two-grid arithmetic -------------------------------------------------------------------

TEST(GridArithmeticOps, CellRulesOfAllFourOperations) {
  // Column by column: valid/valid, nodata first, nodata second, both nodata,
  // x/0 for x > 0, x < 0 and x = 0, and a fraction.
  const std::vector<double> first = {6, ND, 6, ND, 5, -5, 0, 1.5};
  const std::vector<double> second = {3, 3, ND, ND, 0, 0, 0, 0.25};
  using Op = int16_t (*)(const char*, const char*, const char*, int16_t, int16_t);
  // `want` holds text, not numbers, so a case pins the printed form along with the arithmetic.
  struct Case {
    const char* name;
    Op op;
    std::vector<std::string> want;  // "nan" stands for either spelling of NaN
  };
  // Division by zero follows IEEE: 5/0 is inf, -5/0 is -inf and 0/0 is NaN. In the product, -5 * 0
  // is a negative zero and its sign must survive as "-0". Nodata in either input wins over the
  // arithmetic, so ND with 3 gives -9999 in all four operations.
  const std::vector<Case> cases = {
      {"do_GridAdd", do_GridAdd, {"9", "-9999", "-9999", "-9999", "5", "-5", "0", "1.75"}},
      {"do_GridSub", do_GridSub, {"3", "-9999", "-9999", "-9999", "5", "-5", "0", "1.25"}},
      {"do_GridMul", do_GridMul, {"18", "-9999", "-9999", "-9999", "0", "-0", "0", "0.375"}},
      {"do_GridDiv", do_GridDiv, {"2", "-9999", "-9999", "-9999", "inf", "-inf", "nan", "6"}},
  };
  TempDir dir;
  const std::string a = dir.file("a.asc"), b = dir.file("b.asc"), out = dir.file("out.asc");
  writeText(a, arcInfoText({first}));
  writeText(b, arcInfoText({second}));
  for (const Case& c : cases) {
    auto o = capture([&] { return c.op(a.c_str(), b.c_str(), out.c_str(), FORMAT_ARCINFO, 0); });
    ASSERT_EQ(o.status, GRID_OK) << c.name << o.err;
    EXPECT_EQ(o.err, "") << c.name;
    const std::string text = readText(out);
    // Cuts the text just before the nodata line and compares the five lines ahead of it. If the
    // marker were absent, find would give npos and the whole text would be compared, which fails.
    EXPECT_EQ(text.substr(0, text.find("NODATA_value")), "ncols 8\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n")
        << c.name;
    const auto got = valueTokens(text, 6);
    // Must stop here on a mismatch, since the loop below indexes `want` by the positions of `got`.
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (std::size_t k = 0; k < got.size(); ++k) {
      // The sign of the NaN from 0/0 differs between platforms and shows up in the printed text,
      // so both spellings pass.
      if (c.want[k] == "nan")
        EXPECT_TRUE(got[k] == "nan" || got[k] == "-nan") << c.name << " cell " << k << ": " << got[k];
      else
        EXPECT_EQ(got[k], c.want[k]) << c.name << " cell " << k;
    }
    // What the operation wrote reads back, infinities and NaN included.
    Grid back;
    ASSERT_EQ(back.readGrid(out.c_str(), 0, FORMAT_ARCINFO), GRID_OK) << c.name;
    for (int k = 0; k < back.ncols(); ++k) {
      const double v = back.cell(k, 0, 0);
      const std::string& w = c.want[static_cast<std::size_t>(k)];
      // NaN compares unequal to everything, itself included, so it needs isnan instead of
      // EXPECT_EQ.
      if (w == "nan") EXPECT_TRUE(std::isnan(v)) << c.name << " cell " << k;
      else if (w == "inf") EXPECT_EQ(v, HUGE_VAL) << c.name;
      else if (w == "-inf") EXPECT_EQ(v, -HUGE_VAL) << c.name;
      else EXPECT_EQ(v, std::stod(w)) << c.name << " cell " << k;
    }
  }
}

TEST(GridArithmeticOps, MessagesInOrderAndListingWithoutName) {
  TempDir dir;
  const std::string a = dir.file("a.asc");
  writeText(a, arcInfoText({{1, 2}, {3, ND}}));
  // A null output name sends the result to standard output, and the last argument 1 turns the
  // progress lines on. They arrive on the error stream, so the listing stays free of them.
  auto o = capture([&] { return do_GridSub(a.c_str(), a.c_str(), nullptr, FORMAT_ARCINFO, 1); });
  EXPECT_EQ(o.status, GRID_OK);
  EXPECT_EQ(o.err,
            "Reading first input grid...\nReading second input grid ...\nSubtracting grids ...\nWriting output grid ...\n");
  // A grid minus itself: 0 wherever it is valid.
  EXPECT_EQ(o.out, "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n0\t0\t\n0\t-9999\t\n");
}

TEST(GridArithmeticOps, SurferInputsWriteSurferOutput) {
  TempDir dir;
  const std::string a = dir.file("a.grd"), out = dir.file("out.grd");
  // Surfer text: 2 columns by 1 row, x from 0 to 1, y from 0 to 0, values from 1 to 4, then the
  // cells 1 and 4.
  writeText(a, "DSAA\n2 1\n0 1\n0 0\n1 4\n1 4\n");
  auto o = capture([&] { return do_GridMul(a.c_str(), a.c_str(), out.c_str(), FORMAT_SURFER, 0); });
  ASSERT_EQ(o.status, GRID_OK);
  // The input's range 1 to 4 no longer fits the squares 1 and 16, so the output must carry a newly
  // found range. The line reporting it appears even with progress messages off.
  EXPECT_EQ(o.err, "min: 1, max: 16\n");
  EXPECT_EQ(readText(out), "DSAA\n2 1\n0 1\n0 0\n1 16\n1\t16\t\n");
}

TEST(GridArithmeticOps, Failures) {
  TempDir dir;
  const std::string a = dir.file("a.asc"), other = dir.file("other.asc"), missing = dir.file("missing.asc");
  writeText(a, arcInfoText({{1, 2}}));
  // Same values and size as `a`, but a cell size of 2, so the header alone causes the mismatch.
  writeText(other, arcInfoText({{1, 2}}, 2.0));
  // Each case has its own output path, so a file left by one case cannot disturb the existence
  // check of another.
  struct Case {
    const char* name;
    std::string first, second, out;
    int16_t status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"missing first", missing, a, dir.file("o1.asc"), GRID_CANT_OPEN,
       "readGrid: Can't open " + missing + " ...\nError reading first input grid!"},
      {"missing second", a, missing, dir.file("o2.asc"), GRID_CANT_OPEN,
       "readGrid: Can't open " + missing + " ...\nError reading second input grid!"},
      {"other header", a, other, dir.file("o3.asc"), GRID_HEADER_MISMATCH,
       "readGrid: grid " + other + " has a different header ...\nError reading second input grid!"},
      {"output not creatable", a, a, dir.file("no/such/dir.asc"), GRID_CANT_CREATE,
       "writeGrid: Can't create " + dir.file("no/such/dir.asc") + " ...\nError writing output grid!"},
  };
  for (const Case& c : cases) {
    auto o = capture([&] { return do_GridAdd(c.first.c_str(), c.second.c_str(), c.out.c_str(), FORMAT_ARCINFO, 2); });
    EXPECT_EQ(o.status, c.status) << c.name;
    // Only the failure messages: the progress lines come before them.
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.name << ": " << o.err;
    EXPECT_EQ(o.err.substr(o.err.size() - c.err.size()), c.err) << c.name;
    // The failures in reading and in creating the file must both leave nothing behind at the
    // output path.
    EXPECT_FALSE(testutil::exists(c.out)) << c.name;
    // Quiet, only the reader's and writer's own messages remain.
    auto q = capture([&] { return do_GridAdd(c.first.c_str(), c.second.c_str(), c.out.c_str(), FORMAT_ARCINFO, 0); });
    // Drops the expected text from "Error " on, the operation's own closing message. For a missing
    // first input only the "readGrid: Can't open" line with its newline is left.
    EXPECT_EQ(q.err, c.err.substr(0, c.err.find("Error ")));
  }
}

// ---- random class grid ---------------------------------------------------------------------

TEST(Rangrid, PinnedCellsForAFixedStamp) {
  // 10 x 10 valid cells except (6, 4): the draw landing there is rejected without
  // a class being drawn. The classes follow the pinned sequence of the stamp.
  TempDir dir;
  std::vector<std::vector<double>> rows(10, std::vector<double>(10, 1.0));
  // Row 4, column 6, which is the cell (6, 4) in the column-first keys of `want`.
  rows[4][6] = ND;
  const std::string in = dir.file("in.asc"), out = dir.file("out.asc");
  writeText(in, arcInfoText(rows));
  ASSERT_EQ(rangrid(in.c_str(), 3, 10, out.c_str(), FORMAT_ARCINFO, 0, kStamp), GRID_OK);
  // Comparing whole maps also proves that exactly three cells were classed and that the others
  // read back as nodata. The values depend on the stamp, the grid size and the order of the draws,
  // so a change in the number of draws per cell would alter them.
  const std::map<std::pair<int, int>, double> want = {{{3, 4}, 2.0}, {{6, 2}, 9.0}, {{5, 0}, 7.0}};
  EXPECT_EQ(validCells(out, FORMAT_ARCINFO), want);
}

TEST(Rangrid, CountsAgainstTheValidCells) {
  TempDir dir;
  const std::string in = dir.file("in.asc");
  // Six valid cells, two nodata cells.
  writeText(in, arcInfoText({{5, ND, 5, 5}, {5, 5, ND, 5}}, 10.0, ND, 100.0, 200.0));
  // The output header must repeat the input's size, corner and cell size.
  const std::string header = "ncols 4\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\nNODATA_value -9999\n";
  struct Case {
    const char* name;
    int16_t count, classes;
    int expectValid;
  };
  // Counts of zero or less class nothing, and counts above the six valid cells stop at six. The
  // last case asks for the largest int16_t with a single class, so each value there must be 1.
  const std::vector<Case> cases = {
      {"count 0", 0, 3, 0}, {"negative count", -4, 3, 0},  {"two cells", 2, 3, 2},
      {"every valid cell", 6, 3, 6}, {"beyond the valid cells", 7, 3, 6}, {"far beyond", 32767, 1, 6},
  };
  for (const Case& c : cases) {
    // The case name is also the file name. The comparison after the loop opens two of these files
    // by name, so renaming those cases means changing it as well.
    const std::string out = dir.file(std::string(c.name) + ".asc");
    ASSERT_EQ(rangrid(in.c_str(), c.count, c.classes, out.c_str(), FORMAT_ARCINFO, 0, kStamp), GRID_OK) << c.name;
    const std::string text = readText(out);
    EXPECT_EQ(text.substr(0, header.size()), header) << c.name;
    const auto cells = validCells(out, FORMAT_ARCINFO);
    EXPECT_EQ(static_cast<int>(cells.size()), c.expectValid) << c.name;
    for (const auto& [pos, v] : cells) {
      // (1, 0) and (2, 1) are the two nodata cells of the input, which must not receive a class.
      EXPECT_TRUE(pos != std::make_pair(1, 0) && pos != std::make_pair(2, 1)) << c.name << ": nodata cell classed";
      EXPECT_TRUE(v >= 1.0 && v <= c.classes && v == std::floor(v)) << c.name << ": " << v;
    }
  }
  // Asking for more cells than there are gives the same grid as asking for all.
  EXPECT_EQ(readText(dir.file("every valid cell.asc")), readText(dir.file("beyond the valid cells.asc")));
}

TEST(Rangrid, StampsAtWhichTheGeneratorStandsStillStillFinish) {
  TempDir dir;
  const std::string in = dir.file("in.asc");
  writeText(in, arcInfoText({{ND, 5, 5, 5}, {5, 5, ND, 5}}, 10.0, ND));
  // Reaching four classed cells takes draws at four different positions. A generator stuck on one
  // position would loop without end, so returning at all is part of what is checked.
  for (int32_t stamp : {123459876, 2024023771, -2024023771}) {
    const std::string out = dir.file("out" + std::to_string(stamp) + ".asc");
    ASSERT_EQ(rangrid(in.c_str(), 4, 3, out.c_str(), FORMAT_ARCINFO, 0, stamp), GRID_OK) << stamp;
    EXPECT_EQ(validCells(out, FORMAT_ARCINFO).size(), 4u) << stamp;
  }
}

TEST(Rangrid, MessagesAndListing) {
  TempDir dir;
  const std::string in = dir.file("in.asc");
  writeText(in, arcInfoText({{5, 5}}));
  // Two cells asked of two valid ones, with one class: the result is 1 and 1 whatever the
  // generator draws, so the listing can be compared exactly.
  auto o = capture([&] { return rangrid(in.c_str(), 2, 1, nullptr, FORMAT_ARCINFO, 1, kStamp); });
  EXPECT_EQ(o.status, GRID_OK);
  EXPECT_EQ(o.err,
            "Reading input grid ...\nInitializing output grid ...\nRandomizing output grid ...\nWriting output grid ...\n");
  EXPECT_EQ(o.out, "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1\t1\t\n");
}

TEST(Rangrid, FewerThanOneClassIsRefusedBeforeReading) {
  TempDir dir;
  const std::string missing = dir.file("missing.asc"), out = dir.file("out.asc");
  for (int16_t classes : {0, -3}) {
    // The input does not exist, so a read attempt would give GRID_CANT_OPEN. Getting
    // GRID_BAD_ARGUMENT shows that the class count is checked first.
    auto o = capture([&] { return do_Rangrid(missing.c_str(), 1, classes, out.c_str(), FORMAT_ARCINFO, 1); });
    EXPECT_EQ(o.status, GRID_BAD_ARGUMENT) << classes;
    EXPECT_EQ(o.err, "Error: the number of classes must be 1 or more!") << classes;  // no read was tried
    EXPECT_FALSE(testutil::exists(out));
    auto q = capture([&] { return do_Rangrid(missing.c_str(), 1, classes, out.c_str(), FORMAT_ARCINFO, 0); });
    EXPECT_EQ(q.status, GRID_BAD_ARGUMENT);
    EXPECT_EQ(q.err, "");
  }
}

TEST(Rangrid, ClockStampedOperationClassesTheAskedCount) {
  TempDir dir;
  const std::string in = dir.file("in.asc"), out = dir.file("out.asc");
  writeText(in, arcInfoText({{1, 1, 1, ND}, {1, 1, 1, 1}, {ND, 1, 1, 1}}));
  // No stamp can be passed here, so the chosen cells may differ from run to run. Only the number
  // of classed cells, 4 of the 10 valid ones, and the range of the classes can be checked.
  ASSERT_EQ(do_Rangrid(in.c_str(), 4, 5, out.c_str(), FORMAT_ARCINFO, 0), GRID_OK);
  const auto cells = validCells(out, FORMAT_ARCINFO);
  EXPECT_EQ(cells.size(), 4u);
  for (const auto& [pos, v] : cells) EXPECT_TRUE(v >= 1.0 && v <= 5.0) << v;
  auto o = capture([&] { return do_Rangrid(dir.file("missing.asc").c_str(), 4, 5, out.c_str(), FORMAT_ARCINFO, 1); });
  EXPECT_EQ(o.status, GRID_CANT_OPEN);
  EXPECT_EQ(o.err, "Reading input grid ...\nreadGrid: Can't open " + dir.file("missing.asc") +
                       " ...\nError reading input grid!");
}

// ---- copying between format codes ----------------------------------------------------------

TEST(ReadWrite, FormatCodesOutsideZeroToTwoAreRefusedWithoutReading) {
  TempDir dir;
  const std::string missing = dir.file("missing.asc"), out = dir.file("out.asc");
  // Input code first, output code second, with values too low and too high on both sides. The
  // first element names its type so that the plain braces after it can be deduced.
  for (auto [inFormat, outFormat] : {std::pair<int16_t, int16_t>{0, 3}, {3, 0}, {-1, 0}, {0, -1}, {1, 7}}) {
    // Messages are on and the input is missing, yet neither a progress line nor a reader message
    // may appear: both codes are checked before anything else happens.
    auto o = capture([&] { return do_ReadWrite(missing.c_str(), out.c_str(), inFormat, outFormat, 1); });
    EXPECT_EQ(o.status, GRID_BAD_FORMAT) << inFormat << "->" << outFormat;
    EXPECT_EQ(o.err, "") << inFormat << "->" << outFormat;
    EXPECT_EQ(o.out, "");
  }
  EXPECT_FALSE(testutil::exists(out));
}

TEST(ReadWrite, SurferToArcInfoKeepsRowOrderAndNodata) {
  TempDir dir;
  const std::string in = dir.file("in.grd"), out = dir.file("out.asc");
  // The second row starts with the blanking value 1.70141e+38, the nodata of a Surfer grid.
  writeText(in, "DSAA\n2 2\n0 1\n0 1\n1 4\n1 2\n1.70141e+38 4\n");
  auto o = capture([&] { return do_ReadWrite(in.c_str(), out.c_str(), FORMAT_SURFER, FORMAT_ARCINFO, 1); });
  EXPECT_EQ(o.status, GRID_OK);
  EXPECT_EQ(o.err, "Reading input grid ...\n");
  // Unlike the conversions below, plain copying neither reverses the rows nor replaces nodata. The
  // first row stays first, and 1.70141e+38 becomes the NODATA_value of the new header.
  EXPECT_EQ(readText(out),
            "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value 1.70141e+38\n"
            "1\t2\t\n1.70141e+38\t4\t\n");
}

TEST(ReadWrite, CodeTwoListsBareValuesAndCannotBeWritten) {
  TempDir dir;
  const std::string in = dir.file("in.asc"), out = dir.file("out.txt");
  writeText(in, arcInfoText({{1, 2}, {ND, 4}}));
  auto listed = capture([&] { return do_ReadWrite(in.c_str(), nullptr, FORMAT_ARCINFO, 2, 0); });
  EXPECT_EQ(listed.status, GRID_OK);
  EXPECT_EQ(listed.out, "1\t2\t\n-9999\t4\t\n");
  // Code 2 passes the range check, so the input is read before the writer refuses it. Status alone
  // cannot tell this from a code outside 0 to 2; the messages can.
  auto written = capture([&] { return do_ReadWrite(in.c_str(), out.c_str(), FORMAT_ARCINFO, 2, 1); });
  EXPECT_EQ(written.status, GRID_BAD_FORMAT);
  EXPECT_EQ(written.err, "Reading input grid ...\nError writing output grid!");
  // As an input code, 2 is refused by the reader instead, after the progress line.
  auto read = capture([&] { return do_ReadWrite(in.c_str(), out.c_str(), 2, FORMAT_ARCINFO, 1); });
  EXPECT_EQ(read.status, GRID_BAD_FORMAT);
  EXPECT_EQ(read.err, "Reading input grid ...\nError reading input grid!");
}

// ---- ArcInfo <-> Surfer conversions --------------------------------------------------------

TEST(Conversion, RoundTripReversesRowsTwiceAndMapsNodata) {
  TempDir dir;
  const std::string arc = dir.file("in.asc"), surf = dir.file("mid.grd"), back = dir.file("back.asc");
  // North row first, as ArcInfo has it; nodata -1 becomes the blanking value and
  // comes back as -9999.
  writeText(arc, arcInfoText({{1, 2, -1}, {4, -1, 6}}, 10.0, -1.0, 100.0, 200.0));
  auto a2s = capture([&] { return do_Arc2Surf(arc.c_str(), surf.c_str(), 1); });
  ASSERT_EQ(a2s.status, GRID_OK);
  EXPECT_EQ(a2s.err,
            "Reading input arcinfo grid ...\nChanging nodata value ...\nInitializing output grid ...\n"
            "Converting grid ...\nWriting output surfer grid ...\n");  // the gathered range: no "min: " line
  // The upper ends are 100 + 3 * 10 - 1 = 129 and 200 + 2 * 10 - 1 = 219. The value range 1 to 6
  // leaves out the nodata cells, and the south row 4, nodata, 6 now comes first.
  EXPECT_EQ(readText(surf),
            "DSAA\n3 2\n100 129\n200 219\n1 6\n4\t1.70141e+38\t6\t\n1\t2\t1.70141e+38\t\n");

  auto s2a = capture([&] { return do_Surf2Arc(surf.c_str(), back.c_str(), 1); });
  ASSERT_EQ(s2a.status, GRID_OK);
  EXPECT_EQ(s2a.err,
            "Reading input surfer grid ...\nChanging nodata value ...\nInitializing output grid ...\n"
            "Converting grid ...\nWriting output arcinfo grid ...\n");
  // The cell size comes back from the extent: (129 - 100 + 1) / 3 = 10. The second reversal
  // restores the row order, but the nodata is ND and not the original -1, so the result is not
  // compared with the input file.
  EXPECT_EQ(readText(back), arcInfoText({{1, 2, ND}, {4, ND, 6}}, 10.0, ND, 100.0, 200.0));
}

TEST(Conversion, OnlyTheExactBlankingValueBecomesNodata) {
  TempDir dir;
  const std::string surf = dir.file("in.grd"), arc = dir.file("out.asc");
  // The second and third values lie just below and just above the blanking value, so a threshold
  // or a tolerance in place of an exact match would turn at least one of them into nodata.
  writeText(surf, "DSAA\n3 1\n0 2\n0 0\n0 0\n1.70141e+38 1.7014e+38 1.70142e+38\n");
  ASSERT_EQ(do_Surf2Arc(surf.c_str(), arc.c_str(), 0), GRID_OK);
  EXPECT_EQ(valueTokens(readText(arc), 6), (std::vector<std::string>{"-9999", "1.7014e+38", "1.70142e+38"}));
}

TEST(Conversion, RangeOfAGridWithoutValidCellsOrWithOnlyZeros) {
  TempDir dir;
  const std::string empty = dir.file("empty.asc"), zeros = dir.file("zeros.asc");
  writeText(empty, arcInfoText({{ND, ND}, {ND, ND}}));
  writeText(zeros, arcInfoText({{0, ND}, {0, 0}}));
  auto e = capture([&] { return do_Arc2Surf(empty.c_str(), dir.file("e.grd").c_str(), 0); });
  ASSERT_EQ(e.status, GRID_OK);
  EXPECT_EQ(e.err, "");
  // With no valid cell to narrow it, the range stays inverted, its minimum above its maximum.
  EXPECT_EQ(lines(readText(dir.file("e.grd")))[4], "1e+101 -1e+101");
  // An all-zero range is the writer's cue to find the range itself and report it.
  auto z = capture([&] { return do_Arc2Surf(zeros.c_str(), dir.file("z.grd").c_str(), 0); });
  ASSERT_EQ(z.status, GRID_OK);
  EXPECT_EQ(z.err, "min: 0, max: 0\n");
  EXPECT_EQ(lines(readText(dir.file("z.grd")))[4], "0 0");
}

TEST(Conversion, ZeroOfEitherSignInTheGatheredRange) {
  // Columns are scanned one after the other: in the Surfer row order the -0 of
  // column 0 comes before the +0 of column 1, although +0 comes first in storage.
  TempDir dir;
  const std::string arc = dir.file("in.asc");
  // Reversed, the rows are 5 0 and then -0 7. Scanning by column meets 5, -0, 0, 7: the minimum
  // becomes -0, and the later 0 is not less than -0, so it does not replace it. A scan by rows
  // would meet 0 first and print "0 7" as the range.
  writeText(arc, "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n-0 7\n5 0\n");
  auto o = capture([&] { return do_Arc2Surf(arc.c_str(), nullptr, 0); });
  ASSERT_EQ(o.status, GRID_OK);
  EXPECT_EQ(o.out, "DSAA\n2 2\n0 1\n0 1\n-0 7\n5\t0\t\n-0\t7\t\n");
}

TEST(Conversion, WithoutOutputNameTheConvertedGridIsListed) {
  TempDir dir;
  const std::string arc = dir.file("in.asc"), surf = dir.file("in.grd");
  writeText(arc, arcInfoText({{1, ND}, {3, 4}}));
  auto a = capture([&] { return do_Arc2Surf(arc.c_str(), nullptr, 0); });
  EXPECT_EQ(a.status, GRID_OK);
  EXPECT_EQ(a.err, "");
  EXPECT_EQ(a.out, "DSAA\n2 2\n0 1\n0 1\n1 4\n3\t4\t\n1\t1.70141e+38\t\n");
  // The listing itself serves as the next input, which shows that what is printed is a complete
  // Surfer file.
  writeText(surf, a.out);
  auto s = capture([&] { return do_Surf2Arc(surf.c_str(), nullptr, 0); });
  EXPECT_EQ(s.status, GRID_OK);
  EXPECT_EQ(s.out, arcInfoText({{1, ND}, {3, 4}}));
}

TEST(Conversion, Failures) {
  TempDir dir;
  // The parent directories of `bad` do not exist, so the file cannot be created.
  const std::string missing = dir.file("missing"), arc = dir.file("in.asc"), bad = dir.file("no/dir/out");
  writeText(arc, arcInfoText({{1}}));
  struct Case {
    const char* name;
    int16_t (*op)(const char*, const char*, int16_t);
    std::string in, out;
    int16_t status;
    std::string err;
  };
  // The missing-input cases also get the unwritable output, so their GRID_CANT_OPEN shows that the
  // read failure ends the operation before any write is tried.
  const std::vector<Case> cases = {
      {"Arc2Surf missing", do_Arc2Surf, missing, bad, GRID_CANT_OPEN,
       "readGrid: Can't open " + missing + " ...\nError reading input grid!"},
      {"Surf2Arc missing", do_Surf2Arc, missing, bad, GRID_CANT_OPEN,
       "readGrid: Can't open " + missing + " ...\nError reading input grid!"},
      {"Arc2Surf unwritable", do_Arc2Surf, arc, bad, GRID_CANT_CREATE,
       "writeGrid: Can't create " + bad + " ...\nError writing output grid!"},
  };
  for (const Case& c : cases) {
    auto o = capture([&] { return c.op(c.in.c_str(), c.out.c_str(), 1); });
    EXPECT_EQ(o.status, c.status) << c.name;
    // The subtraction below is unsigned and would wrap on a shorter text, making substr throw, so
    // the test stops here first.
    ASSERT_GE(o.err.size(), c.err.size()) << c.name;
    // Progress lines are on and come first, so only the tail of the captured text is compared.
    EXPECT_EQ(o.err.substr(o.err.size() - c.err.size()), c.err) << c.name;
  }
}
