// readGrid, writeGrid and the listings of the Grid.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "grid/file_replacement.h"
#include "grid/run_scope.h"
#include "grid/grid.h"
#include "grid/grid_format.h"
#include "grid/number_text.h"
#include "grid/text_file.h"
#include "grid/value_text.h"

namespace {

void readFault(const char* name, const std::string& what) {
  runscope::writef("readGrid: grid %s: %s ...\n", name, what.c_str());
}

// Reads exactly `count` numbers into dst (or only checks them when dst is null) and
// requires the file to end after them. Returns false with a message on the first fault.
bool parseValues(gridformat::Tokens& t, double* dst, std::size_t count, std::string& error) {
  const valuetext::Fault f = valuetext::parse(t.position(), t.end(), dst, count);
  switch (f.kind) {
    case valuetext::Fault::Kind::None: return true;
    case valuetext::Fault::Kind::NotANumber:
      error = "value " + std::to_string(f.index + 1) + " '" + gridformat::printable(f.first, f.last) +
              "' is not a number on line " + std::to_string(t.lineOf(f.first));
      break;
    case valuetext::Fault::Kind::TooFew:
      error = "it holds " + std::to_string(f.found) + " of the " + std::to_string(count) +
              " values its header announces (the file ends on line " + std::to_string(t.lineOf(t.end())) + ")";
      break;
    case valuetext::Fault::Kind::TooMany:
      error = "there is more text after the last of its " + std::to_string(count) + " values ('" +
              gridformat::printable(f.first, f.last) + "' on line " + std::to_string(t.lineOf(f.first)) + ")";
      break;
  }
  return false;
}

// Whether `cells` doubles could fit in this machine's memory at all.
bool fitsInMemory(std::size_t cells) {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return true;  // unknown: the allocation decides
  return cells <= static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / sizeof(double);
}

// Header (when the format has one) and values: the text of writeGrid and list.
void putGrid(textfile::Sink& out, const Grid& g, int field, int format, double zmin, double zmax, bool values,
             bool reportRange) {
  switch (format) {
    case FORMAT_ARCINFO: gridformat::putArcInfoHeader(out, g); break;
    case FORMAT_SURFER: gridformat::putSurferHeader(out, g, field, zmin, zmax, reportRange); break;
    case FORMAT_INDEX: gridformat::putIndexHeader(out, g); break;
    default: break;
  }
  if (!values) return;
  const double* v = g.data(field);
  if (v != nullptr) {
    valuetext::putRows(out, v, g.ncols(), g.nrows());
  } else {  // a field the Grid lacks reads as nodata everywhere
    for (int r = 0; r < g.nrows(); ++r) {
      for (int c = 0; c < g.ncols(); ++c) {
        char* p = out.reserve(numtext::kMaxChars + 2);
        p = numtext::formatG(p, g.nodata, 8);
        *p++ = '\t';
        out.commit(p);
      }
      out.put("\n", 1);
    }
  }
}

}  // namespace

