// Reading, writing and listing ArcInfo ASCII grids, and the number text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "grid/grid.h"
#include "grid/number_text.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

const char* kHeader = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";

// One text to read into field 0 of a new Grid. A row with GRID_OK must describe 3 by 2 cells that
// start with 1 and end with 6, with nodata -9999, because the loop tests the same cells for all of
// them.
struct ReadCase {
  const char* what;
  std::string text;
  GridStatus status;
  const char* message;  // part of the message on standard error, "" for none
};

}  // namespace

TEST(NumberText, MatchesPrintfG) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  // These values sit where %g changes its form or rounds a tie. At 8 digits 12345678.5 goes to the
  // even 12345678, while 99999999.5 rounds up to 100000000, whose exponent 8 reaches the precision
  // and so prints as 1e+08. On the small side, 0.00012345678 stays in fixed form and 1e-5 takes an
  // exponent.
  std::vector<double> values = {0.0, -0.0, 1.0, -9999.0, 0.1, 1e-5, 1.70141e38, 123456789.0, 12345678.5,
                                0.00012345678, 1e15, 1e16, 99999999.5, 5e-324, 1.7976931348623157e308,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  std::uniform_real_distribution<double> mant(-10.0, 10.0);
  std::uniform_int_distribution<int> ex(-30, 30);
  for (int k = 0; k < 20000; ++k) values.push_back(mant(rng) * std::pow(10.0, ex(rng)));
  // Random bit patterns reach subnormals and extreme exponents that the scaled draws above,
  // limited to powers from -30 to 30, cannot. NaN patterns are left out here because NaN has its
  // own comparison below.
  for (int k = 0; k < 5000; ++k) {
    std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isnan(v)) values.push_back(v);
  }
  for (double v : values) {
    for (int p : {6, 8, 15}) {
      // formatG returns the position just past its text, and the test stores the terminator there.
      // The longest text, at 15 digits, is 22 characters: sign, digits, point and an exponent such
      // as e-308.
      char expect[64], got[64];
      std::snprintf(expect, sizeof expect, "%.*g", p, v);
      *numtext::formatG(got, v, p) = '\0';
      ASSERT_STREQ(got, expect) << "precision " << p;
    }
  }
  // The expected text comes from snprintf and not from a literal, since C libraries may print NaN
  // with or without a sign.
  char nan[64];
  *numtext::formatG(nan, std::numeric_limits<double>::quiet_NaN(), 8) = '\0';
  char expect[64];
  std::snprintf(expect, sizeof expect, "%.8g", std::numeric_limits<double>::quiet_NaN());
  EXPECT_STREQ(nan, expect);
}

