#pragma once
// Internal entries of the grid utility operations. do_Rangrid draws from the
// random generator of its own Grid, whose state is the clock's time stamp taken
// when the Grid is built; rangrid lets a caller (a test) fix that stamp instead.
#include <cstdint>
#include <optional>

// The body of do_Rangrid. Without a stamp the Grid keeps the clock's stamp of its
// construction, which is what do_Rangrid passes.
int16_t rangrid(const char* inName, int16_t count, int16_t nClasses, const char* outName, int16_t format,
                int16_t verbose, std::optional<int32_t> stamp);
