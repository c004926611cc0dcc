#include "distributed/stripe_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "grid/grid.h"
#include "grid/number_text.h"
#include "grid/temporary_names.h"
#include "grid/text_file.h"

namespace distributed {

namespace {

constexpr std::size_t kBand = std::size_t{4} << 20;  // bytes of text formatted at once
constexpr std::size_t kCellChars = numtext::kMaxChars + 1;

// How the rows are written: ArcInfo north row first, values as they are; Surfer
// south row first, nodata (and NaN) cells as the blanking value.
struct Layout {
  bool surfer = false;
  double nodata = 0.0;
  double shown(double v) const { return surfer && matchesValue(v, nodata) ? SURFER_BLANK : v; }
};

// One row as writeGrid writes it: "%.8g" and a tab per value, then a line end.
// Returns the end; out has room for ncols * kCellChars + 1 bytes.
char* formatRow(char* out, const double* v, int ncols, const Layout& layout) {
  for (int c = 0; c < ncols; ++c) {
    out = numtext::formatG(out, layout.shown(v[c]), 8);
    *out++ = '\t';
  }
  *out++ = '\n';
  return out;
}

// Formats the rows in the file's order in bands of about kBand bytes and hands
// each band to put.
template <typename Put>
bool forEachBand(const Stripe& s, const double* rows, const Layout& layout, Put put) {
  const std::size_t rowRoom = static_cast<std::size_t>(s.ncols) * kCellChars + 1;
  std::vector<char> band(std::max(kBand, rowRoom) + rowRoom);
  char* p = band.data();
  for (int k = 0; k < s.owned(); ++k) {
    const int r = layout.surfer ? s.owned() - 1 - k : k;
    p = formatRow(p, rows + static_cast<std::size_t>(r) * s.ncols, s.ncols, layout);
    if (static_cast<std::size_t>(p - band.data()) >= kBand || k + 1 == s.owned()) {
      if (!put(band.data(), static_cast<std::size_t>(p - band.data()))) return false;
      p = band.data();
    }
  }
  return true;
}

// The z range of a Surfer header, as the whole-grid writer finds it: the smallest
// and largest cell that is not blank (1e101 and -1e101 when there is none), and for
// a range ending at zero with zeros of both signs, the sign of the first zero by
// columns, south row first.
void surferRange(const Stripe& s, const double* rows, const Layout& layout, double& zmin, double& zmax) {
  double lo = 1e101, hi = -1e101;
  bool zeros[2] = {false, false};                        // +0, -0
  long long first = std::numeric_limits<long long>::max();  // (column, row from the south) * 2 + sign
  for (int r = 0; r < s.owned(); ++r) {
    for (int c = 0; c < s.ncols; ++c) {
      const double x = layout.shown(rows[static_cast<std::size_t>(r) * s.ncols + c]);
      if (!validValue(x, SURFER_BLANK)) continue;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
      if (x != 0.0) continue;
      zeros[std::signbit(x) ? 1 : 0] = true;
      const long long fromSouth = s.nrows - 1 - (s.first + r);
      first = std::min(first, (static_cast<long long>(c) * s.nrows + fromSouth) * 2 + (std::signbit(x) ? 1 : 0));
    }
  }
  MPI_Allreduce(MPI_IN_PLACE, &lo, 1, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
  MPI_Allreduce(MPI_IN_PLACE, &hi, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
  int both[2] = {zeros[0] ? 1 : 0, zeros[1] ? 1 : 0};
  MPI_Allreduce(MPI_IN_PLACE, both, 2, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_LONG_LONG, MPI_MIN, MPI_COMM_WORLD);
  const double firstZero = first % 2 != 0 ? -0.0 : 0.0;
  zmin = lo == 0.0 && both[0] != 0 && both[1] != 0 ? firstZero : lo;
  zmax = hi == 0.0 && both[0] != 0 && both[1] != 0 ? firstZero : hi;
  if (s.nrows == 0 || s.ncols == 0) zmin = zmax = SURFER_BLANK;
}

bool writeAll(int fd, const char* text, std::size_t n, std::size_t offset) {
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, text, n, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text += put;
    n -= static_cast<std::size_t>(put);
    offset += static_cast<std::size_t>(put);
  }
  return true;
}

Grid headerGrid(const gridformat::Header& h) {
  Grid g(static_cast<int>(h.ncols), static_cast<int>(h.nrows), h.xllcorner, h.yllcorner, h.cellsize, h.nodata, 0);
  g.xcellsize = h.xcellsize;
  g.ycellsize = h.ycellsize;
  return g;
}

void putHeader(textfile::Sink& out, const gridformat::Header& h, const Layout& layout, double zmin, double zmax) {
  if (layout.surfer) gridformat::putSurferHeaderRange(out, headerGrid(h), zmin, zmax);
  else gridformat::putArcInfoHeader(out, headerGrid(h));
}

std::string cantCreate(const std::string& name) { return "writeGrid: Can't create " + name + " ..."; }
std::string writeError(const std::string& name) { return "writeGrid: Error writing " + name + " ..."; }

// Rank 0 writes the header, then every rank's rows in the file's order (its own
// and those each other rank sends in bands): to standard output (name empty), or
// in place into a device or a pipe, which cannot be written at offsets or renamed over.
GridStatus inOrder(const Job& job, const std::string& name, const gridformat::Header& header, const Stripe& s,
                   const double* rows, const Layout& layout, double zmin, double zmax) {
  GridStatus st = GRID_OK;
  if (job.root()) {
    textfile::Sink out = name.empty() ? textfile::Sink::standardOutput() : textfile::Sink::create(name.c_str());
    putHeader(out, header, layout, zmin, zmax);
    std::vector<char> text;
    const auto receive = [&](int q) {
      for (;;) {
        MPI_Status probe;
        MPI_Probe(q, 3, MPI_COMM_WORLD, &probe);
        int n = 0;
        MPI_Get_count(&probe, MPI_CHAR, &n);
        text.resize(static_cast<std::size_t>(n));
        MPI_Recv(text.data(), n, MPI_CHAR, q, 3, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        if (n == 0) break;
        out.put(text.data(), text.size());
      }
    };
    const auto own = [&] {
      forEachBand(s, rows, layout, [&](const char* text, std::size_t n) {
        out.put(text, n);
        return true;
      });
    };
    // Surfer grids run south row first: the last rank's rows come first.
    if (layout.surfer) {
      for (int q = job.size() - 1; q >= 1; --q) receive(q);
      own();
    } else {
      own();
      for (int q = 1; q < job.size(); ++q) receive(q);
    }
    if (!out.finish()) st = GRID_CANT_CREATE;
  } else {
    forEachBand(s, rows, layout, [&](const char* text, std::size_t n) {
      MPI_Send(text, static_cast<int>(n), MPI_CHAR, 0, 3, MPI_COMM_WORLD);
      return true;
    });
    MPI_Send(nullptr, 0, MPI_CHAR, 0, 3, MPI_COMM_WORLD);
  }
  if (name.empty()) return job.agree(st, st == GRID_OK ? "" : "list: Error writing standard output ...");
  return job.agree(st, writeError(name));
}

}  // namespace

GridStatus writeStripes(const Job& job, const std::string& name, const gridformat::Header& header,
                        const Stripe& s, const double* rows, int format) {
  try {
    if (name.empty()) return inOrder(job, name, header, s, rows, Layout{}, 0.0, 0.0);
    const Layout layout{format == FORMAT_SURFER, header.nodata};
    double zmin = 0.0, zmax = 0.0;
    if (layout.surfer) surferRange(s, rows, layout, zmin, zmax);
    // Rank 0 looks, and every rank takes the way it found.
    long long special = job.root() && textfile::isOtherThanRegularFile(name.c_str()) ? 1 : 0;
    job.broadcast(special);
    if (special != 0) return inOrder(job, name, header, s, rows, layout, zmin, zmax);

    // Named after the job, so that a stopped job's ranks find and remove it.
    const std::string partial = name + textfile::stripeMarker(job.id()) + "partial";
    GridStatus st = GRID_OK;
    long long headerBytes = 0;
    if (job.root()) {
      textfile::Sink out = textfile::Sink::create(partial.c_str());
      if (!out.ok()) {
        st = GRID_CANT_CREATE;
      } else {
        putHeader(out, header, layout, zmin, zmax);
        struct stat info;
        if (!out.finish() || ::stat(partial.c_str(), &info) != 0) st = GRID_CANT_CREATE;
        else headerBytes = static_cast<long long>(info.st_size);
      }
    }
    if ((st = job.agree(st, cantCreate(name))) != GRID_OK) return st;
    job.broadcast(headerBytes);

    long long mine = 0;
    forEachBand(s, rows, layout, [&](const char*, std::size_t n) {
      mine += static_cast<long long>(n);
      return true;
    });
    // The ranks' text in the file's order of rows: by rank, or for Surfer (south
    // row first) last rank first.
    const long long before = job.exclusiveSum(mine), total = job.sum(mine);
    std::size_t offset = static_cast<std::size_t>(headerBytes + (layout.surfer ? total - before - mine : before));
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      st = GRID_CANT_CREATE;
    } else {
      const bool ok = forEachBand(s, rows, layout, [&](const char* text, std::size_t n) {
        if (!writeAll(fd, text, n, offset)) return false;
        offset += n;
        return true;
      });
      if (::close(fd) != 0 || !ok) st = GRID_CANT_CREATE;
    }
    st = job.agree(st, writeError(name));
    if (job.root()) {
      if (st != GRID_OK) {
        std::remove(partial.c_str());
      } else {
        // Put in place with the job's other outputs, at its end.
        job.outputs().add(
            [name, partial](std::string& error) {
              if (textfile::isOtherThanRegularFile(name.c_str()) ||
                  (textfile::isRegularFile(name.c_str()) && std::rename(name.c_str(), (name + ".old").c_str()) != 0) ||
                  std::rename(partial.c_str(), name.c_str()) != 0) {
                std::remove(partial.c_str());
                error = "writeGrid: Can't rename " + partial + " to " + name + " ...";
                return false;
              }
              return true;
            },
            [partial] { std::remove(partial.c_str()); });
      }
    }
    return st;
  } catch (const std::bad_alloc&) {
    // A band buffer: the other ranks may be waiting in a collective already.
    std::fputs("Insufficient memory!\n", stderr);
    MPI_Abort(MPI_COMM_WORLD, -GRID_NO_MEMORY);
    return GRID_NO_MEMORY;
  }
}

}  // namespace distributed
