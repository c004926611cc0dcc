// Numbers read and written under a locale with a decimal comma, as a host program
// (or a Python interpreter) may set one: grid files, the number parser and the
// command line's numbers give the same values and bytes as in the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "grid/number_text.h"
#include "ops/command_line.h"
#include "test_util.h"

namespace {

// Switches the process to a German locale for one scope and back afterwards.
class CommaLocale {
 public:
  CommaLocale() : previous_(std::setlocale(LC_ALL, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        active_ = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
        return;
      }
    }
  }
  ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string previous_;
  bool active_ = false;
};

constexpr const char* kNoLocale =
    "no locale with a decimal comma (de_DE.UTF-8) on this machine; scripts/install-deps.sh generates it";

// Number tokens of the parser's every path: the common token, the long forms,
// overflow and underflow (the fallback), subnormals, and inf/nan.
const char* const kTokens[] = {"0.5",     "-1234.5678",  "1e-300",   "2.5e-320", "1.5e400",
                               "-1.5e400", "2.5e-400",   "-2.5e-400", "123456789012345678901234.5",
                               "4.9406564584124654e-324", "1.7976931348623159e308", "inf", "-nan", "+7.25"};

struct Reference {
  std::vector<double> parsed;  // what the C locale's strtod makes of each token
  std::string written;         // a grid of those values as the writer writes it
  std::string listing;         // the command line's listing of the cohesive q/T
};

}  // namespace

TEST(Locale, NumbersDoNotDependOnTheHostLocale) {
  testutil::TempDir dir;
  const std::string slope = dir.file("slope.asc"), area = dir.file("area.asc");
  testutil::writeText(slope, testutil::arcInfoText({{0.5, 0.25, -9999}, {0.9, 0.0, 0.3}}, 10.0));
  testutil::writeText(area, testutil::arcInfoText({{100.5, 50, 20}, {10, -9999, 400.25}}, 10.0));
  const std::string values = dir.file("values.asc");
  std::string valuesText = "ncols 7\nnrows 2\nxllcorner 0.5\nyllcorner -2.25\ncellsize 12.5\nNODATA_value -9999.5\n";
  for (const char* t : kTokens) valuesText += std::string(t) + " ";
  testutil::writeText(values, valuesText);
  const char* const argv[] = {"terrastab", slope.c_str(), area.c_str(), "1700.5", "35.25", "1.5", "2000.75"};

  // Everything once in the C locale, the process's own until someone sets another.
  auto everything = [&](Reference& r) {
    for (const char* t : kTokens) {
      double v = -1.0;
      const bool ok = numtext::parseDouble(t, t + std::strlen(t), v);
      r.parsed.push_back(ok ? v : -1.0);
    }
    Grid g;
    ASSERT_EQ(g.readGrid(values.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
    const std::string out = dir.file("written.asc");
    ASSERT_EQ(g.writeGrid(out.c_str(), 0, FORMAT_ARCINFO, 0, 0), GRID_OK);
    r.written = testutil::readText(out);
    const auto listed = testutil::capture([&] { return runCommandLine(7, argv); });
    ASSERT_EQ(listed.status, 0) << listed.err;
    r.listing = listed.out;
  };
  Reference c;
  everything(c);
  for (std::size_t k = 0; k < std::size(kTokens); ++k) {
    const double want = std::strtod(kTokens[k], nullptr);
    EXPECT_EQ(std::memcmp(&c.parsed[k], &want, sizeof want), 0) << kTokens[k];
  }

  CommaLocale german;
  if (!german.active()) GTEST_SKIP() << kNoLocale;
  // The locale really changes what the C library makes of a point: without care,
  // "1.5e400" would read as 1.
  ASSERT_EQ(std::strtod("1.5e400", nullptr), 1.0);

  Reference de;
  everything(de);
  for (std::size_t k = 0; k < std::size(kTokens); ++k)
    EXPECT_EQ(std::memcmp(&de.parsed[k], &c.parsed[k], sizeof(double)), 0)
        << kTokens[k] << ": " << de.parsed[k] << " under the German locale, " << c.parsed[k] << " in C";
  EXPECT_EQ(de.parsed[4], std::numeric_limits<double>::infinity());
  EXPECT_EQ(de.parsed[6], 0.0);
  EXPECT_EQ(de.written, c.written);
  EXPECT_EQ(de.listing, c.listing);
}
