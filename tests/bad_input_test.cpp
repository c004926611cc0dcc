// Bad input through the exported operations, called as a host program calls them:
// every row gives the documented status and message, and loses no file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "grid/grid.h"
#include "terrain/flow.h"
#include "terrain/flow_ops.h"
#include "terrastab/terrastab.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

// A sink-free plane falling to the south-east, cell size 10.
std::string demText() {
  // The values fall from 100 in the first cell to 100 - 8 - 4 = 88 in the last. Each step right
  // lowers them by 1 and each step down by 2, so no inner cell is lower than its neighbours.
  std::vector<std::vector<double>> rows(5, std::vector<double>(5));
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) rows[r][c] = 100.0 - 2.0 * r - c;
  return testutil::arcInfoText(rows, 10.0);
}

// The header for grids whose values are written by hand, so that spellings such as 1e999 or -nan
// reach the reader exactly as typed.
const char* const kHeader5 = "ncols 5\nnrows 5\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
// This text is not a grid, so an output file that still holds it was not overwritten, and a backup
// that holds it is the earlier file.
const char* const kPrevious = "an earlier output\n";

// The files of one row: the inputs it made (with their text) and the output name.
struct Files {
  // The order of the members matters, because C++ initializes them as declared. dir must exist
  // before out and dem ask it for paths, and inputs must exist before the initializer of dem calls
  // add, which stores into it.
  TempDir dir;
  std::map<std::string, std::string> inputs;  // name -> text it must keep
  std::string out = dir.file("out.asc");
  std::string dem = add("dem.asc", demText());

  // The map is keyed by the full path, the form in which listing returns names. Adding a name
  // again overwrites the file and the remembered text. A name with a folder in it needs that
  // folder to exist first.
  std::string add(const std::string& name, const std::string& text) {
    const std::string path = dir.file(name);
    testutil::writeText(path, text);
    inputs[path] = text;
    return path;
  }
  // Folders are remembered apart from the inputs because listing reports them too, but they have
  // no text to compare.
  std::set<std::string> folders;  // folders the row made
  std::string folder(const std::string& name) {
    const std::string path = dir.file(name);
    std::filesystem::create_directory(path);
    folders.insert(path);
    return path;
  }
};

// What becomes of the output file that existed before the call.
enum class Output {
  Kept,      // the call failed before writing: the file is as it was, no backup
  Replaced,  // the call wrote a grid: the earlier file is now name.old
};

// One case of the table. call makes its own inputs inside the Files it is given, so the paths are
// not known when the table is built; message is therefore a function too, run on the same Files
// after the call.
struct Row {
  const char* what;
  std::function<int16_t(Files&)> call;
  int16_t status;
  std::function<std::string(const Files&)> message;  // must appear on standard error
  Output output;
  const char* written = "";  // text the output file must hold, when it was replaced
};

// The walk goes into subfolders and returns folders as well as files. A set makes the comparison
// independent of the order in which the file system lists them.
std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) names.insert(e.path().string());
  return names;
}

}  // namespace

