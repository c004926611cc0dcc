#pragma once
// What every operation must do on any grid that reads: end (libFuzzer's timeout
// catches a fill or a flow path that does not), give a documented status, and
// write files that read back with the input's counts. Shared by the fuzz target
// fuzz_operations and by the test that replays its corpus. The first input byte
// chooses the numeric parameters; the rest is an ArcInfo grid.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>

#include "read_grid_check.h"
#include "terrain/cell_size.h"
#include "terrain/flow.h"
#include "terrain/flow_ops.h"
#include "terrastab/terrastab.h"

namespace opcheck {

struct Problem {
  std::string what;
};

namespace detail {

// Grids larger than this are left to the reader targets: the operations' cost
// grows with the cells, and small grids reach the same branches.
constexpr std::size_t kMaxCells = 1024;

[[noreturn]] inline void fail(const std::string& what, int status) {
  throw Problem{what + " (status " + std::to_string(status) + ")"};
}

// A status that the operation documents; `extra` is its own positive result, if any.
inline void expectStatus(const char* op, int status, int extra = 0) {
  const bool ok = status == GRID_OK || (extra != 0 && status == extra) || status == GRID_BAD_ARGUMENT;
  if (!ok) fail(std::string(op) + " gave an undocumented status", status);
}

// A terrain operation's status on an elevation grid: when a valid cell is
// infinite, GRID_BAD_DATA (the refusal comes before anything is computed or
// written) or GRID_BAD_ARGUMENT (arguments are refused before the grid is read);
// a documented status otherwise. True when the operation went on to write.
inline bool expectTerrainStatus(const char* op, int status, bool infinite, int extra = 0) {
  if (!infinite) {
    expectStatus(op, status, extra);
    return true;
  }
  if (status != GRID_BAD_DATA && status != GRID_BAD_ARGUMENT)
    fail(std::string(op) + " took an infinite elevation", status);
  return false;
}

// An operation that computes a contributing area: as a terrain operation, except that
// a cell size the area cannot use is refused with GRID_BAD_DATA (or an argument
// before it with GRID_BAD_ARGUMENT) and none of its outputs exists. True when the
// operation went on to write.
inline bool expectAreaStatus(const char* op, int status, bool infinite, bool refused,
                             std::initializer_list<const std::string*> outputs) {
  if (!refused) return expectTerrainStatus(op, status, infinite, 10);
  if (status != GRID_BAD_DATA && status != GRID_BAD_ARGUMENT)
    fail(std::string(op) + " took a cell size the area cannot use", status);
  for (const std::string* name : outputs)
    if (std::FILE* f = std::fopen(name->c_str(), "rb")) {
      std::fclose(f);
      fail(std::string(op) + " refused the cell size but wrote " + *name, status);
    }
  return false;
}

// A file an operation wrote reads back with the counts of the input.
inline void expectGrid(const std::string& name, int format, const Grid& input, const char* op) {
  Grid back;
  const GridStatus s = back.readGrid(name.c_str(), 0, format);
  if (s != GRID_OK) fail(std::string(op) + " wrote a file that does not read back", s);
  if (back.ncols() != input.ncols() || back.nrows() != input.nrows())
    fail(std::string(op) + " wrote a grid of other counts", s);
  std::remove(name.c_str());
  std::remove((name + ".old").c_str());
}

inline void runOperations(readcheck::Workspace& ws, const uint8_t* data, std::size_t size) {
  if (size < 1) return;
  const unsigned choice = data[0];
  const char* in = ws.input(data + 1, size - 1);
  Grid input;
  if (input.readGrid(in, 0, FORMAT_ARCINFO) != GRID_OK || input.cellCount() > kMaxCells) return;
  // Header numbers are written with 15 digits: one beyond 1.79769313486231e308 rounds
  // up past the largest double and cannot be read back, a known limit of the text format.
  for (const double h : {input.xllcorner, input.yllcorner, input.cellsize, input.nodata})
    if (std::fabs(h) > 1.79769313486231e308) return;

  // A fill takes about relief / increment raises per cell: an increment far below the
  // relief is a legitimate but hours-long fill, not a fault, so the increment is kept
  // within a thousandth of the grid's relief.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (std::size_t k = 0; k < input.cellCount(); ++k) {
    const double v = input.data(0)[k];
    if (validValue(v, input.nodata) && std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
  }
  const double relief = hi > lo ? hi - lo : 0.0;
  bool infinite = false;
  for (std::size_t k = 0; k < input.cellCount(); ++k) {
    const double v = input.data(0)[k];
    if (validValue(v, input.nodata) && std::isinf(v)) infinite = true;
  }
  // The operations that compute a contributing area refuse a cell size whose square
  // is not a normal double (or whose grid total overflows) before anything is written.
  const bool areaRefused = !infinite && !usableCellSize(input.cellsize, input.ncols(), input.nrows());
  static const float kIncrements[4] = {0.5f, 0.01f, 1e-6f, 10.0f};
  const float increment = std::max(kIncrements[choice % 4], static_cast<float>(relief / 1000.0));
  const int16_t verbose = static_cast<int16_t>((choice / 4) % 3) - 1;  // -1, 0 or 1: the report levels
  const int16_t encoding = static_cast<int16_t>((choice / 12) % 9);
  const std::string a = ws.file("a"), b = ws.file("b"), c = ws.file("c"), d = ws.file("d");
  int s;

  s = do_Slope(in, a.c_str(), 0, encoding, verbose);
  if (expectTerrainStatus("do_Slope", s, infinite)) expectGrid(a, 0, input, "do_Slope");
  s = do_Curvature(in, a.c_str(), 0, verbose);
  if (expectTerrainStatus("do_Curvature", s, infinite)) expectGrid(a, 0, input, "do_Curvature");

  s = do_CheckSinks(in, 0, verbose);
  if (infinite ? s != GRID_BAD_DATA : s < 0) fail("do_CheckSinks gave an undocumented status", s);

  s = do_RemoveSinks(in, a.c_str(), 0, increment, 5, verbose);
  if (expectTerrainStatus("do_RemoveSinks", s, infinite) && s == GRID_OK) expectGrid(a, 0, input, "do_RemoveSinks");
  s = do_RemoveSinks2(in, a.c_str(), 0, 0, increment, 5, verbose);
  if (expectTerrainStatus("do_RemoveSinks2", s, infinite) && s == GRID_OK)
    expectGrid(a, 0, input, "do_RemoveSinks2");

  for (const std::string* n : {&a, &b, &c, &d}) std::remove(n->c_str());  // so a refusal's outputs can be seen
  s = do_Area(in, a.c_str(), 0, static_cast<int16_t>(choice & 1), 1, verbose);
  if (expectAreaStatus("do_Area", s, infinite, areaRefused, {&a})) expectGrid(a, 0, input, "do_Area");

  s = do_Velkor(in, a.c_str(), b.c_str(), c.c_str(), d.c_str(), 0, increment, 1700, 35, verbose);
  if (expectAreaStatus("do_Velkor", s, infinite, areaRefused, {&a, &b, &c, &d}) && s != GRID_BAD_ARGUMENT)
    for (const std::string* n : {&a, &b, &c, &d}) expectGrid(*n, 0, input, "do_Velkor");
  s = do_VelkorCF(in, "!", nullptr, nullptr, d.c_str(), 0, increment, 1700, 35, 1, 2000, verbose);
  if (expectAreaStatus("do_VelkorCF", s, infinite, areaRefused, {&d}) && s != GRID_BAD_ARGUMENT)
    expectGrid(d, 0, input, "do_VelkorCF");

  s = do_FlowDistance(in, a.c_str(), b.c_str(), c.c_str(), 0, 0, increment, 5, verbose);
  if (expectTerrainStatus("do_FlowDistance", s, infinite) && s == GRID_OK)
    for (const std::string* n : {&a, &b, &c}) expectGrid(*n, 0, input, "do_FlowDistance");

  // The input as slope and as area grid at once, and as both operands.
  s = do_QoverT(in, in, a.c_str(), 0, encoding, 1700, 35, verbose);
  expectStatus("do_QoverT", s);
  expectGrid(a, 0, input, "do_QoverT");
  s = do_Tarvex(in, in, a.c_str(), 0, encoding, 1700, 35, 1, 2000, verbose);
  expectStatus("do_Tarvex", s);
  expectGrid(a, 0, input, "do_Tarvex");
  s = do_GridDiv(in, in, a.c_str(), 0, verbose);
  expectStatus("do_GridDiv", s);
  expectGrid(a, 0, input, "do_GridDiv");
  s = do_Rangrid(in, static_cast<int16_t>(choice), 3, a.c_str(), 0, verbose);
  expectStatus("do_Rangrid", s);
  expectGrid(a, 0, input, "do_Rangrid");

  // Both conversions, one after the other.
  s = do_Arc2Surf(in, b.c_str(), verbose);
  expectStatus("do_Arc2Surf", s);
  s = do_Surf2Arc(b.c_str(), a.c_str(), verbose);
  if (s != GRID_OK && s != GRID_BAD_DATA) fail("do_Surf2Arc gave an undocumented status", s);
  if (s == GRID_OK) expectGrid(a, 0, input, "do_Surf2Arc");
  std::remove(b.c_str());
  std::remove((b + ".old").c_str());
}

}  // namespace detail

// Runs every operation on one input; "" when all went as documented.
inline std::string checkOperations(readcheck::Workspace& ws, const uint8_t* data, std::size_t size) {
  try {
    detail::runOperations(ws, data, size);
  } catch (const Problem& p) {
    return p.what;
  }
  return "";
}

}  // namespace opcheck
