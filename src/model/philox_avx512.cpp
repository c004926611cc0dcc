// Philox lanes with AVX-512 (the foundation set): eight lanes. Compiled with
// -mavx512f (x86-64 only); nothing here is called unless the processor has
// AVX-512F. No standard-library code is used in this file, so no inline function
// compiled for AVX-512 can stand in for another file's copy.
#include "model/philox_isa.h"

#if defined(__AVX512F__)
// GCC 12 takes the undefined start values inside its own AVX-512 intrinsics for
// uninitialised variables of ours (its bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace model::philox {

namespace {

struct Avx512 {
  using V = __m512i;
  static constexpr int kLanes = 8;
  static constexpr int kGroups = 4;  // 32 registers
  static V splat(std::uint64_t v) { return _mm512_set1_epi64(static_cast<long long>(v)); }
  static V counters(std::uint64_t start) {
    return _mm512_add_epi64(splat(start), _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0));
  }
  static V mulLow32(V a, V b) { return _mm512_mul_epu32(a, b); }
  static V high32(V a) { return _mm512_srli_epi64(a, 32); }
  static V exclusiveOr(V a, V b) { return _mm512_xor_si512(a, b); }
  static void store(double* out, V high, V low) {
    const V bits =
        _mm512_srli_epi64(_mm512_or_si512(_mm512_slli_epi64(high, 32), _mm512_and_si512(low, splat(0xffffffffu))), 12);
    const __m512d x = _mm512_castsi512_pd(_mm512_or_si512(bits, splat(0x4330000000000000ull)));
    _mm512_storeu_pd(out, _mm512_mul_pd(_mm512_add_pd(_mm512_sub_pd(x, _mm512_set1_pd(0x1p52)), _mm512_set1_pd(0.5)),
                                        _mm512_set1_pd(0x1p-52)));
  }
};

}  // namespace

std::uint32_t lanesAvx512(const Stream& s, std::uint32_t firstSample, std::uint32_t count, std::uint32_t pair,
                          double* first, double* second) {
  return lanes<Avx512>(s, firstSample, count, pair, first, second);
}

}  // namespace model::philox
#endif
