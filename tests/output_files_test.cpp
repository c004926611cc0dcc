// The files of a run of terrastab-ops and terrastab-mpi: a device, FIFO or socket
// as an output is written in place by the text writers and refused before any work
// by GDAL's drivers; an output named twice or that is an input (by any spelling,
// hard link, symbolic link) is a usage error; a failing run leaves no temporary
// file and no mix of old and new outputs. Every case checks the status, the
// message, the folder's names afterwards and that no input changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "test_util.h"

using testutil::listing;
using testutil::readText;
using testutil::TempDir;
using testutil::writeText;

namespace {

const std::string kDem =
    "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n"
    "1 2 3 4\n2 3 4 5\n3 4 5 6\n4 5 6 9\n";

// A command under coreutils' timeout: a run that would wait on a FIFO fails
// instead of hanging the suite.
testutil::Output timed(const std::vector<std::string>& command) {
  std::vector<std::string> argv = {"/usr/bin/timeout", "60"};
  argv.insert(argv.end(), command.begin(), command.end());
  return testutil::run(argv);
}

// Special files made inside the test's own folder.
enum class Special { None, CharDevice, Fifo, Socket };

// Makes `name` as `kind`; false (with the reason) when this process cannot.
bool makeSpecial(const std::string& name, Special kind, std::string& why) {
  switch (kind) {
    case Special::None: return true;
    case Special::CharDevice:
      if (::geteuid() != 0) {
        why = "making a device node needs root";
        return false;
      }
      return ::mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // the null device's numbers
    case Special::Fifo: return ::mkfifo(name.c_str(), 0666) == 0;
    case Special::Socket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      if (name.size() >= sizeof addr.sun_path) {
        why = "the folder's path is too long for a socket";
        ::close(fd);
        return false;
      }
      std::copy(name.begin(), name.end(), addr.sun_path);
      const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      return ok;
    }
  }
  return false;
}

mode_t typeOf(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

struct Case {
  std::string what;
  Special special = Special::None;  // made as the file "node"
  std::vector<std::string> args;    // "@" stands for the scratch folder
  int status = 0;
  std::string message;               // part of standard error ("" for none expected)
  std::vector<std::string> left;     // the folder's names afterwards
};

std::vector<std::string> expand(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> out;
  for (std::string a : args) {
    for (std::size_t at = a.find('@'); at != std::string::npos; at = a.find('@', at + dir.size()))
      a.replace(at, 1, dir);
    out.push_back(a);
  }
  return out;
}

// Runs each case in a fresh folder holding dem.asc (with a hard link hard.asc and
// a symbolic link link.asc to it) and an earlier run's old.tif and old.asc.
void runTable(const std::vector<Case>& cases,
              const std::function<std::vector<std::string>(const std::vector<std::string>&)>& wrap) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeText(dir.file("dem.asc"), kDem);
    ASSERT_EQ(::link(dir.file("dem.asc").c_str(), dir.file("hard.asc").c_str()), 0);
    ASSERT_EQ(::symlink("dem.asc", dir.file("link.asc").c_str()), 0);
    writeText(dir.file("old.asc"), "previous\n");
    std::string why;
    if (!makeSpecial(dir.file("node"), c.special, why)) {
      std::printf("[ skipped ] %s: %s\n", c.what.c_str(), why.c_str());
      continue;
    }
    const mode_t nodeType = typeOf(dir.file("node"));
    // A reader holds a FIFO open, so that a writer that streams into it never waits.
    int reader = -1;
    if (c.special == Special::Fifo) reader = ::open(dir.file("node").c_str(), O_RDONLY | O_NONBLOCK);
    const testutil::Output r = timed(wrap(expand(c.args, dir.path())));
    if (reader >= 0) ::close(reader);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.message.empty()) EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    std::vector<std::string> expected = {"dem.asc", "hard.asc", "link.asc", "old.asc"};
    if (c.special != Special::None) expected.push_back("node");
    expected.insert(expected.end(), c.left.begin(), c.left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(dir.path()), expected);
    EXPECT_EQ(readText(dir.file("dem.asc")), kDem);
    EXPECT_EQ(readText(dir.file("old.asc")), "previous\n");
    if (c.special != Special::None) EXPECT_EQ(typeOf(dir.file("node")), nodeType) << "the node was replaced";
  }
}

const std::string kSoil[] = {"--density", "1700", "--friction-angle", "35"};

std::vector<std::string> pipelineArgs(std::vector<std::string> outputs) {
  std::vector<std::string> a = {"pipeline", "@/dem.asc", "--fill", "priority-flood", "-q"};
  a.insert(a.end(), std::begin(kSoil), std::end(kSoil));
  a.insert(a.end(), outputs.begin(), outputs.end());
  return a;
}

}  // namespace

