// The properties of the fuzz targets (fuzz/read_grid_check.h for the readers,
// fuzz/operations_check.h for the operations), checked on their seed corpus and on
// every input that once broke them, in every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/operations_check.h"
#include "fuzz/read_grid_check.h"
#include "fuzz/read_raster_check.h"
#include "test_util.h"

namespace {

// Replays stored fuzz inputs through the check functions the fuzz targets call, where an empty
// string means that no property broke. inputsOf gathers a target's regular files from two folders
// and sorts them, because directory iteration has no fixed order and failures should come in the
// same order on each run. A folder that does not exist is skipped silently, so the tests first
// expect a non-empty list; otherwise a wrong path would pass without checking anything.
std::vector<std::filesystem::path> inputsOf(const std::string& target) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path data = TERRASTAB_TEST_DATA;
  for (const auto& dir : {data / ".." / "fuzz" / "corpus" / target, data / "fuzz" / target})
    if (std::filesystem::is_directory(dir))
      for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST(FuzzCorpus, ReadersKeepTheirPropertiesOnEveryKeptInput) {
  // One workspace serves all files of both formats, so whatever one input leaves in it is there
  // when the next is checked.
  readcheck::Workspace workspace;
  for (const auto& [target, format] : {std::pair{"fuzz_read_arcinfo", FORMAT_ARCINFO},
                                       std::pair{"fuzz_read_surfer", FORMAT_SURFER}}) {
    const auto files = inputsOf(target);
    EXPECT_FALSE(files.empty()) << target;  // the corpus is where the test looks for it
    for (const auto& path : files) {
      std::ifstream in(path, std::ios::binary);
      // An empty file gives an empty vector, so the check can receive size 0 with a null pointer.
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      std::string problem;
      // The verdict leaves the lambda through problem; the returned 0 only fills the status that
      // capture passes on.
      testutil::capture([&] {
        problem = readcheck::check(workspace, bytes.data(), bytes.size(), format);
        return 0;
      });
      EXPECT_EQ(problem, "") << path;
    }
  }
}

TEST(FuzzCorpus, OperationsKeepTheirPropertiesOnEveryKeptInput) {
  readcheck::Workspace workspace;
  const auto files = inputsOf("fuzz_operations");
  EXPECT_FALSE(files.empty());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string problem;
    testutil::capture([&] {
      problem = opcheck::checkOperations(workspace, bytes.data(), bytes.size());
      return 0;
    });
    EXPECT_EQ(problem, "") << path;
  }
}

TEST(FuzzCorpus, RasterReaderKeepsItsPropertiesOnEveryKeptInput) {
  const auto files = inputsOf("fuzz_read_raster");
  EXPECT_FALSE(files.empty());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(rastercheck::check(bytes.data(), bytes.size()), "") << path;
  }
}
