// Philox lanes with AVX2: four lanes. Compiled with -mavx2 (x86-64 only); nothing
// here is called unless the processor has AVX2. No standard-library code is used in
// this file, so no inline function compiled for AVX2 can stand in for another
// file's copy.
#include "model/philox_isa.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace model::philox {

namespace {

struct Avx2 {
  using V = __m256i;
  static constexpr int kLanes = 4;
  static constexpr int kGroups = 2;  // 16 registers
  static V splat(std::uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
  static V counters(std::uint64_t start) {
    return _mm256_add_epi64(splat(start), _mm256_set_epi64x(3, 2, 1, 0));
  }
  static V mulLow32(V a, V b) { return _mm256_mul_epu32(a, b); }
  static V high32(V a) { return _mm256_srli_epi64(a, 32); }
  static V exclusiveOr(V a, V b) { return _mm256_xor_si256(a, b); }
  static void store(double* out, V high, V low) {
    const V bits =
        _mm256_srli_epi64(_mm256_or_si256(_mm256_slli_epi64(high, 32), _mm256_and_si256(low, splat(0xffffffffu))), 12);
    const __m256d x = _mm256_castsi256_pd(_mm256_or_si256(bits, splat(0x4330000000000000ull)));
    _mm256_storeu_pd(out, _mm256_mul_pd(_mm256_add_pd(_mm256_sub_pd(x, _mm256_set1_pd(0x1p52)), _mm256_set1_pd(0.5)),
                                        _mm256_set1_pd(0x1p-52)));
  }
};

}  // namespace

std::uint32_t lanesAvx2(const Stream& s, std::uint32_t firstSample, std::uint32_t count, std::uint32_t pair,
                        double* first, double* second) {
  return lanes<Avx2>(s, firstSample, count, pair, first, second);
}

}  // namespace model::philox
#endif
