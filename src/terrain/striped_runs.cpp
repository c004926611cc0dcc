#include "terrain/striped_runs.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "grid/run_scope.h"
#include "terrain/border_area.h"
#include "terrain/border_fill.h"
#include "terrain/row_stripes.h"
#include "terrain/stripe_fill.h"

namespace stripes {

namespace {

// The progress of a stripe's share of a phase that runs from `from` to `to` of the step.
runscope::Part stripePart(double from, double to, int p, int count) {
  const double width = (to - from) / static_cast<double>(count);
  return runscope::Part(from + width * p, from + width * (p + 1));
}

// Reads the window of stripe s from the field `file` into `window`.
GridStatus readWindow(const textfile::ScratchFile& file, const Stripe& s, std::vector<double>& window,
                      std::string& message) {
  window.resize(s.windowCells());
  const GridStatus status = file.readRows(s.ncols, s.windowFirst(), s.windowRows(), window.data());
  if (status != GRID_OK) message = file.message();
  return status;
}

// Writes the own rows of stripe s from `window` to the field `file`.
GridStatus writeOwnRows(textfile::ScratchFile& file, const Stripe& s, const std::vector<double>& window,
                        std::string& message) {
  const GridStatus status =
      file.writeRows(s.ncols, s.first, s.owned(), window.data() + static_cast<std::size_t>(s.above) * s.ncols);
  if (status != GRID_OK) message = file.message();
  return status;
}

// Sets cells of the field `file` (global indexes, increasing) to `values`, a
// stripe's rows at a time.
GridStatus patchCells(textfile::ScratchFile& file, const Striping& w, const std::vector<std::int64_t>& index,
                      const std::vector<double>& values, std::string& message) {
  std::vector<double> rows;
  std::size_t i = 0;
  for (int p = 0; p < w.count && i < index.size(); ++p) {
    const Stripe s = stripeOf(w.nrows, w.ncols, p, w.count, 0);
    const std::int64_t first = static_cast<std::int64_t>(s.first) * w.ncols;
    const std::int64_t last = static_cast<std::int64_t>(s.last) * w.ncols;
    if (index[i] >= last) continue;
    rows.resize(static_cast<std::size_t>(last - first));
    GridStatus status = file.readRows(w.ncols, s.first, s.owned(), rows.data());
    for (; status == GRID_OK && i < index.size() && index[i] < last; ++i)
      rows[static_cast<std::size_t>(index[i] - first)] = values[i];
    if (status == GRID_OK) status = file.writeRows(w.ncols, s.first, s.owned(), rows.data());
    if (status != GRID_OK) {
      message = file.message();
      return status;
    }
  }
  return GRID_OK;
}

GridStatus noMemory(Striping& w, const char* what) {
  w.message = std::string("Insufficient memory! (") + what + ")";
  return GRID_NO_MEMORY;
}

// Stripes p and p + 1 as one, with two rows of each neighbour.
Stripe pairOf(const Striping& w, int p) {
  Stripe s = stripeOf(w.nrows, w.ncols, p, w.count, 2);
  const Stripe next = stripeOf(w.nrows, w.ncols, p + 1, w.count, 2);
  s.last = next.last;
  s.below = next.below;
  return s;
}

// The fill's last phase when its cells across borders would not fit the memory:
// they start at +inf and are lowered by sweeps over the stripes, down and up in
// turn, each stripe relaxed with its halo rows held at its neighbours' values
// (terrain/stripe_fill.h), from every settled cell the first time and from the
// halo cells that changed since its last turn after that, until a sweep lowers
// nothing. Values only fall and never below the surface, whatever the order, so
// this ends at the surface the gathering phase gives; a depression across k
// borders takes about k sweeps instead of memory.
GridStatus sweepPending(const textfile::ScratchFile& z, textfile::ScratchFile& f,
                        const textfile::ScratchFile& origins, const std::vector<std::uint64_t>& originAt,
                        const std::vector<std::vector<std::uint8_t>>& flags, Striping& w, double increment) {
  const int k = w.count;
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> zw, fw;
  std::vector<std::int32_t> origin;
  for (int p = 0; p < k; ++p) {
    const Stripe s = stripeOf(w.nrows, w.ncols, p, k, 1);
    GridStatus status = readWindow(z, s, zw, w.message);
    if (status == GRID_OK) status = readWindow(f, s, fw, w.message);
    if (status != GRID_OK) return status;
    StripeFlood flood(s, zw.data(), fw.data(), w.nodata, increment);
    origin.resize(flood.blockCells());
    if ((status = origins.read(originAt[static_cast<std::size_t>(p)], origin.data(),
                               origin.size() * sizeof(std::int32_t))) != GRID_OK) {
      w.message = origins.message();
      return status;
    }
    flood.resume(std::move(origin));
    origin = {};
    const std::int64_t first = static_cast<std::int64_t>(s.windowFirst()) * w.ncols;
    for (const PendingCell& cell : flood.pending(flags[static_cast<std::size_t>(p)]))
      fw[static_cast<std::size_t>(cell.index - first)] = inf;
    if ((status = writeOwnRows(f, s, fw, w.message)) != GRID_OK) return status;
  }
  // The halo rows each stripe saw at its last turn.
  std::vector<std::vector<double>> seen(static_cast<std::size_t>(k));
  for (int sweep = 0;; ++sweep) {
    long long lowered = 0;
    for (int i = 0; i < k; ++i) {
      const int p = sweep % 2 == 0 ? i : k - 1 - i;
      const Stripe s = stripeOf(w.nrows, w.ncols, p, k, 1);
      GridStatus status = readWindow(z, s, zw, w.message);
      if (status == GRID_OK) status = readWindow(f, s, fw, w.message);
      if (status != GRID_OK) return status;
      StripeFill fill(zw.data(), fw.data(), w.ncols, s.windowRows(), s.above, s.above + s.owned(), s.windowFirst(),
                      w.nrows, w.nodata, increment);
      fill.resume();
      std::vector<double>& was = seen[static_cast<std::size_t>(p)];
      std::vector<int> haloRows;
      if (s.above > 0) haloRows.push_back(0);
      if (s.below > 0) haloRows.push_back(s.windowRows() - 1);
      if (sweep == 0) fill.seedAll();
      std::size_t at = 0;
      for (const int row : haloRows)
        for (int c = 0; c < w.ncols; ++c, ++at) {
          const double v = fw[static_cast<std::size_t>(row) * w.ncols + c];
          if (sweep > 0 && v != was[at] && !(v != v && was[at] != was[at])) fill.haloChanged(c, row);
        }
      was.clear();
      for (const int row : haloRows)
        was.insert(was.end(), fw.begin() + static_cast<std::ptrdiff_t>(row) * w.ncols,
                   fw.begin() + static_cast<std::ptrdiff_t>(row + 1) * w.ncols);
      const std::size_t n = fill.relax();
      lowered += static_cast<long long>(n);
      if (n > 0 && (status = writeOwnRows(f, s, fw, w.message)) != GRID_OK) return status;
      runscope::checkpoint(-1.0);
    }
    ++w.sweeps;
    if (sweep > 0 && lowered == 0) return GRID_OK;
  }
}

}  // namespace

std::uint64_t fillStripeBytes(int ncols, int rows) {
  // Elevations and filled values (8 + 8), origins (4), the flood's state byte and
  // queues (16 + 4 + 4 at their largest), the last phase's marks (1).
  return static_cast<std::uint64_t>(rows + 2) * static_cast<std::uint64_t>(ncols) * 48u;
}

std::uint64_t areaStripeBytes(int ncols, int rows) {
  // Elevations and sums (8 + 8), flow weights (32), marks (1), the walks' path
  // and stack (1 + 4); the sweeps take two stripes at a time.
  return static_cast<std::uint64_t>(2 * rows + 4) * static_cast<std::uint64_t>(ncols) * 56u;
}

std::uint64_t fillBorderBytes(int nrows, int ncols, int count) {
  if (count <= 1) return 0;
  // Two border rows a stripe: their records (8), their copy on the gathering side
  // (8), its state and flags (1 + 1) and chains (8); a row index per grid row.
  return static_cast<std::uint64_t>(count) * 2u * static_cast<std::uint64_t>(ncols) * 26u +
         static_cast<std::uint64_t>(nrows) * 8u + static_cast<std::uint64_t>(count) * 128u;
}

GridStatus fillByStripes(const textfile::ScratchFile& z, textfile::ScratchFile& f, Striping& w, double increment) {
  const int k = w.count;
  w.crossCells = 0;
  w.sweeps = 0;
  textfile::ScratchFile origins;
  if (k > 1 && origins.create(w.folder, "fill-origins") != GRID_OK) {
    w.message = origins.message();
    return GRID_CANT_CREATE;
  }
  std::vector<double> zw, fw;
  std::vector<std::uint64_t> originAt(static_cast<std::size_t>(k) + 1, 0);
  std::vector<std::vector<BorderRecord>> records(static_cast<std::size_t>(k));
  // Phase 1: each stripe's own flood, its halo rows as provisional outlets.
  const double firstShare = k > 1 ? 0.5 : 1.0;
  for (int p = 0; p < k; ++p) {
    const runscope::Part part = stripePart(0.0, firstShare, p, k);
    const Stripe s = stripeOf(w.nrows, w.ncols, p, k, 1);
    GridStatus status = readWindow(z, s, zw, w.message);
    if (status != GRID_OK) return status;
    fw.resize(zw.size());
    StripeFlood flood(s, zw.data(), fw.data(), w.nodata, increment);
    if ((status = flood.flood()) != GRID_OK) return status == GRID_NO_MEMORY ? noMemory(w, "the fill's scratch") : status;
    if ((status = writeOwnRows(f, s, fw, w.message)) != GRID_OK) return status;
    if (k > 1) {
      records[static_cast<std::size_t>(p)] = flood.borderRecords();
      const std::size_t bytes = flood.origins().size() * sizeof(std::int32_t);
      if ((status = origins.write(originAt[static_cast<std::size_t>(p)], flood.origins().data(), bytes)) != GRID_OK) {
        w.message = origins.message();
        return status;
      }
      originAt[static_cast<std::size_t>(p) + 1] = originAt[static_cast<std::size_t>(p)] + bytes;
    }
    runscope::checkpoint(1.0);
  }
  if (k == 1) return GRID_OK;

  // Phase 2: which halo cells were true outlets, from every stripe's border rows.
  const std::vector<std::vector<std::uint8_t>> flags = haloFlagsOf(w.nrows, w.ncols, k, records);
  records = {};

  // Phase 3: the cells whose chain began at a halo cell that was no true outlet,
  // each stripe's halo rows holding its neighbours' phase-1 values (the field
  // holds every stripe's own rows).
  std::vector<PendingCell> all;
  long long counted = 0;
  std::vector<std::int32_t> origin;
  for (int p = 0; p < k; ++p) {
    const runscope::Part part = stripePart(firstShare, 0.9, p, k);
    const Stripe s = stripeOf(w.nrows, w.ncols, p, k, 1);
    GridStatus status = readWindow(z, s, zw, w.message);
    if (status == GRID_OK) status = readWindow(f, s, fw, w.message);
    if (status != GRID_OK) return status;
    StripeFlood flood(s, zw.data(), fw.data(), w.nodata, increment);
    try {
      origin.resize(flood.blockCells());
    } catch (const std::bad_alloc&) {
      return noMemory(w, "the fill's origins");
    }
    if ((status = origins.read(originAt[static_cast<std::size_t>(p)], origin.data(),
                               origin.size() * sizeof(std::int32_t))) != GRID_OK) {
      w.message = origins.message();
      return status;
    }
    flood.resume(std::move(origin));
    const std::vector<PendingCell> cells = flood.pending(flags[static_cast<std::size_t>(p)]);
    origin = {};
    counted += static_cast<long long>(cells.size());
    // Past the limit the cells are only counted, to say how many bytes they need.
    if (static_cast<std::uint64_t>(counted) * kPendingCellBytes <= w.crossLimit)
      all.insert(all.end(), cells.begin(), cells.end());
    runscope::checkpoint(1.0);
  }
  w.crossCells = counted;
  if (static_cast<std::uint64_t>(counted) * kPendingCellBytes > w.crossLimit) {
    all = {};
    const runscope::Part last(0.9, 1.0);
    return sweepPending(z, f, origins, originAt, flags, w, increment);
  }
  const runscope::Part last(0.9, 1.0);
  const std::vector<double> values = floodPending(all, w.ncols, increment);
  std::vector<std::int64_t> index(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) index[i] = all[i].index;
  all = {};
  return patchCells(f, w, index, values, w.message);
}

GridStatus areaByStripes(const textfile::ScratchFile& z, textfile::ScratchFile& area, Striping& w, double cellsize,
                         bool noDivide, long long& unfinished) {
  const int k = w.count;
  unfinished = 0;
  w.crossCells = 0;
  w.sweeps = 0;
  // The sums between the phases, and the marks of every stripe's window.
  textfile::ScratchFile sums, marks;
  if (sums.create(w.folder, "area-sums") != GRID_OK) {
    w.message = sums.message();
    return GRID_CANT_CREATE;
  }
  if (marks.create(w.folder, "area-marks") != GRID_OK) {
    w.message = marks.message();
    return GRID_CANT_CREATE;
  }
  std::vector<double> zw, aw;
  std::vector<std::uint64_t> marksAt(static_cast<std::size_t>(k) + 1, 0);
  std::vector<std::uint8_t> mark;
  // Resumes stripe p's phase-1 state: its window of z and of the sums (into the
  // buffers, already of its window's size, that `a` was made on), its marks.
  auto resume = [&](const Stripe& s, int p, StripeArea& a) -> GridStatus {
    GridStatus status = readWindow(z, s, zw, w.message);
    if (status == GRID_OK) status = readWindow(sums, s, aw, w.message);
    if (status != GRID_OK) return status;
    try {
      mark.resize(s.windowCells());
    } catch (const std::bad_alloc&) {
      return noMemory(w, "the area's marks");
    }
    if ((status = marks.read(marksAt[static_cast<std::size_t>(p)], mark.data(), mark.size())) != GRID_OK) {
      w.message = marks.message();
      return status;
    }
    if ((status = a.resume(std::move(mark))) != GRID_OK) return noMemory(w, "the area's flow weights");
    mark = {};
    return GRID_OK;
  };
  const double firstShare = k > 1 ? 0.4 : 0.7, secondShare = 0.7;

  // Phase 1: every cell whose upslope lies in its stripe.
  for (int p = 0; p < k; ++p) {
    const runscope::Part part = stripePart(0.0, firstShare, p, k);
    const Stripe s = stripeOf(w.nrows, w.ncols, p, k, 2);
    GridStatus status = readWindow(z, s, zw, w.message);
    if (status != GRID_OK) return status;
    aw.resize(zw.size());
    StripeArea a(s, zw.data(), aw.data(), w.nodata, cellsize);
    if ((status = a.local()) != GRID_OK) return noMemory(w, "the area's flow weights");
    if ((status = writeOwnRows(sums, s, aw, w.message)) != GRID_OK) return status;
    if ((status = marks.write(marksAt[static_cast<std::size_t>(p)], a.marks().data(), a.marks().size())) != GRID_OK) {
      w.message = marks.message();
      return status;
    }
    marksAt[static_cast<std::size_t>(p) + 1] = marksAt[static_cast<std::size_t>(p)] + a.marks().size();
    runscope::checkpoint(1.0);
  }

  // Phase 2: the cells whose flow leaves a stripe and comes back, summed together
  // in an order that follows the flow.
  if (k > 1) {
    std::vector<TransitTerm> all;
    long long counted = 0;
    for (int p = 0; p < k; ++p) {
      const runscope::Part part = stripePart(firstShare, secondShare, p, k);
      const Stripe s = stripeOf(w.nrows, w.ncols, p, k, 2);
      zw.resize(s.windowCells());
      aw.resize(s.windowCells());
      StripeArea a(s, zw.data(), aw.data(), w.nodata, cellsize);
      const GridStatus status = resume(s, p, a);
      if (status != GRID_OK) return status;
      // Counted first: past the limit their terms are never made.
      counted += a.markTransit();
      if (static_cast<std::uint64_t>(counted) * kTransitCellBytes <= w.crossLimit) {
        const std::vector<TransitTerm> terms = a.transitTerms();
        all.insert(all.end(), terms.begin(), terms.end());
      }
      runscope::checkpoint(1.0);
    }
    w.crossCells = counted;
    if (static_cast<std::uint64_t>(counted) * kTransitCellBytes <= w.crossLimit) {
      const std::vector<double> values = sumTransit(all);
      std::vector<std::int64_t> index;
      index.reserve(values.size());
      for (const TransitTerm& t : all)
        if (t.weight == 0.0) index.push_back(t.index);
      all = {};
      const GridStatus status = patchCells(sums, w, index, values, w.message);
      if (status != GRID_OK) return status;
    } else {
      // No room to sum them together: sweeps over the pairs of neighbouring
      // stripes, down and up in turn, each pair summing what the sums beside it
      // let it, until a sweep sums nothing. A flow path that crosses one border
      // back and forth stays inside the pair around it; one that crosses k
      // borders on its way takes about k sweeps.
      all = {};
      for (int sweep = 0;; ++sweep) {
        long long summed = 0;
        for (int i = 0; i + 1 < k; ++i) {
          const int p = sweep % 2 == 0 ? i : k - 2 - i;
          const Stripe s = pairOf(w, p);
          zw.resize(s.windowCells());
          aw.resize(s.windowCells());
          StripeArea a(s, zw.data(), aw.data(), w.nodata, cellsize);
          GridStatus status = readWindow(z, s, zw, w.message);
          if (status == GRID_OK) status = readWindow(sums, s, aw, w.message);
          if (status != GRID_OK) return status;
          if (a.resume({}) != GRID_OK) return noMemory(w, "the area's flow weights");
          const long long n = a.sumKnown();
          summed += n;
          if (n > 0 && (status = writeOwnRows(sums, s, aw, w.message)) != GRID_OK) return status;
          runscope::checkpoint(-1.0);
        }
        ++w.sweeps;
        if (summed == 0) break;
      }
    }
  }

  // Phase 3: the rest, every input now known; the own rows as the output holds them.
  for (int p = 0; p < k; ++p) {
    const runscope::Part part = stripePart(secondShare, 1.0, p, k);
    const Stripe s = stripeOf(w.nrows, w.ncols, p, k, 2);
    zw.resize(s.windowCells());
    aw.resize(s.windowCells());
    StripeArea a(s, zw.data(), aw.data(), w.nodata, cellsize);
    GridStatus status = resume(s, p, a);
    if (status != GRID_OK) return status;
    unfinished += a.finish(noDivide);
    if ((status = writeOwnRows(area, s, aw, w.message)) != GRID_OK) return status;
    runscope::checkpoint(1.0);
  }
  return GRID_OK;
}

}  // namespace stripes
