// Soil numbers a person types: outside the physical domain refused before anything
// is read or written, naming the option, the value and the domain; possible but
// likely a unit mistake questioned on standard error while the run goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "grid/fill_frame.h"
#include "grid/grid.h"
#include "test_util.h"

namespace {

// The tests run the command line tool on small generated grids in a temporary folder and judge it
// by exit status, standard error and the files it leaves. An impossible input must give a nonzero
// status and no output, while a doubtful one must give status 0, a warning and a normal result.
// Most tests walk a table whose rows hold the changing arguments and a piece of the expected
// message. They build a command line, run it, and often run it again with warnings switched off.
// The rule for recognising a frame of fill values is also tested directly, without the tool.
struct Case {
  const char* command;
  std::vector<std::string> soil;
  int status;
  const char* said;  // on standard error: the refusal, or the warning
};

TEST(SoilInputChecks, ImpossibleRefusedImplausibleQuestioned) {
  testutil::TempDir dir;
  std::vector<std::vector<double>> rows(6, std::vector<double>(6));
  // A tilted plane from 100 in the first cell down to 80 in the last. It falls along both rows and
  // columns, so it has no sinks to disturb the runs.
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) rows[r][c] = 100.0 - 3.0 * r - c;
  const std::string dem = dir.file("dem.asc");
  testutil::writeText(dem, testutil::arcInfoText(rows, 10.0));
  const std::vector<std::string> cohesive = {"--soil-depth", "1", "--cohesion", "2000"};
  // Refusals with status 2 come first, then warnings with status 0. A word starting with @ names a
  // file in the temporary folder. The limits differ: a density, angle, depth or transmissivity of
  // 0 is refused, while a cohesion of 0 is accepted. A density of 1.8 is above 0, so it passes the
  // domain test and is only questioned.
  const std::vector<Case> cases = {
      {"pipeline", {"--density", "-1800", "--friction-angle", "35"}, 2,
       "--density: -1800: the density must be a number above 0 kg/m3"},
      {"pipeline", {"--density", "0", "--friction-angle", "35"}, 2, "--density: 0: the density must be"},
      {"pipeline", {"--density", "1800", "--friction-angle", "0"}, 2,
       "--friction-angle: 0: the friction angle must be a number of degrees above 0 and below 90"},
      {"pipeline", {"--density", "1800", "--friction-angle", "90"}, 2, "--friction-angle: 90: the friction angle"},
      {"pipeline", {"--density", "1800", "--friction-angle", "-3"}, 2, "--friction-angle: -3: the friction angle"},
      {"pipeline", {"--density", "1800", "--friction-angle", "inf"}, 2, "--friction-angle: inf"},
      {"pipeline-cohesive", {"--density", "1800", "--friction-angle", "35", "--soil-depth", "0", "--cohesion", "0"},
       2, "--soil-depth: 0: the soil depth must be a number above 0 m"},
      {"pipeline-cohesive", {"--density", "1800", "--friction-angle", "35", "--soil-depth", "-1", "--cohesion", "0"},
       2, "--soil-depth: -1: the soil depth"},
      {"pipeline-cohesive", {"--density", "1800", "--friction-angle", "35", "--soil-depth", "1", "--cohesion", "-5"},
       2, "--cohesion: -5: the cohesion must be a number of at least 0 N/m2"},
      {"pipeline",
       {"--density", "1800", "--friction-angle", "35", "--transmissivity", "0", "--rainfall-output", "@r.asc"}, 2,
       "--transmissivity: 0: the transmissivity must be a number above 0 m2/day"},
      // Possible, but most likely a unit slipped: the run goes on and says so.
      {"pipeline", {"--density", "1.8", "--friction-angle", "35"}, 0,
       "warning: --density 1.8: below 1000 kg/m3, lighter than water: t/m3 given?"},
      {"pipeline", {"--density", "900", "--friction-angle", "35"}, 0, "warning: --density 900: below 1000"},
      {"pipeline", {"--density", "3500", "--friction-angle", "35"}, 0, "warning: --density 3500: above 3000"},
      {"pipeline", {"--density", "1800", "--friction-angle", "0.6"}, 0,
       "warning: --friction-angle 0.6: below 2 degrees: radians given?"},
      {"pipeline", {"--density", "1800", "--friction-angle", "70"}, 0, "warning: --friction-angle 70: above 60"},
      {"pipeline-cohesive", {"--density", "1800", "--friction-angle", "35", "--soil-depth", "15", "--cohesion", "0"},
       0, "warning: --soil-depth 15: above 10 m"},
      {"pipeline-cohesive", {"--density", "1800", "--friction-angle", "35", "--soil-depth", "1", "--cohesion", "0.5"},
       0, "warning: --cohesion 0.5: below 1 N/m2: kPa given as N/m2?"},
      {"pipeline-cohesive", {"--density", "1800", "--friction-angle", "35", "--soil-depth", "1", "--cohesion", "2e5"},
       0, "warning: --cohesion 2e5: above 1e5 N/m2"},
      {"pipeline",
       {"--density", "1800", "--friction-angle", "35", "--transmissivity", "86400", "--rainfall-output", "@r.asc"}, 0,
       "warning: --transmissivity 86400: outside 0.001 to 10000 m2/day"},
      {"qovert", {"--density", "1.8", "--friction-angle", "35"}, 0, "warning: --density 1.8"},
  };
  for (const Case& c : cases) {
    // Names the command and message in a failure report, since all cases share the same lines of
    // checks.
    SCOPED_TRACE(std::string(c.command) + " " + c.said);
    const std::string command = c.command;
    std::vector<std::string> argv = {TERRASTAB_OPS_EXE, command};
    // This command starts from a slope and an area grid instead of a DEM, so both are made first.
    // ASSERT ends the test if that fails, as the case would then say nothing about the soil
    // numbers.
    if (command == "qovert") {
      ASSERT_EQ(testutil::run({TERRASTAB_OPS_EXE, "slope", dem, "-q", "-o", dir.file("s.asc")}).status, 0);
      ASSERT_EQ(testutil::run({TERRASTAB_OPS_EXE, "area", dem, "-q", "-o", dir.file("a.asc")}).status, 0);
      argv.insert(argv.end(), {dir.file("s.asc"), dir.file("a.asc")});
    } else {
      argv.push_back(dem);
    }
    // rfind with position 0 tests only the start of the word, so an @ further in would not count.
    // "@r.asc" becomes the path of r.asc in the temporary folder.
    for (const std::string& s : c.soil) argv.push_back(s.rfind('@', 0) == 0 ? dir.file(s.substr(1)) : s);
    // The warnings are expected although -q is given: that option does not silence them.
    argv.insert(argv.end(), {"-q", "-o", dir.file("q.asc")});
    testutil::Output r = testutil::run(argv);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // The output must exist exactly when the run succeeds, so a refusal that leaves even a partial
    // file fails here.
    EXPECT_EQ(testutil::exists(dir.file("q.asc")), c.status == 0);
    // Among the cases that succeed, only the one asking for a rainfall grid has a warning naming
    // the transmissivity, so that word tells whether r.asc is expected. A new successful case with
    // that output but no such warning would break this line.
    EXPECT_EQ(testutil::exists(dir.file("r.asc")), c.status == 0 && r.err.find("transmissivity") != std::string::npos);
    if (c.status == 0) {
      // --no-warnings silences the question, and nothing else changes.
      const std::string first = testutil::readText(dir.file("q.asc"));
      argv.push_back("--no-warnings");
      r = testutil::run(argv);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("warning: --"), std::string::npos) << r.err;
      // The second run wrote to the same path, so the first text had to be read before it; the two
      // must be equal character for character.
      EXPECT_EQ(testutil::readText(dir.file("q.asc")), first);
    }
    // The folder is shared by all cases, so a file left here would make the existence checks of
    // the next case see an old result. Removing a name that does not exist is no error.
    for (const char* name : {"q.asc", "q.asc.old", "r.asc", "r.asc.old"}) std::filesystem::remove(dir.file(name));
  }
}

