#pragma once
// The one table of the eight neighbour directions. Every neighbourhood walk in the
// system (sinks, contributing area, flow routing) indexes these arrays; nothing
// else writes an offset or a diagonal factor.
//
//   code  di  dj  kind      compass (row 0 = north edge)
//    0    +1   0  edge      east
//    1    +1  +1  diagonal  south-east
//    2     0  +1  edge      south
//    3    -1  +1  diagonal  south-west
//    4    -1   0  edge      west
//    5    -1  -1  diagonal  north-west
//    6     0  -1  edge      north
//    7    +1  -1  diagonal  north-east
//
// The opposite of d is (d + 4) mod 8; even codes are edge neighbours.

namespace dir {

constexpr int kCount = 8;
constexpr int kDi[kCount] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDj[kCount] = {0, 1, 1, 1, 0, -1, -1, -1};

// The double nearest to sqrt(2), as a literal: results must not depend on how a
// library computes square roots.
constexpr double kSqrt2 = 1.4142135623730951;

constexpr bool isValidCode(int d) { return d >= 0 && d < kCount; }
constexpr int opposite(int d) { return (d + 4) & 7; }

// A coordinate moved by an offset, wrapping around at the ends of the int range
// instead of overflowing: callers may pass any int, and a step off the end of the
// range must land outside the grid, not in undefined behaviour.
constexpr int offset(int coord, int delta) {
  return static_cast<int>(static_cast<unsigned>(coord) + static_cast<unsigned>(delta));
}

}  // namespace dir

// 1.4142135623730951 for an odd code (negative odd codes included), 1.0 for an even one.
constexpr double stepFactor(int d) { return (d % 2 != 0) ? dir::kSqrt2 : 1.0; }