TEST(BadInput, EveryRowGivesItsStatusAndLosesNothing) {
  // The first line mixes NaN and infinities, and 1e999 is too large for a double and is read as
  // inf. Copying must carry these values through, including the sign of the second NaN, while the
  // terrain operations refuse the infinities.
  const std::string nanValues = std::string(kHeader5) + "nan -inf inf 1e999 -nan\n" +
                                "1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n16 17 18 19 20\n";
  // NaN without any infinity: a slope run accepts this grid, which shows that the check for finite
  // elevations lets NaN pass.
  const std::string nanOnly = std::string(kHeader5) + "nan 1 2 3 -nan\n" +
                              "1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n16 17 18 19 20\n";
  const std::vector<Row> rows = {
      {"missing file",
       [](Files& f) { return do_Slope(f.dir.file("missing.asc").c_str(), f.out.c_str(), 0, 4, 1); }, GRID_CANT_OPEN,
       [](const Files& f) {
         // Two messages are expected in one string: the reader's reason first, then directly below
         // it the operation's own line. Searching for both at once also checks their order and
         // that nothing comes between them.
         return "readGrid: Can't open " + f.dir.file("missing.asc") + " ...\nError reading elevation grid!";
       },
       Output::Kept},
      {"a folder as input",
       [](Files& f) {
         // On Linux a folder can be opened for reading and fails only when it is read. The run
         // must still report it as an input that cannot be opened, and name the slope grid, the
         // first of the two inputs.
         return do_Tarvex(f.folder("sub").c_str(), f.dem.c_str(), f.out.c_str(), 0, 0, 1700, 35, 1, 2000, 1);
       },
       GRID_CANT_OPEN,
       [](const Files& f) { return "readGrid: Can't open " + f.dir.file("sub") + " ...\nError reading slope grid!"; },
       Output::Kept},
      {"empty file", [](Files& f) { return do_ReadWrite(f.add("empty.asc", "").c_str(), f.out.c_str(), 0, 0, 1); },
       GRID_BAD_DATA,
       [](const Files& f) {
         return "readGrid: grid " + f.dir.file("empty.asc") +
                ": the header has no ncols line on line 1 ...\nError reading input grid!";
       },
       Output::Kept},
      {"binary garbage",
       [](Files& f) {
         // The length is given because the bytes contain zeros, at which a C string would end. The
         // literal is split after \x7f because the E that follows is a hexadecimal digit and would
         // be taken into the escape.
         const std::string bytes("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe\n\r\t", 15);
         return do_Velkor(f.add("garbage.asc", bytes).c_str(), nullptr, nullptr, nullptr, f.out.c_str(), 0, 0.5f,
                          1700, 35, 1);
       },
       GRID_BAD_DATA,
       [](const Files& f) {
         // Unprintable bytes appear as question marks: one for 0x7f, then ELF, then eight for the
         // bytes up to the line feed, which ends the word.
         return "readGrid: grid " + f.dir.file("garbage.asc") +
                ": unknown header keyword '?ELF" + std::string(8, '?') + "' on line 1 ...\nError reading elevation grid!";
       },
       Output::Kept},
      {"truncated file",
       [](Files& f) {
         const std::string text = demText();
         const std::string cut = f.add("cut.asc", text.substr(0, text.rfind('\n', text.size() - 2) + 4));
         return do_GridAdd(f.dem.c_str(), cut.c_str(), f.out.c_str(), 0, 1);
       },
       GRID_BAD_DATA,
       [](const Files& f) {
         return "readGrid: grid " + f.dir.file("cut.asc") +
                ": it holds 21 of the 25 values its header announces (the file ends on line 11) ...\n"
                "Error reading second input grid!";
       },
       Output::Kept},
      {"negative counts",
       [](Files& f) {
         // The product of -5 and -5 is a plausible 25, so checking the cell count alone would let
         // this header through; each count has to be checked by itself.
         return do_Curvature(
             f.add("neg.asc", "ncols -5\nnrows -5\nxllcorner 0\nyllcorner 0\ncellsize 10\n1 2 3\n").c_str(),
             f.out.c_str(), 0, 1);
       },
       GRID_BAD_DATA,
       [](const Files& f) {
         return "readGrid: grid " + f.dir.file("neg.asc") +
                ": ncols '-5' is not a whole number from 0 to 2147483647 on line 1 ...\nError reading elevation grid!";
       },
       Output::Kept},
      {"counts whose product overflows",
       [](Files& f) {
         // Each count fits a 32-bit int, but the product does not. It is 4e18 cells, and at 8
         // bytes each that is 3.2e19 bytes, more than 64 bits can hold. The result must be an
         // out-of-memory status, not a small allocation from a wrapped size.
         return do_CheckSinks(
             f.add("wide.asc", "ncols 2000000000\nnrows 2000000000\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n")
                 .c_str(),
             0, 1);
       },
       GRID_NO_MEMORY, [](const Files&) { return std::string("Reading elevation grid ...\nError reading elevation grid!"); },
       Output::Kept},
      {"counts too large to allocate",
       [](Files& f) {
         // 2e12 cells, 16 TB: more than any machine that runs the tests has.
         return do_Area(
             f.add("big.asc", "ncols 2000000000\nnrows 1000\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n").c_str(),
             f.out.c_str(), 0, 0, 0, 1);
       },
       GRID_NO_MEMORY, [](const Files&) { return std::string("Error reading sink removed grid!"); }, Output::Kept},
      {"unknown keyword",
       [](Files& f) {
         std::string text = demText();
         // The 8 is the length of "cellsize". A misspelt keyword has to stop the read; skipping it
         // would leave the grid without its cell size.
         text.replace(text.find("cellsize"), 8, "cellsiz");
         return do_RemoveSinks(f.add("typo.asc", text).c_str(), f.out.c_str(), 0, 0.5f, 10, 1);
       },
       GRID_BAD_DATA,
       [](const Files& f) {
         return "readGrid: grid " + f.dir.file("typo.asc") +
                ": unknown header keyword 'cellsiz' on line 5 ...\nError reading elevation grid!";
       },
       Output::Kept},
      {"a Surfer file whose x range runs backwards",
       [](Files& f) {
         // The third line gives the x range as low then high, so 10 0 leads to a negative cell
         // size. The reader must reject it there, before the values are read.
         return do_Surf2Arc(f.add("back.grd", "DSAA\n2 2\n10 0\n0 1\n0 1\n1 2\n3 4\n").c_str(), f.out.c_str(), 1);
       },
       GRID_BAD_DATA,
       [](const Files& f) {
         return "readGrid: grid " + f.dir.file("back.grd") +
                ": the x range gives the cell size -4.5, not a finite number greater than 0 on line 3 ...\n"
                "Error reading input grid!";
       },
       Output::Kept},
      {"nan and inf values copied",
       [&](Files& f) { return do_ReadWrite(f.add("nan.asc", nanValues).c_str(), f.out.c_str(), 0, 0, 1); }, GRID_OK,
       [](const Files&) { return std::string("Reading input grid ...\n"); }, Output::Replaced,
       "\nnan\t-inf\tinf\tinf\t-nan\t\n1\t2\t"},
      {"nan elevations",
       [&](Files& f) { return do_Slope(f.add("nan.asc", nanOnly).c_str(), f.out.c_str(), 0, 0, 1); }, GRID_OK,
       [](const Files&) { return std::string("Writing slope grid ...\n"); }, Output::Replaced},
      {"an infinite elevation",
       [&](Files& f) { return do_Slope(f.add("inf.asc", nanValues).c_str(), f.out.c_str(), 0, 0, 1); },
       GRID_BAD_DATA,
       [](const Files& f) {
         // Positions count from 1. The NaN in front of it is passed over, and the first infinite
         // value is the one reported.
         return "elevation grid " + f.dir.file("inf.asc") +
                ": value 2 of row 1 is -inf; the terrain operations need finite elevations ...\n"
                "Error reading elevation grid!";
       },
       Output::Kept},
      {"output in a missing folder",
       [](Files& f) { return do_Slope(f.dem.c_str(), f.dir.file("nowhere/slope.asc").c_str(), 0, 4, 1); },
       GRID_CANT_CREATE,
       [](const Files& f) {
         // The folder is not created on the way. The failure comes from writeGrid, so reading and
         // computing have already succeeded by then.
         return "writeGrid: Can't create " + f.dir.file("nowhere/slope.asc") + " ...\nError writing slope grid!";
       },
       Output::Kept},
      {"output that is a folder",
       [](Files& f) {
         // The folder must stay under its own name. Moving it aside as a backup would add sub.old
         // to the listing and fail the final comparison.
         return do_Tarvex(f.dem.c_str(), f.dem.c_str(), f.folder("sub").c_str(), 0, 0, 1700, 35, 1, 2000, 1);
       },
       GRID_CANT_CREATE,
       [](const Files& f) { return "writeGrid: Can't create " + f.dir.file("sub") + " ...\nError writing q/T grid!"; },
       Output::Kept},
      {"output under a regular file",
       [](Files& f) { return do_GridAdd(f.dem.c_str(), f.dem.c_str(), (f.dem + "/sum.asc").c_str(), 0, 1); },
       GRID_CANT_CREATE,
       [](const Files& f) { return "writeGrid: Can't create " + f.dem + "/sum.asc ...\nError writing output grid!"; },
       Output::Kept},
      {"a folder holding a file under the backup name",
       [](Files& f) {
         // The folder has to exist before add can put a file in it. Because kept.txt becomes one
         // of the inputs, the loop below also checks that its text survives the failed backup.
         f.folder("out.asc.old");
         f.add("out.asc.old/kept.txt", "a file of the user's\n");
         return do_Slope(f.dem.c_str(), f.out.c_str(), 0, 4, 1);
       },
       GRID_CANT_CREATE,
       [](const Files& f) {
         return "writeGrid: Can't rename " + f.out + " to " + f.out + ".old ...\nError writing slope grid!";
       },
       Output::Kept},
      {"an empty folder under the backup name",
       [](Files& f) {
         // An empty folder is the harder case, since the C function remove deletes one on POSIX
         // systems. Clearing the backup name before the rename would take the folder away without
         // an error; here it has to stay and the write has to fail.
         f.folder("out.asc.old");
         return do_ReadWrite(f.dem.c_str(), f.out.c_str(), 0, 1, 1);
       },
       GRID_CANT_CREATE,
       [](const Files& f) {
         return "writeGrid: Can't rename " + f.out + " to " + f.out + ".old ...\nError writing output grid!";
       },
       Output::Kept},
      {"a full device as output",
       [](Files& f) { return do_ReadWrite(f.dem.c_str(), "/dev/full", 0, 0, 1); }, GRID_CANT_CREATE,
       [](const Files&) { return std::string("writeGrid: Error writing /dev/full ...\nError writing output grid!"); },
       Output::Kept},
      {"the same full device from a pipeline",
       [](Files& f) {
         // Writes to /dev/full fail for lack of space. It is named here as the slope output, which
         // comes before the final grid, so the pipeline must stop there and leave the earlier file
         // at f.out as it was.
         return do_VelkorCF(f.dem.c_str(), nullptr, "/dev/full", nullptr, f.out.c_str(), 0, 0.5f, 1700, 35, 1, 2000,
                            1);
       },
       GRID_CANT_CREATE,
       [](const Files&) { return std::string("writeGrid: Error writing /dev/full ...\nError writing slope grid!"); },
       Output::Kept},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Files f;
    // Written directly instead of through add, because inputs must keep their text, whereas this
    // file changes in the rows that expect Output::Replaced.
    testutil::writeText(f.out, kPrevious);
    auto r = testutil::capture([&] { return row.call(f); });
    EXPECT_EQ(r.status, row.status);
    // message runs after the call, when the files and folders it names have been made.
    EXPECT_NE(r.err.find(row.message(f)), std::string::npos) << r.err;
    // Progress and error messages belong on standard error. Standard output is kept for grids
    // listed when no output name is given.
    EXPECT_EQ(r.out, "");

    // No input changed; the earlier output is kept or backed up; nothing else appeared.
    for (const auto& [name, text] : f.inputs) EXPECT_EQ(testutil::readText(name), text) << name;
    std::set<std::string> expected = {f.out};
    for (const auto& [name, text] : f.inputs) expected.insert(name);
    expected.insert(f.folders.begin(), f.folders.end());
    if (row.output == Output::Replaced) {
      expected.insert(f.out + ".old");
      EXPECT_EQ(testutil::readText(f.out + ".old"), kPrevious);
      // Reading the result back shows that it is a complete grid and not just a file with some of
      // the right text in it.
      Grid written;
      EXPECT_EQ(written.readGrid(f.out.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
      EXPECT_EQ(written.ncols(), 5);
      EXPECT_NE(testutil::readText(f.out).find(row.written), std::string::npos) << testutil::readText(f.out);
    } else {
      EXPECT_EQ(testutil::readText(f.out), kPrevious);
    }
    // The comparison is exact in both directions: a lost file fails it, and so does a stray backup
    // or temporary file.
    EXPECT_EQ(listing(f.dir.path()), expected);
  }

  // The full device is written in place, never moved aside.
  struct stat st {};
  ASSERT_EQ(stat("/dev/full", &st), 0);
  // Had the device been renamed and an ordinary file created under its name, the type would no
  // longer be a character device.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_FALSE(testutil::exists("/dev/full.old"));
}

TEST(BadInput, OutputNamedLikeItsInput) {
  // The input is read whole before the output is created, so it survives as name.old.
  Files f;
  // Taken before the call, because afterwards this path holds the slope grid.
  const std::string before = testutil::readText(f.dem);
  auto r = testutil::capture([&] { return do_Slope(f.dem.c_str(), f.dem.c_str(), 0, 4, 0); });
  ASSERT_EQ(r.status, GRID_OK) << r.err;
  EXPECT_EQ(testutil::readText(f.dem + ".old"), before);
  Grid slope;
  ASSERT_EQ(slope.readGrid(f.dem.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  EXPECT_EQ(slope.cell(0, 0, 0), -9999.0);  // the border of a slope grid is nodata
  // Plane z = 100 - 2 row - col with cell size 10: gradient sqrt(0.2^2 + 0.1^2).
  EXPECT_NEAR(slope.cell(2, 2, 0), std::atan(std::sqrt(0.05)) * 57.2957795131, 1e-5);
}

TEST(BadInput, EveryListingReportsAFailedStandardOutput) {
  // Each operation with no output name lists its result; with standard output on
  // a full device that must fail with GRID_CANT_CREATE after the operation's message.
  Files f;
  const char* dem = f.dem.c_str();
  // do_Surf2Arc reads the Surfer format, so it needs a file of its own. It is not registered in
  // inputs, which is why the last check names it.
  std::string surfer = f.dir.file("dem.grd");
  {
    Grid g;
    ASSERT_EQ(g.readGrid(dem, 0, FORMAT_ARCINFO), GRID_OK);
    testutil::capture([&] { return g.writeGrid(surfer.c_str(), 0, FORMAT_SURFER, 0.0, 0.0); });
  }
  // error is the operation's own message. The line from list that must come just before it is the
  // same for each entry and is added in the loop.
  struct Listing {
    const char* what;
    std::function<int16_t()> call;
    const char* error;
  };
  const std::vector<Listing> listings = {
      {"do_Tarvex", [&] { return do_Tarvex(dem, dem, nullptr, 0, 0, 1700, 35, 1, 2000, 1); }, "Error writing q/T grid!"},
      {"do_Slope", [&] { return do_Slope(dem, nullptr, 0, 4, 1); }, "Error writing slope grid!"},
      {"do_Curvature", [&] { return do_Curvature(dem, nullptr, 0, 1); }, "Error writing curvature grid!"},
      {"do_RemoveSinks", [&] { return do_RemoveSinks(dem, nullptr, 0, 0.5f, 10, 1); },
       "Error writing sink removed grid!"},
      {"do_RemoveSinks2", [&] { return do_RemoveSinks2(dem, nullptr, 0, 0, 0.5, 10, 1); },
       "Error writing sink removed grid!"},
      {"do_Area", [&] { return do_Area(dem, nullptr, 0, 0, 1, 1); }, "Error writing area grid!"},
      {"do_QoverT", [&] { return do_QoverT(dem, dem, nullptr, 0, 0, 1700, 35, 1); }, "Error writing q/T grid!"},
      {"do_Velkor", [&] { return do_Velkor(dem, nullptr, nullptr, nullptr, nullptr, 0, 0.5f, 1700, 35, 1); },
       "Error writing q/T grid!"},
      {"do_VelkorCF",
       [&] { return do_VelkorCF(dem, nullptr, nullptr, nullptr, nullptr, 0, 0.5f, 1700, 35, 1, 2000, 1); },
       "Error writing q/T grid!"},
      {"do_Rangrid", [&] { return do_Rangrid(dem, 5, 3, nullptr, 0, 1); }, "Error writing output grid!"},
      {"do_GridAdd", [&] { return do_GridAdd(dem, dem, nullptr, 0, 1); }, "Error writing output grid!"},
      {"do_GridSub", [&] { return do_GridSub(dem, dem, nullptr, 0, 1); }, "Error writing output grid!"},
      {"do_GridMul", [&] { return do_GridMul(dem, dem, nullptr, 0, 1); }, "Error writing output grid!"},
      {"do_GridDiv", [&] { return do_GridDiv(dem, dem, nullptr, 0, 1); }, "Error writing output grid!"},
      {"do_ReadWrite as ArcInfo", [&] { return do_ReadWrite(dem, nullptr, 0, 0, 1); }, "Error writing output grid!"},
      {"do_ReadWrite as Surfer", [&] { return do_ReadWrite(dem, nullptr, 0, 1, 1); }, "Error writing output grid!"},
      {"do_ReadWrite as bare values", [&] { return do_ReadWrite(dem, nullptr, 0, 2, 1); },
       "Error writing output grid!"},
      {"do_Arc2Surf", [&] { return do_Arc2Surf(dem, nullptr, 1); }, "Error writing output grid!"},
      {"do_Surf2Arc", [&] { return do_Surf2Arc(surfer.c_str(), nullptr, 1); }, "Error writing output grid!"},
  };
  for (const Listing& l : listings) {
    SCOPED_TRACE(l.what);
    auto r = testutil::capture([&] {
      // Replacing descriptor 1 itself sends the output to the full device whether it is written
      // through C or C++ streams. A short listing can sit in a buffer without an error until it is
      // flushed, so the operation has to notice a failed flush as well.
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
      // Descriptor 1 now refers to the device by itself, so this extra one is no longer needed.
      close(full);
      return static_cast<int>(l.call());
    });
    EXPECT_EQ(r.status, GRID_CANT_CREATE);
    EXPECT_NE(r.err.find(std::string("list: Error writing standard output ...\n") + l.error), std::string::npos)
        << r.err;
  }
  // A listing must leave no file behind, not even a partial one.
  EXPECT_EQ(listing(f.dir.path()), (std::set<std::string>{f.dem, surfer}));
}

TEST(BadInput, ProgramsGivenAFullDeviceLeaveItInPlace) {
  // A private full device (1, 7), so that a fault cannot take the system's /dev/full.
  Files f;
  const std::string full = f.dir.file("full");
  // Making a device node needs privileges that an ordinary user lacks, so the test is skipped
  // where the call is refused.
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device node here";
  const std::vector<std::vector<std::string>> commands = {
      {TERRASTAB_OPS_EXE, "map", f.dem, "-o", full},
      {TERRASTAB_OPS_EXE, "slope", f.dem, "-o", full},
      {TERRASTAB_OPS_EXE, "convert", f.dem, "-o", full},
  };
  for (const auto& argv : commands) {
    SCOPED_TRACE(argv[1]);
    auto r = testutil::run(argv);
    // The process exit status for an output that cannot be written; the run stopped by the file
    // size limit below expects the same number.
    EXPECT_EQ(r.status, 21) << r.err;
    EXPECT_NE(r.err.find("Error writing " + full + " ..."), std::string::npos) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(full.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_FALSE(testutil::exists(full + ".old"));
  }
}

TEST(BadInput, AWriteFailingMidwayLeavesThePreviousFile) {
  // A file size limit of 1 KiB makes the writes of a larger grid fail part way
  // (the limit's signal is ignored, so the write returns an error instead).
  Files f;
  // 1600 values take at least two characters each with their separators, so the output needs more
  // than 3200 bytes and passes the 1024 allowed while the values are being written.
  std::vector<std::vector<double>> rows(40, std::vector<double>(40));
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c) rows[r][c] = 1000.0 - 2.5 * r - 1.25 * c;
  const std::string dem = f.add("big.asc", testutil::arcInfoText(rows, 10.0));
  testutil::writeText(f.out, kPrevious);
  // bash counts this limit in units of 1024 bytes. An ignored signal stays ignored across exec, so
  // the program gets a failed write instead of being killed. The first argument after the script
  // becomes $0, here the program, and "$@" holds the rest. The limit binds the child process
  // alone, so the input could be written in full beforehand.
  const auto r = testutil::run({"/bin/bash", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", TERRASTAB_OPS_EXE,
                                "slope", dem, "-o", f.out});
  EXPECT_EQ(r.status, 21) << r.err;
  EXPECT_NE(r.err.find("writeGrid: Error writing " + f.out + " ...\nError writing slope grid!"), std::string::npos)
      << r.err;
  // Some of the new grid had been written when the failure came, yet the old text is intact. So
  // the output must be built elsewhere and take its name only once it is complete.
  EXPECT_EQ(testutil::readText(f.out), kPrevious);
  // Nothing else appeared: no backup (the previous file never moved), no temporary file.
  std::set<std::string> expected = {f.out};
  for (const auto& [name, text] : f.inputs) expected.insert(name);
  EXPECT_EQ(listing(f.dir.path()), expected);
}

TEST(BadInput, EveryTerrainOperationRefusesAnInfiniteElevation) {
  // inf in row 2, column 4: refused with status -23 before anything is written.
  // As the nodata value, inf marks cells without data and is taken. The grid
  // arithmetic keeps infinite values.
  std::vector<std::vector<double>> rows(5, std::vector<double>(5));
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) rows[r][c] = 100.0 - 2.0 * r - c;
  // Indices count from 0 and the message from 1, so rows[2][3] is reported as value 4 of row 3.
  rows[2][3] = std::numeric_limits<double>::infinity();
  const std::string infinite = testutil::arcInfoText(rows, 10.0);
  // The same values with inf declared as the nodata value, so the infinite cell now means no data.
  const std::string asNodata = testutil::arcInfoText(rows, 10.0, std::numeric_limits<double>::infinity());

  // call receives the output name as a string because some operations write side grids, whose
  // names are made by adding an ending to it. These names would show up in the listing if a
  // refusal came too late.
  struct Op {
    const char* what;
    std::function<int(const char* dem, const std::string& out)> call;
    const char* error;
  };
  const std::vector<Op> ops = {
      {"do_Slope", [](const char* d, const std::string& o) { return do_Slope(d, o.c_str(), 0, 0, 1); },
       "Error reading elevation grid!"},
      {"do_Curvature", [](const char* d, const std::string& o) { return do_Curvature(d, o.c_str(), 0, 1); },
       "Error reading elevation grid!"},
      {"do_CheckSinks", [](const char* d, const std::string&) { return do_CheckSinks(d, 0, 1); },
       "Error reading elevation grid!"},
      {"do_RemoveSinks", [](const char* d, const std::string& o) { return do_RemoveSinks(d, o.c_str(), 0, 0.5f, 10, 1); },
       "Error reading elevation grid!"},
      {"do_RemoveSinks2",
       [](const char* d, const std::string& o) { return do_RemoveSinks2(d, o.c_str(), 0, 0, 0.5, 10, 1); },
       "Error reading elevation grid!"},
      {"do_Area", [](const char* d, const std::string& o) { return do_Area(d, o.c_str(), 0, 0, 1, 1); },
       "Error reading sink removed grid!"},
      {"do_FlowDistance",
       [](const char* d, const std::string& o) {
         return do_FlowDistance(d, (o + ".sinks").c_str(), (o + ".dir").c_str(), o.c_str(), 0, 0, 0.5, 10, 1);
       },
       "Error reading elevation grid!"},
      {"do_Velkor",
       [](const char* d, const std::string& o) {
         return do_Velkor(d, (o + ".sinks").c_str(), (o + ".slope").c_str(), (o + ".area").c_str(), o.c_str(), 0,
                          0.5f, 1700, 35, 1);
       },
       "Error reading elevation grid!"},
      {"do_VelkorCF without the sink step",
       [](const char* d, const std::string& o) {
         // A "!" in place of the sink output name makes the pipeline run without its sink step.
         // The elevations are then used as read, so the check cannot depend on that step.
         return do_VelkorCF(d, "!", (o + ".slope").c_str(), nullptr, o.c_str(), 0, 0.5f, 1700, 35, 1, 2000, 1);
       },
       "Error reading elevation grid!"},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.what);
    Files f;
    const std::string dem = f.add("inf.asc", infinite);
    testutil::writeText(f.out, kPrevious);
    const auto r = testutil::capture([&] { return op.call(dem.c_str(), f.out); });
    EXPECT_EQ(r.status, GRID_BAD_DATA);
    EXPECT_NE(r.err.find("elevation grid " + dem +
                         ": value 4 of row 3 is inf; the terrain operations need finite elevations ...\n" + op.error),
              std::string::npos)
        << r.err;
    // The word would appear once the calculation had started, so its absence shows that the
    // refusal comes right after reading.
    EXPECT_EQ(r.err.find("Computing"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // Nothing written: the earlier output as it was, no backup, no other file.
    EXPECT_EQ(testutil::readText(f.out), kPrevious);
    EXPECT_EQ(listing(f.dir.path()), (std::set<std::string>{f.dem, dem, f.out}));

    // This second run uses the same folder, after the exact listing has been checked, because it
    // may write files.
    const std::string nodataDem = f.add("nodata.asc", asNodata);
    const auto taken = testutil::capture([&] { return op.call(nodataDem.c_str(), f.out); });
    EXPECT_NE(taken.status, GRID_BAD_DATA) << taken.err;
    EXPECT_EQ(taken.err.find("infinite"), std::string::npos) << taken.err;
  }

  Files f;
  const std::string dem = f.add("inf.asc", infinite);
  ASSERT_EQ(testutil::capture([&] { return do_GridAdd(dem.c_str(), f.dem.c_str(), f.out.c_str(), 0, 0); }).status,
            GRID_OK);
  Grid sum;
  ASSERT_EQ(sum.readGrid(f.out.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  // cell takes the column first, so (3, 2) is the cell set as rows[2][3]. The other grid holds 100
  // - 4 - 3 = 93 there, and the sum stays infinite.
  EXPECT_EQ(sum.cell(3, 2, 0), std::numeric_limits<double>::infinity());
}

TEST(BadInput, TerrastabOpsRasterRunsRefuseAnInfiniteElevationToo) {
  // A GeoTIFF output makes terrastab-ops run the operation's steps itself.
  Files f;
  std::vector<std::vector<double>> rows(5, std::vector<double>(5));
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) rows[r][c] = 100.0 - 2.0 * r - c;
  rows[1][1] = -std::numeric_limits<double>::infinity();
  const std::string dem = f.add("inf.asc", testutil::arcInfoText(rows, 10.0));
  // The three commands are separate paths through the program, and each has to apply the check
  // itself.
  for (const char* command : {"slope", "remove-sinks", "area"}) {
    SCOPED_TRACE(command);
    const std::string out = f.dir.file(std::string(command) + ".tif");
    const auto r = testutil::run({TERRASTAB_OPS_EXE, command, dem, "-o", out});
    // The library status -23 appears as the positive exit status 23, since a process cannot return
    // a negative one.
    EXPECT_EQ(r.status, 23) << r.err;
    EXPECT_NE(r.err.find("elevation grid " + dem +
                         ": value 2 of row 2 is -inf; the terrain operations need finite elevations ...\n"),
              std::string::npos)
        << r.err;
    // Refusing after the output had been created would leave an empty or partial file here.
    EXPECT_FALSE(testutil::exists(out));
  }
}

namespace {

// A 20 x 20 plane falling to the south-east with a little relief, at a given cell
// size: with a cell size of 1e-200 the walk upslope once climbed every flow path
// again for every cell and never finished.
std::string tinyCellText(double cellsize, int n = 20) {
  // The relief adds 0 to 0.04, less than the fall of 0.5 per column or 1 per row, so the surface
  // still drops steadily and has no sinks. Row 0, column 1 gives 100 - 0.5 + 0.03 = 99.53.
  std::vector<std::vector<double>> rows(n, std::vector<double>(n));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) rows[r][c] = 100.0 - r - 0.5 * c + 0.01 * ((r * 7 + c * 3) % 5);
  return testutil::arcInfoText(rows, cellsize);
}

// The size is passed as text because the message prints it in its own form: 1e154 appears as
// 1e+154. This covers the start of the message; the callers add the operation's line.
std::string cellSizeRefusal(const std::string& dem, const char* size) {
  return "grid " + dem + ": cell size " + size + " is outside the range the contributing area can use";
}

}  // namespace

TEST(BadInput, TheAreaOperationsRefuseACellSizeWhoseSquareLeavesTheDoubles) {
  // text is the cell size as the message prints it, and n is the number of rows and of columns.
  struct Size {
    double value;
    const char* text;
    int n;
    bool refused;
  };
  // Squares below the smallest normal double (1e-160 squares to a subnormal, 1e-200
  // and 1e-308 to 0) or beyond the largest; a total area of the grid beyond it
  // (1e153 squared is finite, times 400 cells is not); and the neighbours that pass.
  const std::vector<Size> sizes = {
      {1e-200, "1e-200", 20, true},  {1e-308, "1e-308", 5, true},   {1e-160, "1e-160", 20, true},
      {1.49e-154, "1.49e-154", 20, true}, {1e154, "1e+154", 20, true}, {1e153, "1e+153", 20, true},
      {1.5e-154, "1.5e-154", 20, false},  {1e-100, "1e-100", 20, false}, {1e152, "1e+152", 20, false},
  };
  struct Op {
    const char* what;
    std::function<int(const char* dem, const std::string& out)> call;
    const char* error;
  };
  const std::vector<Op> ops = {
      {"do_Area", [](const char* d, const std::string& o) { return do_Area(d, o.c_str(), 0, 0, 1, 1); },
       "Error reading sink removed grid!"},
      {"do_Velkor",
       [](const char* d, const std::string& o) {
         return do_Velkor(d, (o + ".sinks").c_str(), (o + ".slope").c_str(), (o + ".area").c_str(), o.c_str(), 0,
                          0.5f, 1700, 35, 1);
       },
       "Error reading elevation grid!"},
      {"do_VelkorCF without the sink step",
       [](const char* d, const std::string& o) {
         return do_VelkorCF(d, "!", (o + ".slope").c_str(), nullptr, o.c_str(), 0, 0.5f, 1700, 35, 1, 2000, 1);
       },
       "Error reading elevation grid!"},
  };
  for (const Size& size : sizes) {
    for (const Op& op : ops) {
      SCOPED_TRACE(std::string(op.what) + " at cell size " + size.text);
      Files f;
      // The name is the one Files already used for its plane, so this replaces that file and dem
      // equals f.dem. The set in the last check then holds two names, not three.
      const std::string dem = f.add("dem.asc", tinyCellText(size.value, size.n));
      testutil::writeText(f.out, kPrevious);
      const auto r = testutil::capture([&] { return op.call(dem.c_str(), f.out); });
      if (!size.refused) {
        // A positive status is not a failure; errors are negative.
        EXPECT_GE(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("outside the range"), std::string::npos) << r.err;
        Grid out;
        ASSERT_EQ(out.readGrid(f.out.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
        // The accepted sizes have 20 rows and columns, so column 5 of row 5 exists and lies away
        // from the nodata border. A finite value there shows that the area neither overflowed nor
        // was lost.
        EXPECT_NE(out.cell(5, 5, 0), out.nodata);
        EXPECT_TRUE(std::isfinite(out.cell(5, 5, 0)));
        continue;
      }
      EXPECT_EQ(r.status, GRID_BAD_DATA);
      EXPECT_NE(r.err.find(cellSizeRefusal(dem, size.text)), std::string::npos) << r.err;
      // This ties the end of the reason to the operation's line, so that the two must stand
      // directly one after the other.
      EXPECT_NE(r.err.find(std::string("finite) ...\n") + op.error), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("Computing"), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(testutil::readText(f.out), kPrevious);
      EXPECT_EQ(listing(f.dir.path()), (std::set<std::string>{f.dem, dem, f.out}));
    }
  }
}

TEST(BadInput, TerrastabOpsAreaRunsRefuseACellSizeWhoseSquareLeavesTheDoubles) {
  Files f;
  // The three inputs share one folder for the whole test, so each listing must contain them all
  // whichever one is being run.
  const std::string tiny = f.add("tiny.asc", tinyCellText(1e-200));
  const std::string huge = f.add("huge.asc", tinyCellText(1e154));
  const std::string fine = f.add("fine.asc", tinyCellText(1e-100));
  const std::vector<std::string> soil = {"--density", "1700", "--friction-angle", "35"};
  // The first word of what is also the subcommand to run, so renaming a case can change the
  // command.
  struct Case {
    const char* what;
    std::vector<std::string> args;  // after the input
    const char* out;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"area to text", {}, "area.asc", "Error reading sink removed grid!"},
      {"area to GeoTIFF", {}, "area.tif", "Error reading sink removed grid!"},
      {"pipeline", {"--slope-output", "slope.asc", "--density", "1700", "--friction-angle", "35"}, "q.asc",
       "Error reading elevation grid!"},
      {"pipeline-cohesive with the flood fill",
       {"--fill", "priority-flood", "--density", "1700", "--friction-angle", "35", "--soil-depth", "1", "--cohesion",
        "2000"},
       "q.tif", "Error reading elevation grid!"},
  };
  // The side outputs are named bare in the table; they belong in the scratch folder, not the working directory.
  const auto inScratch = [&](std::vector<std::string>& argv) {
    // Just the exact bare name is replaced. The main output is already a full path when this runs,
    // so it cannot match.
    for (std::string& a : argv)
      if (a == "slope.asc") a = f.dir.file(a);
  };
  for (const Case& c : cases) {
    // The text up to the first space: "area to GeoTIFF" gives area. Without a space find returns
    // npos, and substr then takes the whole text, as for "pipeline".
    const std::string command = std::string(c.what).substr(0, std::string(c.what).find(' '));
    for (const std::string& dem : {tiny, huge}) {
      SCOPED_TRACE(std::string(c.what) + " of " + dem);
      std::vector<std::string> argv = {TERRASTAB_OPS_EXE, command, dem};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      argv.insert(argv.end(), {"-o", f.dir.file(c.out)});
      inScratch(argv);
      const auto r = testutil::run(argv);
      EXPECT_EQ(r.status, 23) << r.err;
      EXPECT_NE(r.err.find(cellSizeRefusal(dem, dem == tiny ? "1e-200" : "1e+154")), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
      // The exact listing also shows that the run on the first input left nothing behind for the
      // second.
      EXPECT_EQ(listing(f.dir.path()), (std::set<std::string>{f.dem, tiny, huge, fine}));
    }
    SCOPED_TRACE(std::string(c.what) + " of " + fine);
    // The same arguments with a cell size of 1e-100 must succeed, which shows that the refusals
    // above came from the cell size and not from the command line.
    std::vector<std::string> argv = {TERRASTAB_OPS_EXE, command, fine};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"-o", f.dir.file(c.out)});
    inScratch(argv);
    const auto r = testutil::run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(testutil::exists(f.dir.file(c.out)));
    // The outputs are cleared so that the exact listing holds for the next case. The list covers
    // the names of all cases, and removing one that does not exist is not an error.
    for (const char* name : {"area.asc", "area.tif", "slope.asc", "q.asc", "q.tif", "area.asc.aux.xml",
                             "slope.asc.aux.xml", "q.asc.aux.xml"})
      std::filesystem::remove(f.dir.file(name));
  }
  for (const auto& [path, text] : f.inputs) EXPECT_EQ(testutil::readText(path), text) << path;
}

// A stream as the input (a pipe as /dev/stdin, a FIFO): its first bytes can be
// read once, so terrastab-ops does not look at them to guess the format. Without
// the format option the run is refused at once, without opening the stream (a
// FIFO's writer is never waited for); with it, the text reader reads the stream
// and gives the file's bytes. A subcommand whose input format is its own reads it.
TEST(TerrastabOpsStreams, AStreamIsReadInTheFormatNamedOrRefusedAtOnce) {
  Files f;
  const std::string fifo = f.dir.file("dem.fifo");
  // Nothing ever opens this FIFO for writing, and opening it for reading would wait for a writer.
  // A run that touched it would hang, so finishing at all is part of the check.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const std::string ops = TERRASTAB_OPS_EXE;
  // The shell reports the status of the last command in a pipe, which is that of terrastab-ops and
  // not of cat. The single quotes keep paths with spaces in one piece.
  const std::string piped = "cat '" + f.dem + "' | '" + ops + "' ";
  // A case is either refused, and then message is checked, or it succeeds, and then same holds the
  // arguments for a reference run on the plain file. The status decides which.
  struct Case {
    const char* what;
    std::string command;  // run by /bin/sh
    int status;
    const char* message;            // on standard error, when refused
    std::vector<std::string> same;  // else: the same bytes as terrastab-ops with these arguments on the file
    const char* out;
  };
  // The refusal names the option that the subcommand itself understands: --format for slope, but
  // --from for convert. arc2surf has a fixed input format and needs neither.
  const std::vector<Case> cases = {
      {"slope of a pipe", piped + "slope /dev/stdin -o '" + f.out + "'", 2,
       "/dev/stdin: cannot detect the format of a stream: use --format", {}, "out.asc"},
      {"slope of a pipe, format named", piped + "slope /dev/stdin --format arcinfo -q -o '" + f.out + "'", 0, "",
       {"slope", f.dem, "-q"}, "out.asc"},
      {"pipeline of a pipe, format named",
       piped + "pipeline /dev/stdin --format arcinfo --density 1700 --friction-angle 35 -q -o '" + f.out + "'", 0, "",
       {"pipeline", f.dem, "--density", "1700", "--friction-angle", "35", "-q"}, "out.asc"},
      {"convert of a pipe", piped + "convert /dev/stdin -o '" + f.out + "'", 2,
       "/dev/stdin: cannot detect the format of a stream: use --from", {}, "out.asc"},
      {"arc2surf of a pipe", piped + "arc2surf /dev/stdin -q -o '" + f.dir.file("out.grd") + "'", 0, "",
       {"arc2surf", f.dem, "-q"}, "out.grd"},
      {"slope of a FIFO nobody writes", "'" + ops + "' slope '" + fifo + "' -o '" + f.out + "'", 2,
       "dem.fifo: cannot detect the format of a stream: use --format", {}, "out.asc"},
      {"GeoTIFF output of a FIFO", "'" + ops + "' slope '" + fifo + "' -o '" + f.dir.file("out.tif") + "'", 2,
       "dem.fifo: cannot detect the format of a stream: use --format", {}, "out.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = f.dir.file(c.out);
    const auto r = testutil::run({"/bin/sh", "-c", c.command});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      // A refused run must not create its output. This relies on earlier cases having removed
      // theirs, since several share out.asc.
      EXPECT_FALSE(testutil::exists(out));
      continue;
    }
    std::vector<std::string> argv = {ops};
    argv.insert(argv.end(), c.same.begin(), c.same.end());
    // The prefix keeps the file's ending, so both runs are given the same kind of output name.
    const std::string reference = f.dir.file(std::string("reference-") + c.out);
    argv.insert(argv.end(), {"-o", reference});
    // Without a finished reference run there would be nothing to compare, so a failure here ends
    // the test.
    ASSERT_EQ(testutil::run(argv).status, 0);
    EXPECT_EQ(testutil::readText(out), testutil::readText(reference));
    // Left in place, the file would make the next refused case look as if it had written
    // something.
    std::filesystem::remove(out);
    std::filesystem::remove(reference);
  }
  for (const auto& [path, text] : f.inputs) EXPECT_EQ(testutil::readText(path), text) << path;
}