GridStatus Grid::readGrid(const char* name, int field, int format) {
  if (format != FORMAT_ARCINFO && format != FORMAT_SURFER) return GRID_BAD_FORMAT;
  if (name == nullptr) name = "";
  textfile::Contents text;
  switch (textfile::load(name, text)) {
    case textfile::LoadResult::Ok: break;
    case textfile::LoadResult::NoMemory: return GRID_NO_MEMORY;
    case textfile::LoadResult::CantOpen:
      runscope::writef("readGrid: Can't open %s ...\n", name);
      return GRID_CANT_OPEN;
  }
  if (field != 0 && !hasField(field)) return GRID_NO_FIELD;

  gridformat::Tokens tokens(text.begin(), text.end());
  gridformat::Header h;
  std::string error;
  const bool parsed = format == FORMAT_ARCINFO ? gridformat::parseArcInfoHeader(tokens, h, error)
                                               : gridformat::parseSurferHeader(tokens, h, error);
  if (!parsed) {
    readFault(name, error);
    return GRID_BAD_DATA;
  }

  if (field != 0) {
    // The file must describe this Grid; the Surfer file has no nodata of its own.
    // Header numbers compare exactly, except that NaN matches NaN: two files with
    // the same header text (a NODATA_value of nan included) always match.
    auto sameNumber = [](double a, double b) { return a == b || (a != a && b != b); };
    const bool same = h.ncols == ncols_ && h.nrows == nrows_ && sameNumber(h.xllcorner, xllcorner) &&
                      sameNumber(h.yllcorner, yllcorner) && sameNumber(h.xcellsize, xcellsize) &&
                      sameNumber(h.ycellsize, ycellsize) && sameNumber(h.cellsize, cellsize) &&
                      (format == FORMAT_SURFER || sameNumber(h.nodata, nodata));
    if (!same) {
      runscope::writef("readGrid: grid %s has a different header ...\n", name);
      return GRID_HEADER_MISMATCH;
    }
  }

  // Both counts fit an int, so their product fits 64 bits; the block size is
  // checked against the address space before anything is allocated.
  const std::size_t cells = static_cast<std::size_t>(h.ncols) * static_cast<std::size_t>(h.nrows);
  // n values take at least 2n - 1 bytes. A file too short for the values of its
  // header is refused before they are allocated, so a damaged header never makes
  // the reader reserve more than a few times the file's size: too large for memory
  // when the header asks for more than the machine has, otherwise incomplete, with
  // the message of its first fault.
  const std::size_t room = static_cast<std::size_t>(tokens.end() - tokens.position());
  if (cells > (room + 1) / 2) {
    if (!fitsInMemory(cells)) return GRID_NO_MEMORY;
    if (!parseValues(tokens, nullptr, cells, error)) {
      readFault(name, error);
      return GRID_BAD_DATA;
    }
  }
  Block block = allocateBlock(cells);
  if (!block) return GRID_NO_MEMORY;
  if (!parseValues(tokens, block.get(), cells, error)) {
    readFault(name, error);
    return GRID_BAD_DATA;
  }

  // Only a complete read changes the Grid.
  if (field == 0) {
    releaseFields();
    ncols_ = static_cast<int>(h.ncols);
    nrows_ = static_cast<int>(h.nrows);
    xllcorner = h.xllcorner;
    yllcorner = h.yllcorner;
    cellsize = h.cellsize;
    xcellsize = h.xcellsize;
    ycellsize = h.ycellsize;
    nodata = h.nodata;
    fields_[0] = std::move(block);
    nfields_ = 1;
  } else {
    fields_[field] = std::move(block);
  }
  return GRID_OK;
}

GridStatus Grid::writeGrid(const char* name, int field, int format, double zmin, double zmax) {
  return writeGrid(name, field, format, zmin, zmax, nullptr);
}

GridStatus Grid::writeGrid(const char* name, int field, int format, double zmin, double zmax,
                           textfile::PendingOutputs* group) {
  if (format != FORMAT_ARCINFO && format != FORMAT_SURFER && format != FORMAT_INDEX) return GRID_BAD_FORMAT;
  if (name == nullptr || *name == '\0') {
    runscope::writef("writeGrid: Can't create %s ...\n", name == nullptr ? "" : name);
    return GRID_CANT_CREATE;
  }
  const bool values = format != FORMAT_INDEX;
  // A device or a pipe given as the output is written to in place (a folder then
  // fails to open, as before).
  if (textfile::isOtherThanRegularFile(name)) {
    textfile::Sink out = textfile::Sink::create(name);
    if (!out.ok()) {
      runscope::writef("writeGrid: Can't create %s ...\n", name);
      return GRID_CANT_CREATE;
    }
    putGrid(out, *this, field, format, zmin, zmax, values, true);
    if (!out.finish()) {
      runscope::writef("writeGrid: Error writing %s ...\n", name);
      return GRID_CANT_CREATE;
    }
    return GRID_OK;
  }
  // A file is written whole under a temporary name beside it before it takes the
  // name, and an existing file of the name is kept as one backup, name.old. Until
  // the last step the previous file stays where it was, so a failure (or a kill)
  // never leaves a partial grid under the name.
  auto next = std::make_shared<textfile::Replacement>(name);
  if (!next->created()) {
    runscope::writef("writeGrid: Can't create %s ...\n", name);
    return GRID_CANT_CREATE;
  }
  putGrid(next->sink(), *this, field, format, zmin, zmax, values, true);
  const std::string backup = std::string(name) + ".old";
  textfile::Replacement::Outcome outcome = next->finish();
  if (outcome == textfile::Replacement::Outcome::Done && group != nullptr) {
    const std::string target = name;
    textfile::placeWithGroup(next, backup, *group, [target, backup](textfile::Replacement::Outcome o,
                                                                      const textfile::Replacement& r) {
      return o == textfile::Replacement::Outcome::BackupFailed
                 ? "writeGrid: Can't rename " + target + " to " + backup + " ..."
                 : "writeGrid: Can't rename " + r.temporaryName() + " to " + target + " ...";
    });
    return GRID_OK;
  }
  if (outcome == textfile::Replacement::Outcome::Done) outcome = next->place(backup);
  switch (outcome) {
    case textfile::Replacement::Outcome::Done: return GRID_OK;
    case textfile::Replacement::Outcome::WriteFailed:
      runscope::writef("writeGrid: Error writing %s ...\n", name);
      break;
    case textfile::Replacement::Outcome::BackupFailed:
      runscope::writef("writeGrid: Can't rename %s to %s ...\n", name, backup.c_str());
      break;
    case textfile::Replacement::Outcome::RenameFailed:
      runscope::writef("writeGrid: Can't rename %s to %s ...\n", next->temporaryName().c_str(), name);
      break;
  }
  return GRID_CANT_CREATE;
}

