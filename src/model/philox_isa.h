#pragma once
// The lanes of model/philox_lanes.h in the wider instruction sets, each in a file of
// its own compiled for that set (philox_avx2.cpp, philox_avx512.cpp; the build
// defines TERRASTAB_PHILOX_AVX2 and TERRASTAB_PHILOX_AVX512 where it compiles them).
// Called only after the processor was asked whether it has them; lanesSse2, the
// lanes every x86-64 processor has, is declared beside them so the tests can run
// each set the processor has against Random123.
#include <cstdint>

#include "model/philox_lanes.h"

namespace model::philox {

std::uint32_t lanesSse2(const Stream& s, std::uint32_t firstSample, std::uint32_t count, std::uint32_t pair,
                        double* first, double* second);
std::uint32_t lanesAvx2(const Stream& s, std::uint32_t firstSample, std::uint32_t count, std::uint32_t pair,
                        double* first, double* second);
std::uint32_t lanesAvx512(const Stream& s, std::uint32_t firstSample, std::uint32_t count, std::uint32_t pair,
                          double* first, double* second);

}  // namespace model::philox