TEST(OutputFiles, OpsRefusesWhatItWouldDestroyAndWritesIntoWhatStreams) {
  const std::vector<Case> cases = {
      {"GeoTIFF into a character device", Special::CharDevice,
       {"slope", "@/dem.asc", "--output-format", "GTiff", "-o", "@/node"}, 2, "a character device, not a regular file"},
      {"GeoTIFF into a FIFO", Special::Fifo, {"slope", "@/dem.asc", "--output-format", "GTiff", "-o", "@/node"}, 2,
       "a FIFO, not a regular file"},
      {"COG into a FIFO", Special::Fifo, {"slope", "@/dem.asc", "--output-format", "COG", "-o", "@/node"}, 2, "a FIFO"},
      {"ENVI into a socket", Special::Socket, {"slope", "@/dem.asc", "--output-format", "ENVI", "-o", "@/node"}, 2,
       "a socket, not a regular file"},
      {"a pipeline's raster slope into a FIFO, before any work", Special::Fifo,
       pipelineArgs({"--slope-output", "@/node", "--output-format", "GTiff", "-o", "@/q.tif"}), 2, "a FIFO"},
      {"text into a character device, in place", Special::CharDevice, {"slope", "@/dem.asc", "-q", "-o", "@/node"}, 0,
       ""},
      {"text into a FIFO, in place", Special::Fifo, {"slope", "@/dem.asc", "-q", "-o", "@/node"}, 0, ""},
      {"text from a raster run into a FIFO, in place", Special::Fifo,
       {"slope", "@/dem.asc", "-q", "--output-format", "arcinfo", "--float32", "-o", "@/node"}, 0, ""},
      {"the input as the output", Special::None, {"slope", "@/dem.asc", "-o", "@/dem.asc"}, 2, "is also an input"},
      {"the input by another spelling", Special::None, {"slope", "@/dem.asc", "-o", "@/./dem.asc"}, 2,
       "the same file"},
      {"the input through a hard link", Special::None, {"slope", "@/dem.asc", "-o", "@/hard.asc"}, 2,
       "is the input"},
      {"the input through a symbolic link", Special::None, {"slope", "@/dem.asc", "-o", "@/link.asc"}, 2,
       "is the input"},
      {"the elevation as a pipeline's output (text run)", Special::None,
       {"pipeline", "@/dem.asc", "-q", "--density", "1700", "--friction-angle", "35", "--slope-output", "@/s.asc",
        "-o", "@/dem.asc"},
       2, "is also an input"},
      {"the elevation as a pipeline's GeoTIFF-run output", Special::None,
       pipelineArgs({"--slope-output", "@/dem.asc", "-o", "@/q.tif"}), 2, "is also an input"},
      {"an output named twice", Special::None, pipelineArgs({"--slope-output", "@/q.tif", "-o", "@/q.tif"}), 2,
       "named twice"},
      {"an output named twice by two spellings", Special::None,
       pipelineArgs({"--area-output", "@/a.tif", "--slope-output", "@/./a.tif", "-o", "@/q.tif"}), 2,
       "are the same file"},
      {"all outputs written together", Special::None,
       pipelineArgs({"--slope-output", "@/s.tif", "--area-output", "@/a.asc", "-o", "@/q.tif"}), 0, "",
       {"a.asc", "a.asc.aux.xml", "q.tif", "s.tif"}},
  };
  runTable(cases, [](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TERRASTAB_OPS_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  });
}

TEST(OutputFiles, OpsFailingRunLeavesThePreviousOutputsAndNoTemporary) {
  // The second output cannot be written (its folder does not exist): the first,
  // written already, must not replace its previous version.
  TempDir dir;
  writeText(dir.file("dem.asc"), kDem);
  writeText(dir.file("s.asc"), "previous slope\n");
  const testutil::Output r =
      timed({TERRASTAB_OPS_EXE, "pipeline", dir.file("dem.asc"), "--fill", "priority-flood", "--density", "1700",
             "--friction-angle", "35", "-q", "--slope-output", dir.file("s.asc"), "--area-output",
             dir.file("missing/a.tif"), "-o", dir.file("q.tif")});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"dem.asc", "s.asc"}));
  EXPECT_EQ(readText(dir.file("s.asc")), "previous slope\n");
  EXPECT_EQ(readText(dir.file("dem.asc")), kDem);
}

TEST(OutputFiles, TextPipelineFailingAtItsLastOutputLeavesTheEarlierOnes) {
  // All text: the slope is complete before the q/T grid fails (a socket refuses
  // to be opened); the slope must not replace its previous version either.
  for (const char* fill : {"raise", "priority-flood"}) {
    SCOPED_TRACE(fill);
    TempDir dir;
    writeText(dir.file("dem.asc"), kDem);
    writeText(dir.file("s.asc"), "previous slope\n");
    std::string why;
    if (!makeSpecial(dir.file("q.asc"), Special::Socket, why)) GTEST_SKIP() << why;
    const testutil::Output r =
        timed({TERRASTAB_OPS_EXE, "pipeline", dir.file("dem.asc"), "--fill", fill, "--density", "1700",
               "--friction-angle", "35", "-q", "--slope-output", dir.file("s.asc"), "-o", dir.file("q.asc")});
    EXPECT_EQ(r.status, 21) << r.err;
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"dem.asc", "q.asc", "s.asc"}));
    EXPECT_EQ(readText(dir.file("s.asc")), "previous slope\n");
    EXPECT_EQ(typeOf(dir.file("q.asc")), S_IFSOCK);
  }
}

