// The value text of grid files at speed: the short path of formatG, the common
// token path of the reader, and reading and writing on several threads, each
// against an independent reference (printf, strtod, one thread).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "grid/number_text.h"
#include "grid/parallel.h"
#include "grid/value_text.h"
#include "test_util.h"

using testutil::TempDir;

namespace {

// Sets the thread count for one scope and returns it to the machine's afterwards.
class Threads {
 public:
  explicit Threads(unsigned n) { parallel::setThreadCount(n); }
  ~Threads() { parallel::setThreadCount(0); }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
};

std::string printfG(double v, int precision) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", precision, v);
  return buf;
}

std::string formatG(double v, int precision) {
  char buf[numtext::kMaxChars + 1];
  *numtext::formatG(buf, v, precision) = '\0';
  return buf;
}

// A grid file of ncols x nrows values, one row per line: value k sits on line
// 7 + k / ncols.
std::string gridText(const std::vector<std::string>& tokens, int ncols, int nrows) {
  std::string s = "ncols " + std::to_string(ncols) + "\nnrows " + std::to_string(nrows) +
                  "\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    s += tokens[k];
    s += (k + 1) % static_cast<std::size_t>(ncols) == 0 ? "\n" : " \t";
  }
  return s;
}

}  // namespace

// Every precision the short path takes, on values chosen to make it fail: decimals
// with few digits, exact halves between two roundings and their neighbours, powers
// of ten and the values next to them, carries into the next decade, and random
// bit patterns.
TEST(ValueText, ShortFormatMatchesPrintf) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-25, 25);
  std::vector<double> values = {1e-5,   9.99999995e-5, 0.0001,    99999999.5, 99999995.0, 999999999.0, 1e8,
                                1e9,    123456789.0,   0.5,       2.5,        1e22,       1e23,        1e-22,
                                -9999., 1.70141e38,    -1.0e-300, 1e300,      4e-320,     0.1,         100.0};
  for (int k = 0; k < 40000; ++k) {
    const double scale = std::pow(10.0, exponent(rng));
    const double v = unit(rng) * scale;
    values.push_back(v);
    const double decimals = std::pow(10.0, k % 8);
    values.push_back(std::round(v * decimals) / decimals);
    // Halfway between two roundings at some precision, and the doubles beside it.
    const int digits = 1 + k % 9;
    const double half = (std::floor(unit(rng) * std::pow(10.0, digits - 1)) + 0.5) * scale;
    values.push_back(half);
    values.push_back(std::nextafter(half, 0.0));
    values.push_back(std::nextafter(half, 1e308));
    values.push_back(std::nextafter(scale, 0.0));
    values.push_back(std::nextafter(scale, 1e308));
    std::uint64_t bits = rng();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (!std::isnan(any)) values.push_back(any);
  }
  for (double v : values) {
    for (double s : {v, -v}) {
      for (int p = 1; p <= 9; ++p) ASSERT_EQ(formatG(s, p), printfG(s, p)) << "precision " << p;
      ASSERT_EQ(formatG(s, 15), printfG(s, 15));
    }
  }
}

// The common token path against strtod, token by token, over the forms a file may
// hold: every token must read as the same double, bit for bit.
TEST(ValueText, ParsesLikeStrtod) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::vector<std::string> tokens = {"0",        "-0",       "0.0",      "-0.000",     "007",      "1E5",
                                     "1e+05",    "1.5e-300", "2.5E22",   "2.5e23",     "9007199254740993",
                                     "9007199254740992", "12345678901234567890", "0.000000000000000000000001",
                                     "1e-22",    "1e-23",    "123.456e-5", "-9999",    "+1",       "inf",
                                     "-nan",     "1e400",    "1e-400",   "4.9e-324",   ".5",       "5."};
  const char* forms[] = {"%.8g", "%.17g", "%.3f", "%.10e", "%.0f", "%.15g", "%g"};
  for (int k = 0; k < 30000; ++k) {
    char buf[64];
    std::snprintf(buf, sizeof buf, forms[k % 7], unit(rng) * std::pow(10.0, exponent(rng)));
    tokens.push_back(buf);
  }
  std::string text;
  const char* gaps[] = {" ", "\t", "\n", "\r\n", " \t ", "\v", "\f"};
  for (std::size_t k = 0; k < tokens.size(); ++k) text += std::string(gaps[k % 7]) + tokens[k];
  text += "\n";
  std::vector<double> got(tokens.size());
  const valuetext::Fault f = valuetext::parse(text.data(), text.data() + text.size(), got.data(), got.size());
  ASSERT_EQ(f.kind, valuetext::Fault::Kind::None);
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const double expect = std::strtod(tokens[k].c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&got[k], &expect, sizeof expect) == 0 || (std::isnan(got[k]) && std::isnan(expect)), true)
        << "token '" << tokens[k] << "' read as " << got[k];
  }
}

