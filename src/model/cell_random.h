#pragma once
// The random numbers of the probability computations: counter-based, so a number
// is a pure function of what it is for and never of the order anything is visited.
//
// Philox4x32-10 (Random123), keyed by the 64-bit seed, with the counter
// (sample, global column, global row, parameter pair): one call gives the 52-bit
// uniforms of two parameters, 2p and 2p + 1, of one sample of one cell. The row
// and column are the cell's place in the whole grid, so a stripe of rows, a thread
// or a rank that computes the cell draws the same numbers.
#include <Random123/philox.h>

#include <cstdint>

#include "model/philox_lanes.h"

namespace model {

class CellRandom {
 public:
  CellRandom(std::uint64_t seed, std::uint64_t globalRow, std::uint64_t globalColumn)
      : key_{{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)}},
        stream_(philox::makeStream(static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                                   static_cast<std::uint32_t>(globalColumn), static_cast<std::uint32_t>(globalRow))) {}

  // The uniforms in (0, 1), never 0 or 1, of parameters 2 * pair and 2 * pair + 1 of `sample`.
  void pair(std::uint32_t sample, std::uint32_t pair, double& first, double& second) const {
    const Philox::ctr_type counter{{sample, stream_.column, stream_.row, pair}};
    const Philox::ctr_type r = Philox()(counter, key_);
    first = unit(r[0], r[1]);
    second = unit(r[2], r[3]);
  }

  // The same for `count` consecutive samples from `firstSample`, into first[0..count)
  // and second[0..count): the same numbers, many samples' rounds at once on the
  // vector units (model/philox_lanes.h).
  void pairs(std::uint32_t firstSample, std::uint32_t count, std::uint32_t pair, double* first, double* second) const {
    philox::uniformPairs(stream_, firstSample, count, pair, first, second);
  }

  // The 52 high bits of (high, low), centred in their interval of width 2^-52:
  // from 2^-53 to 1 - 2^-53, every value exact, symmetric about 1/2.
  static double unit(std::uint32_t low, std::uint32_t high) { return philox::unit(low, high); }

 private:
  using Philox = r123::Philox4x32_R<10>;
  Philox::key_type key_;
  philox::Stream stream_;
};

}  // namespace model
