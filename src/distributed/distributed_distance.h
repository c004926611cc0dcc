#pragma once
// The distance to outlet over all stripes, with the doubles of the whole grid
// computed at once.
//
// A cell's distance is the distance of the cell its flow code points at plus its
// own step; an outlet (a code outside 0..7) that some cell drains into is 0.0.
// Which cell is computed first does not matter, only that each sum starts from its
// downstream value. So each rank computes upstream from the outlets it owns, and
// what crosses a stripe border reaches the next stripe with the exchange of the
// border rows that ends each round; rounds repeat until no newly known border cell
// arrives anywhere.
//
// Level cells can point at each other in a cycle. The whole-grid scan walks from
// the first cell (row by row) of all those that drain into a cycle, and the cell at
// which its walk closes the cycle is taken as an outlet. That cell is found here
// from labels: every cell that drains into a cycle carries the smallest index of
// the cells upstream of it (passed downstream in rounds to a fixed point); the
// cells carrying the smallest index m of a cycle's basin are the walk of m, and the
// one where the walk closes is m itself when m lies on the cycle, else the cell
// that two of them drain into. It then gets 0.0 and the rounds go on from it.
#include "distributed/job.h"
#include "distributed/stripes.h"

namespace distributed {

struct DistanceRounds {
  long long rounds = 0;      // exchange rounds of the distances and of the labels
  long long cycles = 0;      // cycles closed, all ranks together
  long long unfinished = 0;  // cells left without a distance that should have one (0)
};

// Whether the distances of several stripes can reproduce the whole-grid scan for
// this nodata value: not when a flow code or an outlet's 0.0 can equal it, since
// the scan then takes computed cells for uncomputed ones.
bool distanceNodataSplits(double nodata);

// Collective. direction is the window of flow codes (s.above and s.below == 1 where
// the grid goes on, the halo rows holding the neighbours' codes); distance receives
// the window's distances: on the own rows those of the whole-grid computation,
// nodata where there is none. Throws std::bad_alloc when the scratch memory cannot
// be had.
DistanceRounds distanceOfStripes(const Job& job, const Stripe& s, const double* direction, double* distance,
                                 double nodata, double cellsize);

}  // namespace distributed