// A DEM cut out of a larger one with its -9999 frame but another nodata tag: named,
// with the option that declares it; --nodata makes the frame missing, exactly as a
// file that declared it.
TEST(UndeclaredNodata, AFrameOfFillValuesIsNamedAndDeclaredByNodata) {
  testutil::TempDir dir;
  std::vector<std::vector<double>> rows(8, std::vector<double>(9));
  // 8 rows by 9 columns. The border cells hold -9999 and the inside falls along rows and columns,
  // with small bumps of 0 to 2.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 9; ++c)
      rows[r][c] = (r == 0 || r == 7 || c == 0 || c == 8) ? -9999.0 : 300.0 - 7.0 * r - 3.0 * c + (r * c % 3);
  const std::string framed = dir.file("framed.asc"), tagged = dir.file("tagged.asc");
  std::string text = testutil::arcInfoText(rows, 10.0);
  testutil::writeText(tagged, text);
  // find returns the first match, and the header stands before the rows, so a border value at the
  // end of a row is not touched. The 6 characters are -9999 and its line break. The tagged file
  // must be written before this change.
  text.replace(text.find("-9999\n"), 6, "-32768\n");  // the header's tag, not the frame
  testutil::writeText(framed, text);
  const std::vector<std::string> soil = {"--density", "1800", "--friction-angle", "35", "-q"};
  // The two input files go through the same options, so differences in the result can come only
  // from the file and from the extra words in more.
  auto run = [&](const std::string& dem, std::vector<std::string> more, const std::string& out) {
    std::vector<std::string> argv = {TERRASTAB_OPS_EXE, "pipeline", dem, "--fill", "priority-flood"};
    argv.insert(argv.end(), soil.begin(), soil.end());
    argv.insert(argv.end(), more.begin(), more.end());
    argv.insert(argv.end(), {"-o", dir.file(out)});
    return testutil::run(argv);
  };
  testutil::Output r = run(framed, {}, "q-framed.asc");
  EXPECT_EQ(r.status, 0) << r.err;
  // The count is the whole border: two rows of 9 and two columns of 6 more cells, 18 + 12 = 30.
  EXPECT_NE(r.err.find("framed.asc: 30 cells on its edge hold -9999, which is not its nodata value (-32768): a "
                       "frame of fill values read as terrain? --nodata -9999 declares it"),
            std::string::npos)
      << r.err;
  r = run(framed, {"--nodata", "-9999"}, "q-declared.asc");
  EXPECT_EQ(r.status, 0) << r.err;
  // Looks for the bare word, so once the frame is declared no other warning may appear either.
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  ASSERT_EQ(run(tagged, {}, "q-tagged.asc").status, 0);
  // The declared frame is missing as the tagged file's is; only the header's tag
  // (the value nodata cells are written with) differs.
  std::string declared = testutil::readText(dir.file("q-declared.asc"));
  std::string expected = testutil::readText(dir.file("q-tagged.asc"));
  // Both tags become ND in both texts, which removes the one permitted difference before the
  // comparison. The inner loop ends because ND contains neither tag, so each replacement leaves
  // one match fewer.
  for (std::string* t : {&declared, &expected})
    for (const char* tag : {"-32768", "-9999"})
      for (std::size_t at = t->find(tag); at != std::string::npos; at = t->find(tag)) t->replace(at, std::strlen(tag), "ND");
  EXPECT_EQ(declared, expected);
  // Text-only slope goes through the raster layer when --nodata is given.
  r = testutil::run({TERRASTAB_OPS_EXE, "slope", framed, "--nodata", "-9999", "-q", "-o", dir.file("s.asc")});
  EXPECT_EQ(r.status, 0) << r.err;
  // Position 0 means the file begins with this header line, so the output is still a text grid
  // with all 9 columns.
  EXPECT_EQ(testutil::readText(dir.file("s.asc")).find("ncols 9"), 0u);
}