TEST(GridIo, ReadCases) {
  const std::vector<ReadCase> cases = {
      {"plain", std::string(kHeader) + "1 2 3\n4 5 6\n", GRID_OK, ""},
      {"keywords in any order and case, CRLF",
       "NROWS 2\r\nncols 3\r\nCellSize 1\r\nyllcorner 0\r\nXLLCORNER 0\r\nnodata_value -9999\r\n1 2 3\r\n4 5 6\r\n",
       GRID_OK, ""},
      {"no NODATA_value line", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3 4 5 6", GRID_OK, ""},
      {"values spread over lines, plus signs", std::string(kHeader) + "+1\n2 3 4\n\n5\t6", GRID_OK, ""},
      {"empty file", "", GRID_BAD_DATA, "the header has no ncols line on line 1"},
      {"binary garbage", std::string("\x7f" "ELF\x01\x02\0\0", 8), GRID_BAD_DATA, "unknown header keyword '?ELF"},
      {"unknown keyword", "ncols 3\nnrows 2\nxllcorner 0\nbogus 0\n", GRID_BAD_DATA,
       "unknown header keyword 'bogus' on line 4"},
      {"repeated keyword", "ncols 3\nnrows 2\nncols 3\n", GRID_BAD_DATA, "header keyword 'ncols' appears twice on line 3"},
      {"negative count", "ncols -3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n", GRID_BAD_DATA,
       "ncols '-3' is not a whole number from 0"},
      {"fractional count", "ncols 2.5\nnrows 2\n", GRID_BAD_DATA, "ncols '2.5' is not a whole number"},
      {"count beyond an int", "ncols 3000000000\nnrows 2\n", GRID_BAD_DATA, "is not a whole number"},
      {"zero cell size", "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 0\n1", GRID_BAD_DATA,
       "cellsize '0' is not a finite number greater than 0 on line 5"},
      {"nan cell size", "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize nan\n1", GRID_BAD_DATA,
       "is not a finite number greater than 0"},
      {"missing cell size", "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\n1 2", GRID_BAD_DATA,
       "unknown header keyword '1' on line 5"},
      {"value not a number", std::string(kHeader) + "1 2 3\n4 x5 6\n", GRID_BAD_DATA,
       "value 5 'x5' is not a number on line 8"},
      {"truncated", std::string(kHeader) + "1 2 3\n4 5", GRID_BAD_DATA,
       "it holds 5 of the 6 values its header announces (the file ends on line 8)"},
      {"text after the values", std::string(kHeader) + "1 2 3\n4 5 6\n7\n", GRID_BAD_DATA,
       "there is more text after the last of its 6 values ('7' on line 9)"},
      {"counts whose product cannot be allocated", "ncols 2000000000\nnrows 2000000000\nxllcorner 0\n"
       "yllcorner 0\ncellsize 1\n1", GRID_NO_MEMORY, ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.file("in.asc");
    testutil::writeText(name, c.text);
    // A new Grid for each case, so that a refused read can be compared with the default state of 0
    // columns and 1 field.
    Grid g;
    auto out = testutil::capture([&] { return g.readGrid(name.c_str(), 0, FORMAT_ARCINFO); });
    EXPECT_EQ(out.status, c.status);
    // An empty message skips the text checks; the GRID_OK rows and the GRID_NO_MEMORY row use
    // this.
    if (*c.message != '\0') {
      // rfind with start position 0 can match only at the beginning, so this tests a prefix: the
      // error must open with the function and the file name.
      EXPECT_EQ(out.err.rfind("readGrid: grid " + name + ": ", 0), 0u) << out.err;
      EXPECT_NE(out.err.find(c.message), std::string::npos) << out.err;
    }
    if (c.status == GRID_OK) {
      EXPECT_EQ(g.ncols(), 3);
      EXPECT_EQ(g.nrows(), 2);
      // For the case without a NODATA_value line, this shows that the reader falls back on -9999.
      EXPECT_EQ(g.nodata, -9999.0);
      EXPECT_EQ(g.cell(0, 0, 0), 1.0);
      EXPECT_EQ(g.cell(2, 1, 0), 6.0);
    } else {
      EXPECT_EQ(g.ncols(), 0);  // a refused read leaves the Grid as it was
      EXPECT_EQ(g.nfields(), 1);
    }
  }
}

TEST(GridIo, SpecialValuesAndCentreKeywordsReadBack) {
  TempDir dir;
  const std::string name = dir.file("g.asc");
  // Centre keywords give the middle of the lower left cell, so the corner lies half a cell lower:
  // 100 - 10 / 2 = 95 and 200 - 10 / 2 = 195.
  testutil::writeText(name, "ncols 5\nnrows 1\nxllcenter 100\nyllcenter 200\ncellsize 10\nNODATA_value -1\n"
                            "nan -inf inf 1e999 -nan\n");
  Grid g;
  ASSERT_EQ(g.readGrid(name.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  EXPECT_EQ(g.xllcorner, 95.0);
  EXPECT_EQ(g.yllcorner, 195.0);
  EXPECT_TRUE(std::isnan(g.cell(0, 0, 0)));
  EXPECT_EQ(g.cell(1, 0, 0), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(g.cell(2, 0, 0), std::numeric_limits<double>::infinity());
  // 1e999 is beyond the range of a double; it is read as infinity and not refused.
  EXPECT_EQ(g.cell(3, 0, 0), std::numeric_limits<double>::infinity());
  // What the system writes, it reads back.
  ASSERT_EQ(g.writeGrid(dir.file("out.asc").c_str(), 0, FORMAT_ARCINFO, 0.0, 0.0), GRID_OK);
  Grid back;
  ASSERT_EQ(back.readGrid(dir.file("out.asc").c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  EXPECT_EQ(back.cell(1, 0, 0), -std::numeric_limits<double>::infinity());
}

TEST(GridIo, RefusedReadLeavesGridUntouched) {
  TempDir dir;
  const std::string good = dir.file("good.asc"), bad = dir.file("bad.asc");
  testutil::writeText(good, std::string(kHeader) + "1 2 3\n4 5 6\n");
  // The bad word comes in the second row, after four good values. A reader that stored values
  // while parsing would leave nines in the grid, which the cell checks below would catch.
  testutil::writeText(bad, std::string(kHeader) + "9 9 9\n9 oops 9\n");
  Grid g;
  ASSERT_EQ(g.readGrid(good.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  // The two added fields copy field 0. They matter for the refused read into field 0: a successful
  // one leaves a single field, so a reader that dropped the others before it had parsed the file
  // would fail the count of 3.
  ASSERT_EQ(g.addField(0), GRID_OK);
  ASSERT_EQ(g.addField(0), GRID_OK);
  auto out = testutil::capture([&] { return g.readGrid(bad.c_str(), 1, FORMAT_ARCINFO); });
  EXPECT_EQ(out.status, GRID_BAD_DATA);
  out = testutil::capture([&] { return g.readGrid(bad.c_str(), 0, FORMAT_ARCINFO); });
  EXPECT_EQ(out.status, GRID_BAD_DATA);
  EXPECT_EQ(g.nfields(), 3);
  EXPECT_EQ(g.cell(0, 0, 1), 1.0);
  EXPECT_EQ(g.cell(1, 1, 0), 5.0);
  // A good read into field 0 leaves exactly one field.
  ASSERT_EQ(g.readGrid(good.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  EXPECT_EQ(g.nfields(), 1);
}

TEST(GridIo, SecondGridMustHaveTheSameHeader) {
  TempDir dir;
  const std::string a = dir.file("a.asc"), b = dir.file("b.asc"), c = dir.file("c.asc");
  testutil::writeText(a, testutil::arcInfoText({{1, 2}, {3, 4}}, 0.1));
  testutil::writeText(b, testutil::arcInfoText({{5, 6}, {7, 8}}, 0.1));
  // The cell size differs in its last digit only.
  testutil::writeText(c, "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 0.10000000000000002\n"
                         "NODATA_value -9999\n5 6\n7 8\n");
  Grid g;
  ASSERT_EQ(g.readGrid(a.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  ASSERT_EQ(g.addField(-1), GRID_OK);
  // Field 0 already holds a.asc, so this read succeeds only because b.asc has the same header.
  ASSERT_EQ(g.readGrid(b.c_str(), 1, FORMAT_ARCINFO), GRID_OK);
  EXPECT_EQ(g.cell(1, 1, 1), 8.0);
  // 0.10000000000000002 is the next double above 0.1, so the refusal shows that cell sizes are
  // compared exactly, without a tolerance.
  auto out = testutil::capture([&] { return g.readGrid(c.c_str(), 1, FORMAT_ARCINFO); });
  EXPECT_EQ(out.status, GRID_HEADER_MISMATCH);
  EXPECT_EQ(out.err, "readGrid: grid " + c + " has a different header ...\n");
  EXPECT_EQ(g.cell(1, 1, 1), 8.0);
}

TEST(GridIo, OpenFailuresAndFormatCodes) {
  TempDir dir;
  Grid g;
  // The folder's own path is tried as well because on Linux a directory can be opened for reading
  // and fails only when it is read; the reader must still report it as a file it can't open.
  for (const std::string& name : {dir.file("missing.asc"), dir.path()}) {
    auto out = testutil::capture([&] { return g.readGrid(name.c_str(), 0, FORMAT_ARCINFO); });
    EXPECT_EQ(out.status, GRID_CANT_OPEN);
    EXPECT_EQ(out.err, "readGrid: Can't open " + name + " ...\n");
  }
  // The file is missing too, so GRID_BAD_FORMAT shows that the format code is tested before the
  // file is opened. FORMAT_INDEX can be written but not read.
  EXPECT_EQ(g.readGrid(dir.file("missing.asc").c_str(), 0, 2), GRID_BAD_FORMAT);
  EXPECT_EQ(g.readGrid(dir.file("missing.asc").c_str(), 0, FORMAT_INDEX), GRID_BAD_FORMAT);
}

TEST(GridIo, WriteTextAndBackup) {
  TempDir dir;
  Grid g(4, 2, 0.0, 0.0, 1.0, -9999.0, 1);
  // Chosen for the 8 significant digits of the written text: 123456789 becomes 1.2345679e+08, a
  // third becomes 0.33333333, and negative zero keeps its sign. Each cell is followed by a tab,
  // the last of a row included.
  const double values[] = {1.5, -9999.0, 0.1, 123456789.0, 1e-7, -0.0, 2.0, 1.0 / 3.0};
  for (int k = 0; k < 8; ++k) g.cell(k % 4, k / 4, 0) = values[k];
  const std::string name = dir.file("g.asc");
  const std::string expected = "ncols 4\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
                               "1.5\t-9999\t0.1\t1.2345679e+08\t\n1e-07\t-0\t2\t0.33333333\t\n";
  // Both the file and its backup exist beforehand, so the write has to replace "older" with
  // "first" in the .old file.
  testutil::writeText(name, "first");
  testutil::writeText(name + ".old", "older");
  ASSERT_EQ(g.writeGrid(name.c_str(), 0, FORMAT_ARCINFO, 0.0, 0.0), GRID_OK);
  EXPECT_EQ(testutil::readText(name), expected);
  EXPECT_EQ(testutil::readText(name + ".old"), "first");
  // An unknown format is refused before the existing file is touched.
  EXPECT_EQ(g.writeGrid(name.c_str(), 0, 2, 0.0, 0.0), GRID_BAD_FORMAT);
  EXPECT_EQ(testutil::readText(name), expected);

  auto listed = testutil::capture([&] { return g.list(0, FORMAT_ARCINFO, 0.0, 0.0); });
  EXPECT_EQ(listed.out, expected);
  // With the same code 2 that writeGrid refuses, list prints the cells without a header. The
  // expected part starts at the first "1.5", which does not occur in the header.
  listed = testutil::capture([&] { return g.list(0, 2, 0.0, 0.0); });
  EXPECT_EQ(listed.out, expected.substr(expected.find("1.5")));
}

TEST(GridIo, WriteFailuresAreReported) {
  TempDir dir;
  Grid g(2, 1, 0.0, 0.0, 1.0, -9999.0, 1);
  g.fill(1.0, 0);
  // writeGrid does not create the folders that lead to the file.
  const std::string missingFolder = dir.file("no/such/folder/g.asc");
  auto out = testutil::capture([&] { return g.writeGrid(missingFolder.c_str(), 0, FORMAT_ARCINFO, 0.0, 0.0); });
  EXPECT_EQ(out.status, GRID_CANT_CREATE);
  EXPECT_EQ(out.err, "writeGrid: Can't create " + missingFolder + " ...\n");

  // On Linux /dev/full opens normally but fails each write for lack of space, so the error appears
  // only once text is written or flushed. The status is the same as for a failed open; only the
  // message differs.
  struct stat before {};
  ASSERT_EQ(stat("/dev/full", &before), 0);
  out = testutil::capture([&] { return g.writeGrid("/dev/full", 0, FORMAT_ARCINFO, 0.0, 0.0); });
  EXPECT_EQ(out.status, GRID_CANT_CREATE);
  EXPECT_EQ(out.err, "writeGrid: Error writing /dev/full ...\n");
  struct stat after {};
  EXPECT_EQ(stat("/dev/full", &after), 0);  // a device is never moved aside
  EXPECT_FALSE(testutil::exists("/dev/full.old"));
}

TEST(GridIo, IndexText) {
  TempDir dir;
  Grid g(200, 100, 0.0, 0.0, 30.0, -9999.0, 1);
  g.fill(1.0, 0);
  // Written to a file, the index format holds only the description and none of the 20000 cells;
  // list, below, prints the cells after it.
  ASSERT_EQ(g.writeGrid(dir.file("g.txt").c_str(), 0, FORMAT_INDEX, 0.0, 0.0), GRID_OK);
  const std::string header = "/** number of entries */\nindex {3,DEM}\n/** pixel size */\n1: float array dem {30,30}\n"
                             "/** nodata value */\n2: float array novalues {-9999,-9999}\n/** grid values */\n"
                             "3: double matrix dem_values {200,100}\n";
  EXPECT_EQ(testutil::readText(dir.file("g.txt")), header);
  Grid small(2, 1, 0.0, 0.0, 30.0, -9999.0, 1);
  small.fill(1.0, 0);
  auto listed = testutil::capture([&] { return small.list(0, FORMAT_INDEX, 0.0, 0.0); });
  // The last 10 characters of header are "{200,100}" and the newline. Cutting them off leaves the
  // part both grids share, to which the small grid's size, columns first, and its cells are added.
  EXPECT_EQ(listed.out, header.substr(0, header.size() - 10) + "{2,1}\n1\t1\t\n");
}
