#pragma once
// Philox4x32-10 for many consecutive samples at once: the same numbers as
// Random123's Philox4x32_R<10> with the counter (sample, column, row, pair) and the
// two-word key, many counters side by side in the lanes of the vector registers.
//
// Each 32-bit word of the counter lives in the low half of a 64-bit lane, so one
// unsigned 32 x 32 -> 64 multiply instruction (SSE2's pmuludq and its wider kin)
// gives the high and low words of a round's products for every lane; the upper
// halves of the lanes may hold leftovers, which no multiply reads and the final
// conversion masks. Everything is integer arithmetic, plus the exact conversion to
// a double, so every instruction set gives the same bits; the widest the processor
// has is chosen once, at run time (uniformPairs).
#include <cstdint>

namespace model::philox {

constexpr std::uint32_t kMultiplier0 = 0xD2511F53u, kMultiplier1 = 0xCD9E8D57u;
constexpr std::uint32_t kWeyl0 = 0x9E3779B9u, kWeyl1 = 0xBB67AE85u;
constexpr int kRounds = 10;

// What is the same for every sample of one cell: the round keys, and the column
// and row (the counter's middle words).
struct Stream {
  std::uint32_t key0[kRounds];
  std::uint32_t key1[kRounds];
  std::uint32_t column;
  std::uint32_t row;
};

inline Stream makeStream(std::uint32_t seedLow, std::uint32_t seedHigh, std::uint32_t column, std::uint32_t row) {
  Stream s{};
  for (int r = 0; r < kRounds; ++r) {
    s.key0[r] = seedLow;
    s.key1[r] = seedHigh;
    seedLow += kWeyl0;
    seedHigh += kWeyl1;
  }
  s.column = column;
  s.row = row;
  return s;
}

// The 52 high bits of (high, low), centred in their interval of width 2^-52:
// (bits + 0.5) * 2^-52, exact.
inline double unit(std::uint32_t low, std::uint32_t high) {
  const std::uint64_t bits = ((static_cast<std::uint64_t>(high) << 32) | low) >> 12;
  return (static_cast<double>(bits) + 0.5) * 0x1p-52;
}

// The uniforms of parameters 2 * pair and 2 * pair + 1 of samples
// firstSample .. firstSample + count - 1 into first[] and second[].
void uniformPairs(const Stream& s, std::uint32_t firstSample, std::uint32_t count, std::uint32_t pair, double* first,
                  double* second);

// The lanes of one instruction set. Ops provides the vector type V, its number of
// 64-bit lanes, the number of groups of lanes whose rounds run side by side (as
// many as its registers hold without spilling), and: splat(u64), counters(u64
// start) (start, start + 1, ...), mulLow32(a, b) (the 64-bit products of the
// lanes' low halves), high32(a) (a >> 32), exclusiveOr(a, b), and store(double*,
// high, low) (unit() of each lane's words).
// Whole groups of lanes only: the caller does the rest one sample at a time.
// Defined in a header so each instruction set's file instantiates it with its own
// compiler flags; Ops lives in an unnamed namespace there, so the copies never mix.
template <class Ops>
std::uint32_t lanes(const Stream& s, std::uint32_t firstSample, std::uint32_t count, std::uint32_t pair, double* first,
                    double* second) {
  using V = typename Ops::V;
  // Round one: the column and the row are the same in every lane, so its product
  // of word 2 and its new words 0 and 1 are too.
  const std::uint64_t rowProduct = static_cast<std::uint64_t>(s.row) * kMultiplier1;
  const V word0 = Ops::splat(((rowProduct >> 32) ^ s.column ^ s.key0[0]) & 0xffffffffu);
  const V word1 = Ops::splat(rowProduct & 0xffffffffu);
  const V pairKey = Ops::splat(pair ^ s.key1[0]);
  const V m0 = Ops::splat(kMultiplier0), m1 = Ops::splat(kMultiplier1);
  V k0[kRounds], k1[kRounds];
  for (int r = 1; r < kRounds; ++r) {
    k0[r] = Ops::splat(s.key0[r]);
    k1[r] = Ops::splat(s.key1[r]);
  }
  // G groups of lanes from sample firstSample + j, their rounds side by side: a
  // round waits on the multiplies of the round before, and the other groups'
  // rounds fill those waits.
  auto groups = [&]<int G>(std::uint32_t j) {
    V x0[G], x1[G], x2[G], x3[G];
    for (int g = 0; g < G; ++g) {
      const V p = Ops::mulLow32(Ops::counters(static_cast<std::uint64_t>(firstSample) + j + g * Ops::kLanes), m0);
      x0[g] = word0;
      x1[g] = word1;
      x2[g] = Ops::exclusiveOr(Ops::high32(p), pairKey);
      x3[g] = p;
    }
    for (int r = 1; r < kRounds; ++r) {
      for (int g = 0; g < G; ++g) {
        const V q0 = Ops::mulLow32(x0[g], m0);
        const V q1 = Ops::mulLow32(x2[g], m1);
        x0[g] = Ops::exclusiveOr(Ops::exclusiveOr(Ops::high32(q1), x1[g]), k0[r]);
        x1[g] = q1;
        x2[g] = Ops::exclusiveOr(Ops::exclusiveOr(Ops::high32(q0), x3[g]), k1[r]);
        x3[g] = q0;
      }
    }
    for (int g = 0; g < G; ++g) {
      Ops::store(first + j + g * Ops::kLanes, x1[g], x0[g]);
      Ops::store(second + j + g * Ops::kLanes, x3[g], x2[g]);
    }
  };
  constexpr std::uint32_t kWide = Ops::kGroups * Ops::kLanes;
  std::uint32_t j = 0;
  for (; count - j >= kWide; j += kWide) groups.template operator()<Ops::kGroups>(j);
  for (; count - j >= static_cast<std::uint32_t>(Ops::kLanes); j += Ops::kLanes) groups.template operator()<1>(j);
  return j;
}

}  // namespace model::philox
