#pragma once
// The copies of the Monte Carlo's sample loop: one per instruction set, the same
// source compiled for the SSE2 every x86-64 processor has (or the processor's
// base set elsewhere), for AVX2 and for AVX-512F. monteCarloProbability runs the
// widest the processor has, chosen at run time; every copy gives the same bytes,
// which the tests check by running each copy the processor can.
#include "model/probability.h"

namespace model {

enum class SampleLanes { Widest, Base, Avx2, Avx512 };

// monteCarloProbability with the copy for `lanes`; refused (with the reason) where
// the processor lacks that instruction set.
ProbabilityCheck monteCarloProbabilityOn(SampleLanes lanes, const ProbabilityInputs& in, const ProbabilityModel& model,
                                         const MonteCarloOptions& options, const ProbabilityOutputs& out,
                                         int verbose = 0);

}  // namespace model
