#pragma once
// What readGrid and writeGrid must keep for any bytes whatever: the properties the
// fuzz targets check on every input, and that a test checks again on the seed
// corpus and on every input that once broke them (tests/data/fuzz/).
//
// The first input byte chooses what is read, the rest is the file:
//   byte % 4 == 0   the file is read into field 0 of a default Grid;
//   byte % 4 == k   the file is read into field 1 of a Grid that holds base grid k
//                   (baseGridText below) in field 0, so the fuzzer can reach both
//                   a matching and a differing header.
// Properties:
//   - the status is one that a read can give for a file that exists;
//   - the values of a complete read are the last tokens of the file, each read
//     as the plain number parser reads its text;
//   - a refused read leaves the Grid exactly as it was (header, fields, cells);
//   - a successful read into field 1 leaves the header and field 0 untouched;
//   - what was read is written, and the written file reads back with the header
//     and the values as the writer's number text gives them (8 significant digits
//     for values, 15 for the header), and it also reads into field 1 of the Grid
//     read from it (the same header text always matches);
//   - an ArcInfo file written from a file the system wrote is the same text.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "grid/number_text.h"

namespace readcheck {

// Field 0 of the Grid into which mode k (1..3) reads the input as field 1.
inline const char* baseGridText(int format, int k) {
  if (format == FORMAT_SURFER) {
    switch (k) {
      case 1: return "DSAA\n3 2\n0 2\n0 1\n1 6\n1\t2\t3\t\n4\t5\t6\t\n";
      case 2: return "DSAA\n1 1\n10 10\n-3 -3\n7 7\n7\n";
      default: return "DSAA\n4 2\n0 29\n-5 4\n1 8\n1 2 3 4 5 6 7 8\n";
    }
  }
  switch (k) {
    case 1: return "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1\t2\t3\t\n4\t5\t6\t\n";
    // Centre keywords: the corner is (10.25, -3.25); a NaN nodata value.
    case 2: return "ncols 1\nnrows 1\nxllcenter 10.5\nyllcenter -3\ncellsize 0.5\nNODATA_value nan\n7\n";
    // No NODATA_value line: the nodata value is -9999.
    default: return "ncols 4\nnrows 1\nxllcorner -1e300\nyllcorner 1e-300\ncellsize 0.001\n1 2 3 4\n";
  }
}

// An input file in memory (named through /proc/self/fd) and a private folder for
// the files written, for the life of the object.
class Workspace {
 public:
  Workspace() {
    fd_ = memfd_create("terrastab-fuzz-input", 0);
    if (fd_ < 0) throw std::runtime_error("memfd_create failed");
    inputName_ = "/proc/self/fd/" + std::to_string(fd_);
    std::string tmpl = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    tmpl += "/terrastab-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    close(fd_);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Makes the input file hold exactly these bytes; returns its name.
  const char* input(const void* bytes, std::size_t size) {
    if (ftruncate(fd_, 0) != 0) throw std::runtime_error("ftruncate failed");
    const char* p = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t w = pwrite(fd_, p + done, size - done, static_cast<off_t>(done));
      if (w <= 0) throw std::runtime_error("pwrite failed");
      done += static_cast<std::size_t>(w);
    }
    return inputName_.c_str();
  }
  std::string file(const char* name) const { return dir_ + "/" + name; }

 private:
  int fd_ = -1;
  std::string inputName_;
  std::string dir_;
};

// Equal values, NaNs of the same sign counting as equal.
inline bool sameValue(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  return a == b;
}

// The value that the writer's text of v reads back as.
inline double throughText(double v, int precision) {
  char buf[numtext::kMaxChars];
  const char* end = numtext::formatG(buf, v, precision);
  double back = 0.0;
  if (!numtext::parseDouble(buf, end, back)) return std::nan("");  // reported by the caller's comparison
  return back;
}

struct Snapshot {
  double header[6];
  int ncols, nrows, nfields;
  std::vector<double> cells;  // every field in use, one after the other