TEST(UndeclaredNodata, WhatCountsAsAFrame) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> rows;
    double nodata;
    // Empty when the edge must not be taken for a frame.
    std::optional<fillframe::Frame> frame;
  };
  // The value and its number of edge cells are both compared. A 3 x 3 border has 8 cells. The
  // second case has the same cells but declares -9999, so there is nothing to report. One -9999
  // among the 20 edge cells of a 6 x 6 grid is too few. Zeros count when they fill a side, but two
  // zeros with a 1 between them do not, since 0 is also an ordinary height.
  const std::vector<Case> cases = {
      {"a whole -9999 border", {{-9999, -9999, -9999}, {-9999, 5, -9999}, {-9999, -9999, -9999}}, -32768,
       fillframe::Frame{-9999, 8}},
      {"declared", {{-9999, -9999, -9999}, {-9999, 5, -9999}, {-9999, -9999, -9999}}, -9999, std::nullopt},
      {"one stray cell in a long edge", {{-9999, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6},
                                          {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
       -9999.5, std::nullopt},
      {"a side of zeros", {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}, -9999, fillframe::Frame{0, 3}},
      {"zeros not filling a side", {{0, 1, 0}, {1, 2, 3}, {4, 5, 6}}, -9999, std::nullopt},
      {"the lowest float", {{-3.4028234663852886e38, -3.4028234663852886e38}, {1, 2}}, -9999,
       fillframe::Frame{-3.4028234663852886e38, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> cells;
    // Joins the rows into one block, first row first, which is the layout the pointer arithmetic
    // for the stripes below depends on.
    for (const auto& row : c.rows) cells.insert(cells.end(), row.begin(), row.end());
    const auto got = fillframe::undeclaredFill(cells.data(), static_cast<std::int64_t>(c.rows[0].size()),
                                               static_cast<std::int64_t>(c.rows.size()), c.nodata);
    // Must be ASSERT: the lines below read the expected frame whenever one was found, and that is
    // valid only if both sides have one.
    ASSERT_EQ(got.has_value(), c.frame.has_value());
    if (got) {
      EXPECT_EQ(got->value, c.frame->value);
      EXPECT_EQ(got->cells, c.frame->cells);
    }
    // Judged from stripes of rows (as terrastab-mpi's ranks hold the grid), every
    // split gives the whole grid's answer.
    const std::int64_t ncols = static_cast<std::int64_t>(c.rows[0].size());
    const std::int64_t nrows = static_cast<std::int64_t>(c.rows.size());
    // Runs from 1 to nrows - 1, so neither stripe is ever empty; 3 rows are split as 1 + 2 and as
    // 2 + 1.
    for (std::int64_t split = 1; split < nrows; ++split) {
      // Each stripe is given the size of the whole grid and its own first row, because its first
      // or last row is an edge only if it is one in the whole grid. For the 3 x 3 border split at
      // row 1, the upper stripe counts 3 cells and the lower one 2 + 3, together the same 8.
      fillframe::EdgeTally t = fillframe::tallyEdge(cells.data(), ncols, nrows, 0, split, c.nodata);
      // The offset split * ncols and the first row split must describe the same place; if they
      // differed, inner cells would be counted as edge cells.
      fillframe::combine(t, fillframe::tallyEdge(cells.data() + split * ncols, ncols, nrows, split, nrows - split,
                                                 c.nodata));
      // The judgement is made once, on the combined tally. A side may be spread over both stripes,
      // so neither stripe could decide alone whether it is filled.
      const auto striped = fillframe::judgeEdge(t, ncols, nrows, c.nodata);
      ASSERT_EQ(striped.has_value(), got.has_value()) << "split at row " << split;
      if (got) {
        EXPECT_EQ(striped->value, got->value);
        EXPECT_EQ(striped->cells, got->cells);
      }
    }
  }
}

namespace {

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns one. A failed read is therefore reported with its path, and the function still goes on.
testutil::Rows readRows(const std::string& path) {
  Grid g;
  EXPECT_EQ(g.readGrid(path.c_str(), 0, FORMAT_ARCINFO), GRID_OK) << path;
  return testutil::rowsOf(g, 0);
}

testutil::Rows hillside(int n) {
  testutil::Rows rows(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) rows[r][c] = 100.0 - 4.0 * r - 1.5 * c + (r * c % 4) * 0.3;
  return rows;
}

}  // namespace

// A grid of a soil property with cells outside the property's physical domain: the
// run stops before writing anything, naming the grid, the count and the first cell;
// with --invalid-as-nodata those cells are nodata, exactly as if the grid had
// declared them so, and the count is said.
TEST(SoilGridChecks, CellsOutsideTheDomainRefusedOrTakenAsNodata) {
  testutil::TempDir dir;
  const testutil::Rows dem = hillside(7);
  testutil::writeText(dir.file("dem.asc"), testutil::arcInfoText(dem, 10.0));
  struct Case {
    const char* command;
    const char* option;
    double good, bad;
    // Counted from 0, as in the tool's message.
    int row, col;
    const char* rule;
  };
  // The bad cells lie at a corner, on edges and inside the grid, so the reported position is tried
  // in different places. The value 90 lies exactly on the limit that the angle must stay below.
  const std::vector<Case> cases = {
      {"pipeline-cohesive", "--soil-depth", 1.2, -1.0, 2, 3, "the soil depth must be a number above 0 m"},
      {"pipeline", "--friction-angle", 35.0, 90.0, 0, 1,
       "the friction angle must be a number of degrees above 0 and below 90"},
      {"pipeline-cohesive", "--cohesion", 2000.0, -5.0, 6, 6, "the cohesion must be a number of at least 0 N/m2"},
      {"probability", "--cohesion", 2000.0, -5.0, 4, 0, "the cohesion must be a number of at least 0 N/m2"},
      {"probability", "--recharge", 20.0, -2.0, 1, 5, "the recharge must be a number of at least 0 mm/day"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.option);
    // The soil grid: `good` everywhere, `bad` at one cell; a second copy declares
    // that cell nodata instead.
    testutil::Rows soil(7, std::vector<double>(7, c.good));
    // Only this one cell is wrong, so the message must say 1 cell and give this position as the
    // first.
    soil[c.row][c.col] = c.bad;
    testutil::writeText(dir.file("soil.asc"), testutil::arcInfoText(soil, 10.0));
    // The same cell is now nodata, and the second file is otherwise identical. It is the reference
    // for the run that takes invalid cells as nodata.
    soil[c.row][c.col] = -9999.0;
    testutil::writeText(dir.file("declared.asc"), testutil::arcInfoText(soil, 10.0));
    const std::string command = c.command;
    auto run = [&](const std::string& grid, const std::string& out, bool invalidAsNodata) {
      std::vector<std::string> argv = {TERRASTAB_OPS_EXE, command, dir.file("dem.asc")};
      // Plain values for the possible soil options. In a run, the option under test gets the path
      // of a grid in place of its number.
      const std::vector<std::pair<std::string, std::string>> numbers = {
          {"--density", "1800"}, {"--friction-angle", "35"}, {"--soil-depth", "1"}, {"--cohesion", "2000"},
          {"--transmissivity", "5"}, {"--recharge", "20"}};
      for (const auto& [option, value] : numbers) {
        const bool cohesiveOnly = option == "--soil-depth" || option == "--cohesion";
        const bool probabilityOnly = option == "--transmissivity" || option == "--recharge";
        // Leaves out options that do not belong to the command. The plain pipeline keeps density
        // and friction angle, pipeline-cohesive adds depth and cohesion, and probability receives
        // all six.
        if ((cohesiveOnly && command == "pipeline") || (probabilityOnly && command != "probability")) continue;
        argv.insert(argv.end(), {option, option == c.option ? grid : value});
      }
      if (command == "probability") argv.insert(argv.end(), {"--samples", "20"});
      if (invalidAsNodata) argv.push_back("--invalid-as-nodata");
      argv.insert(argv.end(), {"-q", "-o", dir.file(out)});
      return testutil::run(argv);
    };
    testutil::Output r = run(dir.file("soil.asc"), "refused.asc", false);
    // A bad cell in a grid has its own status, 23, while a bad number on the command line gives 2.
    EXPECT_EQ(r.status, 23) << r.err;
    char first[160];
    // %g writes whole numbers without decimals, so 90.0 appears as 90, as the tool prints it. The
    // same text is used for the refusal and for the later notice; only the words after it differ.
    std::snprintf(first, sizeof first, "1 cell lies outside the domain (%s), the first at row %d, column %d: %g",
                  c.rule, c.row, c.col, c.bad);
    EXPECT_NE(r.err.find(dir.file("soil.asc") + ": " + first), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--invalid-as-nodata takes them as nodata"), std::string::npos) << r.err;
    EXPECT_FALSE(testutil::exists(dir.file("refused.asc")));

    r = run(dir.file("soil.asc"), "taken.asc", true);
    // Must be ASSERT, since the output is read further down and would not exist after a failed
    // run.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::string(first) + ": taken as nodata"), std::string::npos) << r.err;
    ASSERT_EQ(run(dir.file("declared.asc"), "declared-out.asc", false).status, 0);
    const testutil::Rows taken = readRows(dir.file("taken.asc"));
    // Compares the whole maps, so the replaced cell may not affect its neighbours in any way that
    // a declared nodata cell would not.
    EXPECT_EQ(taken, readRows(dir.file("declared-out.asc")));
    // Equal maps alone would not show that the cell is missing; both could hold the same number
    // there.
    EXPECT_EQ(taken[c.row][c.col], -9999.0);
  }
}

// The model describes hillslopes: a DEM of 250 m cells, or one in degrees let
// through --allow-geographic, gives a map that says little, and the run says so.
TEST(ModelScale, CoarseOrGeographicCellsQuestioned) {
  testutil::TempDir dir;
  const testutil::Rows dem = hillside(6);
  // The three grids have the same heights and differ only in cell size and position, so a warning
  // can come only from those or from the coordinate system. The .prj file has the same base name
  // as the grid it belongs to.
  testutil::writeText(dir.file("fine.asc"), testutil::arcInfoText(dem, 10.0));
  testutil::writeText(dir.file("coarse.asc"), testutil::arcInfoText(dem, 250.0));
  testutil::writeText(dir.file("degrees.asc"), testutil::arcInfoText(dem, 0.001, -9999.0, 7.0, 46.0));
  testutil::writeText(dir.file("degrees.prj"),
                      "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
                      "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]");
  struct Case {
    const char* dem;
    std::vector<std::string> more;
    const char* said;  // null: no warning
  };
  // 10 m cells stay below the limit of 100 m and 250 m cells exceed it. The grid in degrees also
  // needs --allow-geographic, which lets the run go on but does not silence the warning.
  const std::vector<Case> cases = {
      {"fine.asc", {}, nullptr},
      {"coarse.asc", {}, "coarse.asc: cell size 250 above 100 m: the model describes hillslopes"},
      {"degrees.asc", {"--allow-geographic"}, "degrees.asc: the coordinate system 'WGS 84' is geographic"},
  };
  for (const char* command : {"pipeline", "probability"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command) + " " + c.dem);
      std::vector<std::string> argv = {TERRASTAB_OPS_EXE, command, dir.file(c.dem), "--density", "1800",
                                       "--friction-angle", "35", "-q", "-o", dir.file("out.asc")};
      // This command gets a transmissivity, a recharge and a number of samples as well, which the
      // pipeline runs here do without.
      if (std::string(command) == "probability")
        argv.insert(argv.end(), {"--transmissivity", "5", "--recharge", "20", "--samples", "10"});
      argv.insert(argv.end(), c.more.begin(), c.more.end());
      testutil::Output r = testutil::run(argv);
      EXPECT_EQ(r.status, 0) << r.err;
      // Without an expected message the word warning may not occur at all. Otherwise dir.file("")
      // supplies the folder in front of the file name, so the message must give the full path.
      if (c.said == nullptr) EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
      else EXPECT_NE(r.err.find(std::string("terrastab-ops: warning: ") + dir.file("") + c.said), std::string::npos) << r.err;
      argv.push_back("--no-warnings");
      r = testutil::run(argv);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    }
}

// classes, validate and a map drawn as qovert question a grid whose values cannot be
// log10(q/T): an elevation (outside -10..10), a slope in radians (nothing below 0).
TEST(QoverTDoubt, ClassesValidateAndMapQuestionWhatCannotBeQoverT) {
  testutil::TempDir dir;
  const testutil::Rows dem = hillside(6);
  testutil::writeText(dir.file("dem.asc"), testutil::arcInfoText(dem, 10.0));
  // One run writes both the slope grid and the q/T grid, so the good input and one of the doubtful
  // inputs come from the same terrain. ASSERT is needed because all later commands read these
  // files.
  ASSERT_EQ(testutil::run({TERRASTAB_OPS_EXE, "pipeline", dir.file("dem.asc"), "--density", "1800",
                           "--friction-angle", "35", "--slope-output", dir.file("slope.asc"), "-q", "-o",
                           dir.file("qovert.asc")})
                .status,
            0);
  // The inventory for validate: zeros with two marked cells.
  testutil::Rows mask(6, std::vector<double>(6, 0.0));
  mask[2][2] = mask[3][4] = 1.0;
  testutil::writeText(dir.file("mask.asc"), testutil::arcInfoText(mask, 10.0));
  struct Input {
    const char* name;
    const char* said;  // null: no warning
  };
  // All 6 x 6 = 36 heights are far above 10, so the range rule catches the DEM. Slopes in radians
  // stay below 1.6 and would pass that rule; they are caught because none is negative.
  const std::vector<Input> grids = {
      {"qovert.asc", nullptr},
      {"dem.asc", "36 cells lie outside -10 to +10, where log10(q/T) lies"},
      {"slope.asc", "no cell lies below 0, where the log10(q/T) of a cell that can fail lies"},
  };
  // The word @ stands for the grid under test, so each command is tried with all three inputs.
  const std::vector<std::vector<std::string>> commands = {
      {"classes", "@", "-o", "classes.tif"},
      {"validate", "@", "--inventory", dir.file("mask.asc")},
      {"map", "@", "--kind", "qovert", "-o", "map.png"},
  };
  for (const auto& command : commands)
    for (const Input& g : grids) {
      SCOPED_TRACE(command[0] + " " + g.name);
      std::vector<std::string> argv = {TERRASTAB_OPS_EXE};
      // A word with a dot and no leading slash is an output name and is moved into the temporary
      // folder. The path of the mask already starts with a slash and stays as it is, and so do
      // options and plain words.
      for (const std::string& word : command)
        argv.push_back(word == "@" ? dir.file(g.name) : word.find('.') != std::string::npos && word[0] != '/' ? dir.file(word) : word);
      argv.push_back("-q");
      testutil::Output r = testutil::run(argv);
      // The doubt is only a question: even for a DEM or a slope grid the command has to finish
      // normally.
      EXPECT_EQ(r.status, 0) << r.err;
      if (g.said == nullptr) {
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
      } else {
        EXPECT_NE(r.err.find("terrastab-ops: warning: " + dir.file(g.name) + ": " + g.said), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("not a log10(q/T) grid?"), std::string::npos) << r.err;
      }
      // The second run repeats the same command over the existing outputs, which must neither fail
      // nor bring back a warning.
      argv.push_back("--no-warnings");
      r = testutil::run(argv);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    }
}

}  // namespace
