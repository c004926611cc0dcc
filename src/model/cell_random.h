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

#include <bit>
#include <cstdint>

namespace model {

class CellRandom {
 public:
  CellRandom(std::uint64_t seed, std::uint64_t globalRow, std::uint64_t globalColumn)
      : key_{{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)}},
        column_(static_cast<std::uint32_t>(globalColumn)),
        row_(static_cast<std::uint32_t>(globalRow)) {}

  // The uniforms in (0, 1), never 0 or 1, of parameters 2 * pair and 2 * pair + 1 of `sample`.
  void pair(std::uint32_t sample, std::uint32_t pair, double& first, double& second) const {
    const Philox::ctr_type counter{{sample, column_, row_, pair}};
    const Philox::ctr_type r = Philox()(counter, key_);
    first = unit(r[0], r[1]);
    second = unit(r[2], r[3]);
  }

  // The same for `count` consecutive samples from `firstSample`, into first[0..count)
  // and second[0..count). The loop has no branches and no conversion the vector
  // units lack, so the compiler runs several samples' rounds side by side.
  void pairs(std::uint32_t firstSample, std::uint32_t count, std::uint32_t pair, double* first, double* second) const {
    for (std::uint32_t j = 0; j < count; ++j) {
      const Philox::ctr_type counter{{firstSample + j, column_, row_, pair}};
      const Philox::ctr_type r = Philox()(counter, key_);
      first[j] = unitExact(r[0], r[1]);
      second[j] = unitExact(r[2], r[3]);
    }
  }

  // The 52 high bits of (high, low), centred in their interval of width 2^-52:
  // from 2^-53 to 1 - 2^-53, every value exact, symmetric about 1/2.
  static double unit(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t bits = ((static_cast<std::uint64_t>(high) << 32) | low) >> 12;
    return (static_cast<double>(bits) + 0.5) * 0x1p-52;
  }

 private:
  // unit() without an integer-to-double conversion: the 52 bits placed in the
  // mantissa of 2^52 and 2^52 taken off, which is exact.
  static double unitExact(std::uint32_t low, std::uint32_t high) {
    const std::uint64_t bits = ((static_cast<std::uint64_t>(high) << 32) | low) >> 12;
    return (std::bit_cast<double>(bits | 0x4330000000000000ull) - 0x1p52 + 0.5) * 0x1p-52;
  }

  using Philox = r123::Philox4x32_R<10>;
  Philox::key_type key_;
  std::uint32_t column_;
  std::uint32_t row_;
};

}  // namespace model