GridStatus Grid::list(int field, int format, double zmin, double zmax) {
  textfile::Sink out = textfile::Sink::standardOutput();
  putGrid(out, *this, field, format, zmin, zmax, true, true);
  if (!out.finish()) {
    runscope::writef("list: Error writing standard output ...\n");
    return GRID_CANT_CREATE;
  }
  return GRID_OK;
}

GridStatus Grid::listError(int field, int format, double zmin, double zmax) {
  textfile::Sink out = textfile::Sink::standardError();
  putGrid(out, *this, field, format, zmin, zmax, true, false);
  return out.finish() ? GRID_OK : GRID_CANT_CREATE;
}

GridStatus Grid::listXYZ(int field) {
  textfile::Sink out = textfile::Sink::standardOutput();
  auto putG = [&out](double v) {
    char* p = out.reserve(numtext::kMaxChars);
    out.commit(numtext::formatG(p, v, 15));
  };
  for (int i = 0; i < nrows_; ++i) {
    for (int j = 0; j < ncols_; ++j) {
      putG(static_cast<double>(j) * xcellsize + xllcorner);
      out.put(" ", 1);
      putG(static_cast<double>(i) * ycellsize + yllcorner);
      out.put(" ", 1);
      if (field >= 0) {
        putG(cell(j, i, field));
      } else {
        for (int k = 0; k < nfields_; ++k) {
          putG(cell(j, i, k));
          out.put(" ", 1);
        }
      }
      out.put("\n", 1);
    }
  }
  if (!out.finish()) {
    runscope::writef("listXYZ: Error writing standard output ...\n");
    return GRID_CANT_CREATE;
  }
  return GRID_OK;
}

namespace {
// The running extreme over the valid cells, visited columns outer and rows inner.
// Only the sign of a zero result can depend on that order, so the scan runs in
// storage order and the column order decides only between +0 and -0.
template <typename Better>
double extreme(const Grid& g, int field, double start, Better better) {
  if (g.ncols() == 0 || g.nrows() == 0) return g.nodata;
  const double* v = g.data(field);
  if (v == nullptr) return start;
  const std::size_t n = g.cellCount();
  double m = start;
  bool plusZero = false, minusZero = false;
  for (std::size_t k = 0; k < n; ++k) {
    const double x = v[k];
    if (!validValue(x, g.nodata)) continue;
    if (better(x, m)) m = x;
    if (x == 0.0) (std::signbit(x) ? minusZero : plusZero) = true;
  }
  if (m == 0.0 && plusZero && minusZero) {
    for (int c = 0; c < g.ncols(); ++c)
      for (int r = 0; r < g.nrows(); ++r) {
        const double x = v[g.index(c, r)];
        if (x == 0.0 && validValue(x, g.nodata)) return x;
      }
  }
  return m;
}
}  // namespace

double Grid::minValue(int field) const {
  return extreme(*this, field, 1e101, [](double x, double m) { return x < m; });
}

double Grid::maxValue(int field) const {
  return extreme(*this, field, -1e101, [](double x, double m) { return x > m; });
}