// Files of several megabytes are cut into many ranges and bands: the values read
// and the text written are the same for every thread count, and the text is what
// printf writes for each value.
TEST(ValueText, ThreadCountChangesNothing) {
  const testutil::Seed seed;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const int ncols = 701, nrows = 500;
  std::vector<std::string> tokens;
  std::string expected;  // the values part, after the six header lines
  for (int k = 0; k < ncols * nrows; ++k) {
    const double v = k % 97 == 0 ? -9999.0 : unit(rng) * std::pow(10.0, k % 13 - 4);
    tokens.push_back(printfG(v, 17));
    expected += printfG(v, 8) + "\t";
    if ((k + 1) % ncols == 0) expected += "\n";
  }
  TempDir dir;
  const std::string in = dir.file("in.asc");
  testutil::writeText(in, gridText(tokens, ncols, nrows));

  std::vector<double> reference;
  for (unsigned threads : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Threads use(threads);
    Grid g;
    ASSERT_EQ(g.readGrid(in.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
    const double* v = g.data(0);
    if (reference.empty()) {
      reference.assign(v, v + g.cellCount());
      for (std::size_t k = 0; k < tokens.size(); ++k) ASSERT_EQ(reference[k], std::strtod(tokens[k].c_str(), nullptr));
    } else {
      ASSERT_EQ(std::memcmp(reference.data(), v, reference.size() * sizeof(double)), 0);
    }
    const std::string out = dir.file("out" + std::to_string(threads) + ".asc");
    ASSERT_EQ(g.writeGrid(out.c_str(), 0, FORMAT_ARCINFO, 0, 0), GRID_OK);
    const std::string text = testutil::readText(out);
    std::size_t values = 0;
    for (int line = 0; line < 6; ++line) values = text.find('\n', values) + 1;
    ASSERT_TRUE(text.compare(values, std::string::npos, expected) == 0);
  }
}

// Faults in a file of many ranges: the message names the first one in file order,
// with its line, whichever range (and thread) meets it first.
TEST(ValueText, FirstFaultInFileOrder) {
  const int ncols = 500, nrows = 800;  // about 4 MB of text
  const int count = ncols * nrows;
  std::vector<std::string> clean;
  for (int k = 0; k < count; ++k) clean.push_back(printfG(1000.0 + k * 0.01, 8));
  auto line = [&](int k) { return std::to_string(7 + k / ncols); };
  auto notNumber = [&](int k, const std::string& token) {
    return "value " + std::to_string(k + 1) + " '" + token + "' is not a number on line " + line(k);
  };
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> replace;  // index, token
    int keep;                                          // tokens kept (count: all)
    std::vector<std::string> extra;                    // tokens after the last row
    std::string message;
  };
  const std::vector<Case> cases = {
      {"one bad token late", {{count - 3, "12x"}}, count, {}, notNumber(count - 3, "12x")},
      {"a late and an early bad token",
       {{count - 10, "late"}, {count / 3 + 1, "1.2.3"}, {count / 2, "--1"}},
       count,
       {},
       notNumber(count / 3 + 1, "1.2.3")},
      {"bad token near the start", {{1, "x"}, {count - 1, "y"}}, count, {}, notNumber(1, "x")},
      {"too few values", {}, count - 7, {},
       "it holds " + std::to_string(count - 7) + " of the " + std::to_string(count) +
           " values its header announces (the file ends on line " + line(count - 8) + ")"},
      {"a bad token before too few", {{count / 2, "nan1"}}, count - 7, {}, notNumber(count / 2, "nan1")},
      {"text after the last value", {}, count, {"1", "junk"},
       "there is more text after the last of its " + std::to_string(count) + " values ('1' on line " +
           std::to_string(7 + nrows) + ")"},
      {"a bad token after the last value is only more text", {}, count, {"bad", "2"},
       "there is more text after the last of its " + std::to_string(count) + " values ('bad' on line " +
           std::to_string(7 + nrows) + ")"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> tokens(clean.begin(), clean.begin() + c.keep);
    for (const auto& [k, token] : c.replace) tokens[k] = token;
    std::string text = gridText(tokens, ncols, nrows);
    for (const std::string& e : c.extra) text += e + " ";
    const std::string in = dir.file("bad.asc");
    testutil::writeText(in, text);
    const std::string expected = "readGrid: grid " + in + ": " + c.message + " ...\n";
    for (unsigned threads : {1u, 2u, 5u}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      Threads use(threads);
      Grid g;
      const auto res = testutil::capture([&] { return static_cast<int>(g.readGrid(in.c_str(), 0, FORMAT_ARCINFO)); });
      EXPECT_EQ(res.status, GRID_BAD_DATA);
      EXPECT_EQ(res.err, expected);
      EXPECT_EQ(g.ncols(), 0);
    }
  }
}
