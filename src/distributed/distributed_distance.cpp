#include "distributed/distributed_distance.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "grid/direction.h"
#include "grid/grid.h"

namespace distributed {

namespace {

// A stored flow code as a Direction, -1 for anything else (as the whole-grid
// computation reads it: truncated toward zero).
int8_t codeOf(double v) { return (v > -1.0 && v < 8.0) ? static_cast<int8_t>(static_cast<int>(v)) : int8_t{-1}; }

class StripeDistances {
 public:
  StripeDistances(const Job& job, const Stripe& s, const double* direction, double* distance, double nodata,
                  double cellsize)
      : job_(job),
        s_(s),
        distance_(distance),
        ncols_(s.ncols),
        rows_(s.windowRows()),
        ownFirst_(s.above),
        ownLast_(s.above + s.owned()),
        code_(s.windowCells()),
        known_(s.windowCells(), 0),
        straight_(cellsize),
        diagonal_(cellsize * dir::kSqrt2) {
    for (std::size_t k = 0; k < code_.size(); ++k) {
      code_[k] = codeOf(direction[k]);
      distance_[k] = nodata;
    }
  }

  // Own outlets that some cell drains into: 0.0, and sources.
  void startAtOutlets() {
    forOwn([&](int c, int r, int32_t k) {
      if (code_[k] >= 0) return;
      bool reached = false;
      forUpstream(c, r, [&](int32_t) { reached = true; });
      if (reached) known(k, 0.0);
    });
  }

  // Rounds of upstream sums and border exchanges until nothing new arrives.
  void sumRounds(DistanceRounds& result) {
    std::vector<uint8_t> before(2 * static_cast<std::size_t>(ncols_));
    for (;;) {
      drain();
      ++result.rounds;
      keepHalo(known_.data(), before.data());
      exchangeHalo(job_, s_, distance_);
      exchangeHalo(job_, s_, known_.data());
      long long arrived = 0;
      forHalo([&](int32_t k, std::size_t b) {
        if (known_[k] != 0 && before[b] == 0) {
          ++arrived;
          ready_.push_back(k);
        }
      });
      if (job_.sum(arrived) == 0) break;
    }
  }

  long long unknownOwn() const {
    long long n = 0;
    forOwn([&](int, int, int32_t k) { n += code_[k] >= 0 && known_[k] == 0 ? 1 : 0; });
    return n;
  }

  // Finds the cell where the whole-grid scan closes each cycle and makes it an
  // outlet (0.0, a source). Every cell still unknown drains into a cycle.
  void closeCycles(DistanceRounds& result) {
    const double none = std::numeric_limits<double>::infinity();
    std::vector<double> label(code_.size(), none);
    const double firstIndex = static_cast<double>(s_.windowFirst()) * ncols_;
    forOwn([&](int, int, int32_t k) {
      if (code_[k] >= 0 && known_[k] == 0) label[k] = firstIndex + k;
    });
    // The smallest index upstream, passed down the flow codes; own cells in index
    // order, so that most cells take their final label at once.
    auto passDown = [&](int32_t k) {
      long long lowered = 0;
      for (;;) {
        const int32_t n = target(k);
        if (n < 0 || !ownIndex(n) || !(label[n] > label[k])) return lowered;
        label[n] = label[k];
        ++lowered;
        k = n;
      }
    };
    forOwn([&](int, int, int32_t k) {
      if (label[k] != none) passDown(k);
    });
    for (;;) {
      ++result.rounds;
      exchangeHalo(job_, s_, label.data());
      long long lowered = 0;
      forHalo([&](int32_t k, std::size_t) {
        if (label[k] != none) lowered += passDown(k);
      });
      if (job_.sum(lowered) == 0) break;
    }
    long long closed = 0;
    forOwn([&](int c, int r, int32_t k) {
      if (label[k] == none) return;
      int same = 0;
      forUpstream(c, r, [&](int32_t p) { same += label[p] == label[k] ? 1 : 0; });
      if ((label[k] == firstIndex + k && same >= 1) || same >= 2) {
        known(k, 0.0);
        ++closed;
      }
    });
    result.cycles += job_.sum(closed);
  }

 private:
  bool ownRow(int r) const { return r >= ownFirst_ && r < ownLast_; }
  bool ownIndex(int32_t k) const { return ownRow(k / ncols_); }

  // The window cell that cell k drains into, or -1.
  int32_t target(int32_t k) const {
    const int d = code_[k];
    if (d < 0) return -1;
    const int c = k % ncols_ + dir::kDi[d], r = k / ncols_ + dir::kDj[d];
    if (c < 0 || c >= ncols_ || r < 0 || r >= rows_) return -1;
    return r * ncols_ + c;
  }

  template <typename F>
  void forOwn(F f) const {
    for (int r = ownFirst_; r < ownLast_; ++r)
      for (int c = 0; c < ncols_; ++c) f(c, r, r * ncols_ + c);
  }

  // The halo cells, with their place in a copy of the halo rows.
  template <typename F>
  void forHalo(F f) const {
    for (int c = 0; c < ncols_; ++c) {
      if (s_.above > 0) f((ownFirst_ - 1) * ncols_ + c, static_cast<std::size_t>(c));
      if (s_.below > 0) f(ownLast_ * ncols_ + c, static_cast<std::size_t>(ncols_ + c));
    }
  }

  template <typename T>
  void keepHalo(const T* window, T* copy) const {
    forHalo([&](int32_t k, std::size_t b) { copy[b] = window[k]; });
  }

  // The cells of the window whose flow code points at (c, r).
  template <typename F>
  void forUpstream(int c, int r, F f) const {
    for (int d = 0; d < dir::kCount; ++d) {
      const int cn = c + dir::kDi[d], rn = r + dir::kDj[d];
      if (cn < 0 || cn >= ncols_ || rn < 0 || rn >= rows_) continue;
      const int32_t p = rn * ncols_ + cn;
      if (code_[p] == dir::opposite(d)) f(p);
    }
  }

  void known(int32_t k, double v) {
    distance_[k] = v;
    known_[k] = 1;
    ready_.push_back(k);
  }

  // Every own cell that drains into a known cell takes its distance plus its step.
  void drain() {
    while (!ready_.empty()) {
      const int32_t k = ready_.back();
      ready_.pop_back();
      forUpstream(k % ncols_, k / ncols_, [&](int32_t p) {
        if (!ownIndex(p) || known_[p] != 0) return;
        known(p, distance_[k] + (code_[p] % 2 != 0 ? diagonal_ : straight_));
      });
    }
  }

  const Job& job_;
  const Stripe& s_;
  double* distance_;
  int ncols_, rows_, ownFirst_, ownLast_;
  std::vector<int8_t> code_;
  std::vector<uint8_t> known_;
  std::vector<int32_t> ready_;
  double straight_, diagonal_;
};

}  // namespace

bool distanceNodataSplits(double nodata) {
  for (int code = -1; code < dir::kCount; ++code)
    if (nodata == static_cast<double>(code)) return false;
  return true;
}

DistanceRounds distanceOfStripes(const Job& job, const Stripe& s, const double* direction, double* distance,
                                 double nodata, double cellsize) {
  StripeDistances d(job, s, direction, distance, nodata, cellsize);
  DistanceRounds result;
  d.startAtOutlets();
  d.sumRounds(result);
  if (job.sum(d.unknownOwn()) != 0) {
    d.closeCycles(result);
    d.sumRounds(result);
  }
  result.unfinished = job.sum(d.unknownOwn());
  return result;
}

}  // namespace distributed