  explicit Snapshot(const Grid& g)
      : header{g.xllcorner, g.yllcorner, g.cellsize, g.xcellsize, g.ycellsize, g.nodata},
        ncols(g.ncols()),
        nrows(g.nrows()),
        nfields(g.nfields()) {
    for (int f = 0; f < nfields; ++f) cells.insert(cells.end(), g.data(f), g.data(f) + g.cellCount());
  }
  // Bit for bit: a refused read must not have touched anything.
  bool operator==(const Snapshot& o) const {
    return std::memcmp(header, o.header, sizeof header) == 0 && ncols == o.ncols && nrows == o.nrows &&
           nfields == o.nfields && cells.size() == o.cells.size() &&
           (cells.empty() || std::memcmp(cells.data(), o.cells.data(), cells.size() * sizeof(double)) == 0);
  }
};

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The header that a file written by writeGrid from g reads back as: what the
// reader computes from the header text, and whether it accepts it.
struct ExpectedHeader {
  double xllcorner, yllcorner, cellsize, xcellsize, ycellsize, nodata;
  bool accepted;
};

inline ExpectedHeader expectedHeader(const Grid& g, int format) {
  ExpectedHeader e{};
  e.xllcorner = throughText(g.xllcorner, 15);
  e.yllcorner = throughText(g.yllcorner, 15);
  if (format == FORMAT_ARCINFO) {
    e.cellsize = e.xcellsize = e.ycellsize = throughText(g.cellsize, 15);
    e.nodata = throughText(g.nodata, 15);
  } else {
    const double xmax = throughText(static_cast<double>(g.ncols()) * g.xcellsize + g.xllcorner - 1.0, 15);
    const double ymax = throughText(static_cast<double>(g.nrows()) * g.ycellsize + g.yllcorner - 1.0, 15);
    e.xcellsize = (xmax - e.xllcorner + 1.0) / static_cast<double>(g.ncols());
    e.ycellsize = (ymax - e.yllcorner + 1.0) / static_cast<double>(g.nrows());
    e.cellsize = (e.xcellsize + e.ycellsize) / 2.0;
    e.nodata = SURFER_BLANK;
  }
  // Cell sizes must be finite and positive (a 15-digit header near the largest
  // double can round beyond it, and a Surfer range can cancel to nothing).
  auto sizeOk = [](double s) { return std::isfinite(s) && s > 0.0; };
  e.accepted = sizeOk(e.cellsize) && sizeOk(e.xcellsize) && sizeOk(e.ycellsize);
  return e;
}

inline std::string describe(const char* what, int status) { return std::string(what) + " (status " + std::to_string(status) + ")"; }

// Writes field `field` of g, reads it back and checks it; "" when all is well.
inline std::string checkRoundTrip(Workspace& ws, Grid& g, int field, int format) {
  const std::string out = ws.file("out");
  GridStatus s = g.writeGrid(out.c_str(), field, format, 0.0, 0.0);
  if (s != GRID_OK) return describe("writeGrid of a grid just read failed", s);
  const ExpectedHeader e = expectedHeader(g, format);

  Grid back;
  s = back.readGrid(out.c_str(), 0, format);
  if (!e.accepted) {
    if (s != GRID_BAD_DATA) return describe("a written file whose cell size cannot be read was not refused", s);
    return "";
  }
  if (s != GRID_OK) return describe("the written file does not read back", s);
  if (back.ncols() != g.ncols() || back.nrows() != g.nrows()) return "the written file reads back with other counts";
  const double got[6] = {back.xllcorner, back.yllcorner, back.cellsize, back.xcellsize, back.ycellsize, back.nodata};
  const double want[6] = {e.xllcorner, e.yllcorner, e.cellsize, e.xcellsize, e.ycellsize, e.nodata};
  static const char* const kNames[6] = {"xllcorner", "yllcorner", "cellsize", "xcellsize", "ycellsize", "nodata"};
  for (int k = 0; k < 6; ++k)
    if (!sameValue(got[k], want[k])) return std::string("the written file reads back with another ") + kNames[k];
  const double* v = g.data(field);
  const double* w = back.data(0);
  for (std::size_t k = 0; k < g.cellCount(); ++k)
    if (!sameValue(w[k], throughText(v[k], 8)))
      return "cell " + std::to_string(k) + " reads back as another value";

  // The same file into field 1 of the Grid read from it: the same header text matches.
  if ((s = back.addField(-1)) != GRID_OK) return describe("addField failed", s);
  s = back.readGrid(out.c_str(), 1, format);
  if (s != GRID_OK) return describe("a file does not read into field 1 of the Grid read from it", s);
  if (std::memcmp(back.data(0), back.data(1), back.cellCount() * sizeof(double)) != 0)
    return "the same file read into two fields gives different cells";

  // Unless a header number beyond the largest double became infinite through its
  // 15 digits, the text of a written file is a fixed point of reading and writing.
  const bool overflowed = (std::isfinite(g.xllcorner) && !std::isfinite(e.xllcorner)) ||
                          (std::isfinite(g.yllcorner) && !std::isfinite(e.yllcorner)) ||
                          (std::isfinite(g.nodata) && !std::isfinite(e.nodata));
  if (format == FORMAT_ARCINFO && !overflowed) {
    const std::string again = ws.file("again");
    if ((s = back.writeGrid(again.c_str(), 0, format, 0.0, 0.0)) != GRID_OK)
      return describe("writeGrid of a grid read back failed", s);
    if (slurp(again) != slurp(out)) return "a written file, read and written again, gives other text";
  }
  return "";
}

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

inline std::string checkValueTokens(const Grid& g, int field, const uint8_t* bytes, std::size_t size) {
  const char* const begin = reinterpret_cast<const char*>(bytes);
  std::vector<std::pair<const char*, const char*>> tokens;
  for (const char* p = begin; p < begin + size;) {
    while (p < begin + size && isBlank(*p)) ++p;
    const char* q = p;
    while (q < begin + size && !isBlank(*q)) ++q;
    if (q > p) tokens.emplace_back(p, q);
    p = q;
  }
  const std::size_t cells = g.cellCount();
  if (tokens.size() < cells) return "a grid was read from fewer tokens than it has cells";
  const double* v = g.data(field);
  for (std::size_t k = 0; k < cells; ++k) {
    const auto [first, last] = tokens[tokens.size() - cells + k];
    double want = 0.0;
    if (!numtext::parseDouble(first, last, want)) return "value " + std::to_string(k) + " was read from a non-number";
    if (!sameValue(v[k], want)) return "value " + std::to_string(k) + " was read as another number than its text";
  }
  return "";
}

// Runs one input through the properties above; "" when they all hold.
inline std::string check(Workspace& ws, const uint8_t* data, std::size_t size, int format) {
  const int mode = size > 0 ? data[0] % 4 : 0;
  const uint8_t* body = size > 0 ? data + 1 : data;
  const std::size_t bodySize = size > 0 ? size - 1 : 0;

  Grid g;
  int field = 0;
  if (mode != 0) {
    const char* base = baseGridText(format, mode);
    GridStatus s = g.readGrid(ws.input(base, std::strlen(base)), 0, format);
    if (s != GRID_OK) return describe("a base grid does not read", s);
    if ((s = g.addField(-1)) != GRID_OK) return describe("addField failed", s);
    g.fill(-12345.5, 1);
    field = 1;
  }
  const Snapshot before(g);
  const GridStatus s = g.readGrid(ws.input(body, bodySize), field, format);
  const Snapshot after(g);

  if (s != GRID_OK) {
    const bool expected = s == GRID_BAD_DATA || s == GRID_NO_MEMORY || (field != 0 && s == GRID_HEADER_MISMATCH);
    if (!expected) return describe("readGrid gave an unexpected status", s);
    if (!(after == before)) return describe("a refused read changed the Grid", s);
    return "";
  }
  if (field == 0) {
    if (g.nfields() != 1) return "a read into field 0 did not leave one field";
    if (!(g.cellsize > 0.0 && g.xcellsize > 0.0 && g.ycellsize > 0.0) || !std::isfinite(g.cellsize))
      return "a grid was read with a cell size that is not finite and positive";
    if (format == FORMAT_SURFER && std::memcmp(&g.nodata, &SURFER_BLANK, sizeof(double)) != 0)
      return "a Surfer grid was read with another nodata value than the blanking value";
  } else {
    if (std::memcmp(before.header, after.header, sizeof before.header) != 0 || after.ncols != before.ncols ||
        after.nrows != before.nrows || after.nfields != before.nfields ||
        std::memcmp(before.cells.data(), after.cells.data(), g.cellCount() * sizeof(double)) != 0)
      return "a read into field 1 changed the header or field 0";
  }
  // A complete read ends with the values: the last tokens of the file, each the
  // value that the plain number parser gives for its text.
  if (std::string problem = checkValueTokens(g, field, body, bodySize); !problem.empty()) return problem;
  return checkRoundTrip(ws, g, field, format);
}

}  // namespace readcheck
