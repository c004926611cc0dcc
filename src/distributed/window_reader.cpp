/*
 * Reads an ArcInfo text grid in parallel, each rank taking the rows of its own window. Numbers in
 * text vary in length, so the place of a row cannot be computed from its index. The ranks
 * therefore count the numbers in equal shares of the bytes, sum the counts to learn which number
 * each share begins with, look up where the windows begin and end, and then parse their own. The
 * header step has to come first: it finds where the values start, and it sends rasters to their
 * own reader, which the window step then follows.
 */
#include "distributed/window_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "distributed/raster_window.h"
#include "grid/value_text.h"
#include "raster/crs_units.h"
#include "raster/prj_file.h"
#include "raster/text_grid.h"

namespace distributed {

namespace {

constexpr std::size_t kBlock = std::size_t{8} << 20;  // bytes read at once
// The header is parsed from at most this much of the file's beginning.
constexpr std::size_t kHeaderBytes = std::size_t{64} << 10;

// An input file opened for reading at offsets; closed with the object.
class InputFile {
 public:
  // A failed open does not throw; ok() tells, so the caller can bring the failure to the ranks'
  // agreement.
  explicit InputFile(const std::string& name) : fd_(::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~InputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  // A regular file's size, or -1 for anything else.
  long long size() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
  }
  // Reads [offset, offset + n) completely; false on a read error or an early end.
  bool read(std::size_t offset, char* dst, std::size_t n) const {
    while (n > 0) {
      // pread may deliver fewer bytes than asked for, hence the loop; an interrupted call is
      // repeated, and 0 means the file ended early.
      const ssize_t got = ::pread(fd_, dst, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      dst += got;
      offset += static_cast<std::size_t>(got);
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

std::string cantOpen(const std::string& name) { return "readGrid: Can't open " + name + " ..."; }
std::string fault(const std::string& name, const std::string& what) {
  return "readGrid: grid " + name + ": " + what + " ...";
}

// Calls visit(offset) for the first byte of every number that begins in
// [begin, end) of the values; a number begins after white space or at `start`,
// the first byte of the values. Reads in blocks. False on a read error.
template <typename Visit>
bool forEachNumberStart(const InputFile& in, std::size_t start, std::size_t begin, std::size_t end, Visit visit) {
  std::unique_ptr<char[]> block(new char[kBlock]);
  bool afterSpace = true;
  // The byte before the share tells whether the share opens in the middle of a number. If "12 345"
  // is split into "12 3" and "45", the first share counts 12 and 345 and the second counts none,
  // so no number is counted twice or lost.
  if (begin > start) {
    char prev;
    if (!in.read(begin - 1, &prev, 1)) return false;
    afterSpace = gridformat::isSpace(prev);
  }
  for (std::size_t at = begin; at < end;) {
    const std::size_t n = std::min(kBlock, end - at);
    if (!in.read(at, block.get(), n)) return false;
    for (std::size_t k = 0; k < n; ++k) {
      const bool space = gridformat::isSpace(block[k]);
      // A visit that returns false ends the scan early, which counts as success.
      if (!space && afterSpace && !visit(at + k)) return true;
      afterSpace = space;
    }
    at += n;
  }
  return true;
}

}  // namespace

bool sameHeader(const gridformat::Header& a, const gridformat::Header& b) {
  // NaN matches NaN here, so two grids that both have a NaN nodata value can still have the same
  // header.
  auto same = [](double x, double y) { return x == y || (x != x && y != y); };
  return a.ncols == b.ncols && a.nrows == b.nrows && same(a.xllcorner, b.xllcorner) &&
         same(a.yllcorner, b.yllcorner) && same(a.xcellsize, b.xcellsize) && same(a.ycellsize, b.ycellsize) &&
         same(a.cellsize, b.cellsize) && same(a.nodata, b.nodata);
}

GridStatus readHeader(const Job& job, const std::string& name, GridFile& file, const InputChoice& choice) {
  // Every rank reads its own rows of an input, at their places in the file.
  if (raster::classifyGridFile(name) == raster::GridSource::Stream)
    return job.agree(GRID_CANT_OPEN, name + ": a stream cannot be read by the ranks (each reads its own rows): "
                                            "save it to a file first");
  if (isRasterInput(name)) return readRasterHeader(job, name, file, choice);
  file = GridFile{};
  file.name = name;
  file.choice = choice;
  GridStatus s = GRID_OK;
  std::string message;
  InputFile in(name);
  // -1 stands both for a file that did not open and for one that is not a regular file; the two
  // give the same message.
  const long long size = in.ok() ? in.size() : -1;
  if (size < 0) {
    s = GRID_CANT_OPEN;
    message = cantOpen(name);
  } else {
    file.size = static_cast<std::size_t>(size);
    const std::size_t n = std::min(file.size, kHeaderBytes);
    std::unique_ptr<char[]> text(new char[n + 1]);
    if (!in.read(0, text.get(), n)) {
      s = GRID_CANT_OPEN;
      message = cantOpen(name);
    } else {
      gridformat::Tokens tokens(text.get(), text.get() + n);
      std::string error;
      if (!gridformat::parseArcInfoHeader(tokens, file.header, error)) {
        s = GRID_BAD_DATA;
        message = fault(name, error);
      } else {
        // Parsing stops behind the header, and this offset is where the division into shares
        // begins.
        file.valuesStart = static_cast<std::size_t>(tokens.position() - text.get());
      }
    }
  }
  // A side file NAME.prj in a geographic coordinate system: refused as such a
  // raster is (cell sizes in degrees).
  if (s == GRID_OK) {
    // The text serves this check alone and is not kept in file.geo, so a text input passes no
    // coordinate system on to the output.
    std::string wkt;
    raster::RasterResult prj = raster::readPrj(name, wkt);
    if (prj.ok()) prj = raster::refuseGeographic(name, wkt, choice.allowGeographic);
    if (!prj.ok()) {
      s = prj.status;
      message = prj.message;
    }
  }
  return job.agree(s, message);
}

// `halo` must be the one `mine` was made with: the windows of all ranks are worked out again from
// it, and this rank's byte range comes from that list while its room in dst comes from `mine`.
GridStatus readWindow(const Job& job, const GridFile& file, int halo, const Stripe& mine, double* dst) {
  if (file.raster) return readRasterWindow(job, file, mine, file.header.nodata, dst);
  const gridformat::Header& h = file.header;
  const long long cells = h.ncols * h.nrows;
  InputFile in(file.name);
  GridStatus s = in.ok() ? GRID_OK : GRID_CANT_OPEN;
  if ((s = job.agree(s, s == GRID_OK ? "" : cantOpen(file.name))) != GRID_OK) return s;

  // Pass 1: numbers beginning in this rank's share of the bytes.
  const std::size_t length = file.size - file.valuesStart;
  // The first length % size ranks take one byte more. For 10 bytes and 4 ranks the shares are 3,
  // 3, 2 and 2 bytes, beginning 0, 3, 6 and 8 bytes after valuesStart.
  const std::size_t begin = file.valuesStart + length / job.size() * job.rank() +
                            std::min<std::size_t>(job.rank(), length % job.size());
  const std::size_t end = begin + length / job.size() + (static_cast<std::size_t>(job.rank()) < length % job.size() ? 1 : 0);
  long long count = 0;
  bool ok = forEachNumberStart(in, file.valuesStart, begin, end, [&](std::size_t) {
    ++count;
    return true;
  });
  if ((s = job.agree(ok ? GRID_OK : GRID_CANT_OPEN, ok ? "" : cantOpen(file.name))) != GRID_OK) return s;
  // The index in the whole grid of the first number in this share: counts of 5, 7 and 4 give 0, 5
  // and 12, with a total of 16.
  const long long before = job.exclusiveSum(count);
  const long long total = job.sum(count);
  // The total is the same on all ranks, so they leave together. Any text between white space
  // counts as a value here; whether it is a number shows in pass 3.
  if (total != cells) {
    const std::string what =
        total < cells ? "it holds " + std::to_string(total) + " of the " + std::to_string(cells) +
                            " values its header announces"
                      : "there is more text after the last of its " + std::to_string(cells) + " values";
    return job.agree(GRID_BAD_DATA, job.root() ? fault(file.name, what) : "");
  }

  // Pass 2: the byte offsets of every window's first and one-past-last number.
  std::vector<long long> wanted;  // number indexes, ascending
  for (int q = 0; q < job.size(); ++q) {
    const Stripe sq = stripeOf(static_cast<int>(h.nrows), static_cast<int>(h.ncols), q, job.size(), halo);
    wanted.push_back(static_cast<long long>(sq.windowFirst()) * h.ncols);
    wanted.push_back(static_cast<long long>(sq.windowFirst() + sq.windowRows()) * h.ncols);
  }
  std::vector<long long> order(wanted.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<long long>(k);
  // Halos make windows overlap, so the list need not be in order. Windows of rows 0-4 and 3-7 with
  // 10 columns want the numbers 0, 50, 30, 80, and order becomes 0, 2, 1, 3. The scan below can
  // then go through the wanted numbers in one sweep.
  std::sort(order.begin(), order.end(), [&](long long a, long long b) { return wanted[a] < wanted[b]; });
  // -1 means not found by this rank. The maximum over the ranks later replaces it with the offset
  // from the rank whose share holds the number.
  std::vector<long long> offset(wanted.size(), -1);
  // No number begins at index `cells`, the end of a window that reaches the last row, so the
  // file's end takes its place.
  for (std::size_t k = 0; k < wanted.size(); ++k)
    if (wanted[k] == cells) offset[k] = static_cast<long long>(file.size);
  // Passes over the numbers that begin in the shares of lower ranks.
  std::size_t next = 0;
  while (next < order.size() && wanted[order[next]] < before) ++next;
  long long index = before;
  // One number can be wanted more than once, as the end of one window and the start of another,
  // hence the inner loop. The scan stops once the next wanted number lies beyond this share.
  ok = forEachNumberStart(in, file.valuesStart, begin, end, [&](std::size_t at) {
    while (next < order.size() && wanted[order[next]] == index) offset[order[next++]] = static_cast<long long>(at);
    ++index;
    return next < order.size() && wanted[order[next]] < before + count;
  });
  if ((s = job.agree(ok ? GRID_OK : GRID_CANT_OPEN, ok ? "" : cantOpen(file.name))) != GRID_OK) return s;
  job.maxInPlace(offset);

  // Pass 3: this rank's window, block by block, each block cut after white space.
  const std::size_t from = static_cast<std::size_t>(offset[2 * job.rank()]);
  // The range ends where the first number after the window begins, or at the file's end.
  const std::size_t to = static_cast<std::size_t>(offset[2 * job.rank() + 1]);
  std::string message;
  // Growing the block can throw; caught below, the failure becomes a status and this rank still
  // reaches the agreement the others wait in.
  try {
    std::vector<char> block;
    std::size_t at = from;
    std::size_t done = 0;
    const std::size_t values = mine.windowCells();
    while (s == GRID_OK && at < to) {
      std::size_t n = std::min(kBlock, to - at);
      block.resize(n);
      if (!in.read(at, block.data(), n)) {
        s = GRID_CANT_OPEN;
        message = cantOpen(file.name);
        break;
      }
      // Cut after the last white space unless this block ends the window; a number
      // longer than a block makes the block grow.
      while (at + n < to) {
        // With "1.5 2.2" in the block and "5" as the next byte, the cut falls after "1.5 ", n
        // becomes 4, and the next block starts at the 2 and reads 2.25 whole.
        std::size_t cut = n;
        while (cut > 0 && !gridformat::isSpace(block[cut - 1])) --cut;
        if (cut > 0) {
          n = cut;
          break;
        }
        // Reached when the block holds no white space at all: it is extended and searched again.
        const std::size_t more = std::min(kBlock, to - at - block.size());
        const std::size_t had = block.size();
        block.resize(had + more);
        if (!in.read(at + had, block.data() + had, more)) {
          s = GRID_CANT_OPEN;
          message = cantOpen(file.name);
          break;
        }
        n = block.size();
      }
      // The break after a failed read leaves just the inner loop; this one leaves the outer.
      if (s != GRID_OK) break;
      std::size_t numbers = 0;
      // A block starts at a number or right after a cut, never inside a number.
      bool afterSpace = true;
      for (std::size_t k = 0; k < n; ++k) {
        const bool space = gridformat::isSpace(block[k]);
        if (!space && afterSpace) ++numbers;
        afterSpace = space;
      }
      // Limits parsing to the room left in dst, whatever the block holds.
      numbers = std::min(numbers, values - done);
      const valuetext::Fault f = valuetext::parse(block.data(), block.data() + n, dst + done, numbers);
      if (f.kind != valuetext::Fault::Kind::None) {
        s = GRID_BAD_DATA;
        // Counted from 1 over the whole grid: window row 3 of 10 columns, 4 values done and a
        // fault at index 2 make it value 37.
        const long long number = static_cast<long long>(mine.windowFirst()) * h.ncols + static_cast<long long>(done) +
                                 static_cast<long long>(f.index) + 1;
        message = fault(file.name, f.kind == valuetext::Fault::Kind::NotANumber
                                       ? "value " + std::to_string(number) + " '" +
                                             gridformat::printable(f.first, f.last) + "' is not a number"
                                       : "its values cannot be read");
        break;
      }
      done += numbers;
      at += n;
    }
  } catch (const std::bad_alloc&) {
    s = GRID_NO_MEMORY;
    message = "Insufficient memory!";
  }
  // Waits for success, since after a failure dst may be filled only in part.
  if (s == GRID_OK && file.choice.nodata) replaceDeclared(*file.choice.nodata, h.nodata, dst, mine.windowCells());
  return job.agree(s, message);
}

}  // namespace distributed
