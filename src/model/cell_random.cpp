/*
 * Fills two arrays with the uniforms of consecutive samples of one cell. A vector kernel, chosen
 * on the first call from what the processor supports, does a leading part of the samples and
 * returns how many it did; a scalar Random123 loop finishes the rest. Where that split falls
 * depends on the processor, so both routes must give identical doubles.
 */
#include "model/cell_random.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "model/philox_isa.h"

namespace model::philox {

namespace {

#if defined(__x86_64__)
// SSE2, which every x86-64 processor has: two lanes.
struct Sse2 {
  using V = __m128i;
  static constexpr int kLanes = 2;
  static constexpr int kGroups = 2;  // 16 registers
  static V splat(std::uint64_t v) { return _mm_set1_epi64x(static_cast<long long>(v)); }
  // The set intrinsic takes the high lane first, so lane 0 holds start and lane 1 start + 1.
  static V counters(std::uint64_t start) {
    return _mm_set_epi64x(static_cast<long long>(start + 1), static_cast<long long>(start));
  }
  // Multiplies the low 32 bits of each lane into a full 64-bit product; whatever the upper halves
  // hold is ignored.
  static V mulLow32(V a, V b) { return _mm_mul_epu32(a, b); }
  static V high32(V a) { return _mm_srli_epi64(a, 32); }
  static V exclusiveOr(V a, V b) { return _mm_xor_si128(a, b); }
  // Joins the two words, keeps the top 52 bits as the mantissa of a double in [2^52, 2^53), and
  // subtracts 2^52 to get them as an exact integer. Adding 0.5 and scaling by 2^-52 centres the
  // value: bits of 0 give 2^-53, never 0.
  static void store(double* out, V high, V low) {
    const V bits = _mm_srli_epi64(_mm_or_si128(_mm_slli_epi64(high, 32), _mm_and_si128(low, splat(0xffffffffu))), 12);
    const __m128d x = _mm_castsi128_pd(_mm_or_si128(bits, splat(0x4330000000000000ull)));
    _mm_storeu_pd(out, _mm_mul_pd(_mm_add_pd(_mm_sub_pd(x, _mm_set1_pd(0x1p52)), _mm_set1_pd(0.5)),
                                  _mm_set1_pd(0x1p-52)));
  }
};
#endif

using Kernel = std::uint32_t (*)(const Stream&, std::uint32_t, std::uint32_t, std::uint32_t, double*, double*);

#if !defined(__x86_64__)
// Elsewhere every sample goes through Random123 itself.
std::uint32_t noLanes(const Stream&, std::uint32_t, std::uint32_t, std::uint32_t, double*, double*) { return 0; }
#endif

// The widest lanes the processor has, asked once.
Kernel widestLanes() {
#if defined(__x86_64__)
#if defined(TERRASTAB_PHILOX_AVX512)
  if (__builtin_cpu_supports("avx512f")) return lanesAvx512;
#endif
#if defined(TERRASTAB_PHILOX_AVX2)
  if (__builtin_cpu_supports("avx2")) return lanesAvx2;
#endif
  return lanesSse2;
#else
  return noLanes;
#endif
}

}  // namespace

#if defined(__x86_64__)
std::uint32_t lanesSse2(const Stream& s, std::uint32_t firstSample, std::uint32_t count, std::uint32_t pair,
                        double* first, double* second) {
  return lanes<Sse2>(s, firstSample, count, pair, first, second);
}
#endif

void uniformPairs(const Stream& s, std::uint32_t firstSample, std::uint32_t count, std::uint32_t pair, double* first,
                  double* second) {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const Kernel kernel = widestLanes();
  std::uint32_t j = kernel(s, firstSample, count, pair, first, second);
  // The samples left over, one at a time by Random123 itself.
  using Philox = r123::Philox4x32_R<10>;
  const Philox::key_type key{{s.key0[0], s.key1[0]}};
  // Starts at the kernel's count, so a kernel that returns 0 leaves the whole range to this loop.
  for (; j < count; ++j) {
    const Philox::ctr_type counter{{firstSample + j, s.column, s.row, pair}};
    const Philox::ctr_type r = Philox()(counter, key);
    first[j] = unit(r[0], r[1]);
    second[j] = unit(r[2], r[3]);
  }
}

}  // namespace model::philox
