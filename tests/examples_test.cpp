// The bundled example and the README's main command: examples/regenerate.sh must
// reproduce the bundled grids byte for byte, and the main command must run and
// draw the picture the README shows.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "raster/prj_file.h"
#include "raster_fixture.h"
#include "test_util.h"

namespace {

const std::string kExamples = TERRASTAB_EXAMPLES;
const std::string kSource = kExamples.substr(0, kExamples.rfind('/'));
const std::string kOps = TERRASTAB_OPS_EXE;
const std::string kBuild = kOps.substr(0, kOps.rfind('/'));

// The commands that run a built program in the README's first shell block that has
// any (the main job, after the build), with the repository's files taken from the
// source folder and every other file written into `dir`.
std::vector<std::vector<std::string>> readmeMainCommands(const testutil::TempDir& dir) {
  const std::string readme = testutil::readText(kSource + "/README.md");
  std::size_t open = readme.find("```sh\n");
  std::size_t close = readme.find("```", open + 6);
  while (open != std::string::npos && close != std::string::npos &&
         readme.substr(open, close - open).find("build/terrastab") == std::string::npos) {
    open = readme.find("```sh\n", close + 3);
    close = open == std::string::npos ? open : readme.find("```", open + 6);
  }
  if (open == std::string::npos || close == std::string::npos) return {};
  std::string block = readme.substr(open + 6, close - open - 6);
  std::vector<std::vector<std::string>> commands;
  std::size_t from = 0;
  while (from < block.size()) {
    std::size_t to = block.find("&&", from);
    if (to == std::string::npos) to = block.size();
    std::istringstream words(block.substr(from, to - from));
    std::vector<std::string> argv;
    for (std::string w; words >> w;) {
      if (w == "\\") continue;
      if (argv.empty() && w.rfind("build/", 0) == 0) {
        w = kBuild + w.substr(5);
      } else if (w.rfind("examples/", 0) == 0 || w.rfind("docs/", 0) == 0) {
        w = kSource + "/" + w;
      } else if (w.ends_with(".asc") || w.ends_with(".png")) {
        w = dir.file(w);
      }
      argv.push_back(w);
    }
    if (!argv.empty() && argv[0].rfind(kBuild + "/", 0) == 0) commands.push_back(argv);
    from = to + 2;
  }
  return commands;
}

}  // namespace

TEST(Examples, RegenerateScriptReproducesTheBundledGrids) {
  testutil::TempDir dir;
  const auto r = testutil::run({"/bin/bash", kExamples + "/regenerate.sh", kBuild, dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"dem.asc", "slope.asc", "area.asc", "qovert.asc"}) {
    SCOPED_TRACE(name);
    const std::string made = testutil::readText(dir.file(name));
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(made == testutil::readText(kExamples + "/" + name)) << "differs from examples/" << name;
  }
  EXPECT_FALSE(testutil::exists(dir.file("dem.asc.old")));
}

TEST(Examples, ReadmeMainCommandRunsAndDrawsTheReadmePicture) {
  testutil::TempDir dir;
  const auto commands = readmeMainCommands(dir);
  ASSERT_EQ(commands.size(), 2u) << "the README's main command: the cohesive pipeline, then its map";
  EXPECT_EQ(commands[0][1], "pipeline-cohesive");
  EXPECT_EQ(commands[1][1], "map");
  for (const auto& argv : commands) {
    const auto r = testutil::run(argv);
    ASSERT_EQ(r.status, 0) << argv[1] << ": " << r.err;
  }
  // The picture in the README is the same map drawn with --scale 2.
  std::vector<std::string> map = commands[1];
  const std::string picture = dir.file("readme-picture.png");
  for (std::size_t k = 0; k + 1 < map.size(); ++k)
    if (map[k] == "-o") map[k + 1] = picture;
  map.insert(map.end(), {"--scale", "2"});
  const auto r = testutil::run(map);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testutil::readText(picture) == testutil::readText(kSource + "/docs/qovert-example.png"))
      << "the map differs from docs/qovert-example.png";
}

// The Rasters section's run: the bundled DEM in UTM 33N as a GeoTIFF, the cohesive
// pipeline on it and its map, which has map coordinates and a scale bar in metres:
// the second README picture, drawn with --scale 2.
TEST(Examples, GeoTiffRunDrawsTheReadmePictureWithCoordinates) {
  testutil::TempDir dir;
  const std::string asc = dir.file("examples-dem.asc");
  testutil::writeText(asc, testutil::readText(kExamples + "/dem.asc"));
  ASSERT_TRUE(raster::writePrj(asc, rasterfixture::wktOf(32633)).ok());
  const std::vector<std::vector<std::string>> commands = {
      {kOps, "convert", asc, "-o", dir.file("dem.tif"), "-q"},
      {kOps, "pipeline-cohesive", dir.file("dem.tif"), "--density", "1700", "--friction-angle", "35", "--soil-depth",
       "1", "--cohesion", "2000", "-o", dir.file("qovert.tif"), "-q"},
      {kOps, "map", dir.file("qovert.tif"), "--relief", dir.file("dem.tif"), "-o", dir.file("qovert.png"), "--scale",
       "2", "-q"}};
  for (const auto& argv : commands) {
    const auto r = testutil::run(argv);
    ASSERT_EQ(r.status, 0) << argv[1] << ": " << r.err;
  }
  EXPECT_TRUE(testutil::readText(dir.file("qovert.png")) == testutil::readText(kSource + "/docs/qovert-example-utm.png"))
      << "the map differs from docs/qovert-example-utm.png";
}

// The modeller's walk-through draws the critical rainfall and the stability classes
// of the bundled example with its inventory over them: the pictures of README.md
// and docs/maps.md, byte for byte.
TEST(Examples, ModellerScriptDrawsTheInventoryMapsOfTheDocs) {
  testutil::TempDir dir;
  const auto r = testutil::run({"/bin/bash", kExamples + "/modeller.sh", kBuild, dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const auto& [made, shown] : {std::pair<std::string, std::string>{"rainfall-map.png", "rainfall-example.png"},
                                    {"classes-map.png", "classes-example.png"}}) {
    SCOPED_TRACE(made);
    const std::string bytes = testutil::readText(dir.file(made));
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == testutil::readText(kSource + "/docs/" + shown))
        << "the map differs from docs/" << shown << " (examples/modeller.sh draws it)";
  }
}