TEST(OutputFiles, ClassesAndValidateCommitTheirFilesTogether) {
  TempDir dir;
  writeText(dir.file("q.asc"), "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n"
                               "-3 -2 -1\n-10 10 -2.5\n");
  writeText(dir.file("classes.tif"), "previous raster");
  // The summary cannot be written: the class raster stays the previous one.
  testutil::Output r = timed({TERRASTAB_OPS_EXE, "classes", dir.file("q.asc"), "-o", dir.file("classes.tif"),
                              "--summary", dir.file("missing/s.csv")});
  EXPECT_EQ(r.status, 21) << r.err;
  EXPECT_NE(r.err.find("missing/s.csv"), std::string::npos) << r.err;
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"classes.tif", "q.asc"}));
  EXPECT_EQ(readText(dir.file("classes.tif")), "previous raster");
  // The class raster as the input, and the summary as the input.
  r = timed({TERRASTAB_OPS_EXE, "classes", dir.file("q.asc"), "-o", dir.file("classes.tif"), "--summary",
             dir.path() + "/./q.asc"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("the same file"), std::string::npos) << r.err;
  std::string why;
  if (makeSpecial(dir.file("fifo.tif"), Special::Fifo, why)) {
    r = timed({TERRASTAB_OPS_EXE, "classes", dir.file("q.asc"), "-o", dir.file("fifo.tif")});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("a FIFO, not a regular file"), std::string::npos) << r.err;
    EXPECT_EQ(typeOf(dir.file("fifo.tif")), S_IFIFO);
  }
  // validate: a report and a curve named as one file.
  writeText(dir.file("inv.asc"), "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n"
                                 "1 0 0\n0 1 0\n");
  r = timed({TERRASTAB_OPS_EXE, "validate", dir.file("q.asc"), "--inventory", dir.file("inv.asc"), "--report",
             dir.file("r.csv"), "--curve", dir.path() + "//r.csv"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("are the same file"), std::string::npos) << r.err;
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"classes.tif", "fifo.tif", "inv.asc", "q.asc"}));
  EXPECT_EQ(readText(dir.file("q.asc")).substr(0, 7), "ncols 3");
}

#ifdef TERRASTAB_MPI_EXE
TEST(OutputFiles, MpiRefusesWhatItWouldDestroyAndWritesIntoWhatStreams) {
  const std::vector<Case> cases = {
      {"GeoTIFF into a FIFO", Special::Fifo, {"slope", "@/dem.asc", "--output-format", "GTiff", "-o", "@/node"}, 2,
       "a FIFO, not a regular file"},
      {"GeoTIFF into a character device", Special::CharDevice,
       {"slope", "@/dem.asc", "--output-format", "GTiff", "-o", "@/node"}, 2, "a character device"},
      {"text into a FIFO, in place", Special::Fifo, {"slope", "@/dem.asc", "-q", "-o", "@/node"}, 0, ""},
      {"text into a socket is refused by the system, the socket kept", Special::Socket,
       {"slope", "@/dem.asc", "-q", "-o", "@/node"}, 21, ""},
      {"the input through a hard link", Special::None, {"slope", "@/dem.asc", "-o", "@/hard.asc"}, 2,
       "is the input"},
      {"the input through a symbolic link", Special::None,
       {"pipeline", "@/dem.asc", "--fill", "priority-flood", "--density", "1700", "--friction-angle", "35", "-o", "@/link.asc"}, 2,
       "is the input"},
      {"an output named twice", Special::None,
       {"pipeline", "@/dem.asc", "--fill", "priority-flood", "--density", "1700", "--friction-angle", "35", "--slope-output", "@/q.tif", "-o",
        "@/./q.tif"},
       2, "are the same file"},
      {"all outputs written together", Special::None,
       {"pipeline", "@/dem.asc", "--fill", "priority-flood", "--density", "1700", "--friction-angle", "35", "-q", "--slope-output", "@/s.tif",
        "--area-output", "@/a.asc", "-o", "@/q.tif"},
       0, "", {"a.asc", "a.asc.aux.xml", "q.tif", "s.tif"}},
      {"a failing output leaves none of the others", Special::None,
       {"pipeline", "@/dem.asc", "--fill", "priority-flood", "--density", "1700", "--friction-angle", "35", "-q", "--slope-output", "@/s.tif",
        "--area-output", "@/missing/a.asc", "-o", "@/old.asc"},
       21, ""},
  };
  runTable(cases, [](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TERRASTAB_MPIEXEC, "--oversubscribe", "-n", "2"};
    if (::geteuid() == 0) argv.push_back("--allow-run-as-root");
    argv.push_back(TERRASTAB_MPI_EXE);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  });
}
#endif
