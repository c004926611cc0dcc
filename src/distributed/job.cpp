/*
 * Wraps the MPI calls by which the ranks reduce, broadcast and compare outcomes, and swaps border
 * rows between neighbouring stripes. The reductions are collective, so the ranks must enter them
 * in the same order, while exchangeHalo pairs a rank with the stripes above and below it. agree()
 * carries a failure from one rank to the others, and placeOutputs() ends in it once rank 0 has
 * moved the files.
 */
#include "distributed/job.h"

#include <unistd.h>

#include <cstdio>
#include <type_traits>

#include "grid/run_scope.h"

namespace distributed {

namespace {
template <typename T>
MPI_Datatype typeOf() {
  if constexpr (std::is_same_v<T, double>) return MPI_DOUBLE;
  else if constexpr (std::is_same_v<T, int32_t>) return MPI_INT32_T;
  else if constexpr (std::is_same_v<T, uint8_t>) return MPI_UINT8_T;
  else static_assert(sizeof(T) == 0, "no MPI type");
}
}  // namespace

Job::Job() {
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
  id_ = static_cast<long long>(::getpid());
  broadcast(id_);
}

GridStatus Job::placeOutputs() const {
  std::string error;
  // Ranks other than 0 count as placed and enter agree() with GRID_OK.
  const bool placed = !root() || outputs_->placeAll(error);
  return agree(placed ? GRID_OK : GRID_CANT_CREATE, error);
}

GridStatus Job::agree(GridStatus mine, const std::string& message) const {
  // The lowest failing rank: minimum of (0 or 1, rank) pairs.
  struct {
    int failed;
    int rank;
  } in{mine != GRID_OK ? 0 : 1, rank_}, out{};
  // MINLOC takes the smallest first value and, on a tie, the smallest second: (1,0), (0,1), (0,2)
  // give (0,1), so rank 1's status is sent to the others.
  MPI_Allreduce(&in, &out, 1, MPI_2INT, MPI_MINLOC, MPI_COMM_WORLD);
  if (out.failed == 1) return GRID_OK;
  int status = mine;
  MPI_Bcast(&status, 1, MPI_INT, out.rank, MPI_COMM_WORLD);
  if (out.rank == rank_ && !message.empty()) {
    // Through the run's scope: on rank 0 it waits below a progress line being drawn.
    runscope::writef("%s\n", message.c_str());
    std::fflush(stderr);
  }
  return static_cast<GridStatus>(status);
}

long long Job::sum(long long v) const {
  long long r = 0;
  MPI_Allreduce(&v, &r, 1, MPI_LONG_LONG, MPI_SUM, MPI_COMM_WORLD);
  return r;
}

long long Job::max(long long v) const {
  long long r = 0;
  MPI_Allreduce(&v, &r, 1, MPI_LONG_LONG, MPI_MAX, MPI_COMM_WORLD);
  return r;
}

double Job::lowest(double v) const {
  double r = 0.0;
  MPI_Allreduce(&v, &r, 1, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
  return r;
}

double Job::highest(double v) const {
  double r = 0.0;
  MPI_Allreduce(&v, &r, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
  return r;
}

long long Job::exclusiveSum(long long v) const {
  long long r = 0;
  MPI_Exscan(&v, &r, 1, MPI_LONG_LONG, MPI_SUM, MPI_COMM_WORLD);
  // MPI_Exscan leaves rank 0's result undefined, hence the explicit zero: counts 3, 0, 5 give 0,
  // 3, 3.
  return rank_ == 0 ? 0 : r;
}

void Job::maxInPlace(std::vector<long long>& v) const {
  MPI_Allreduce(MPI_IN_PLACE, v.data(), static_cast<int>(v.size()), MPI_LONG_LONG, MPI_MAX, MPI_COMM_WORLD);
}

// The caller has to free the type with MPI_Type_free, as gather() and scatter() do.
MPI_Datatype itemType(std::size_t size) {
  MPI_Datatype type = MPI_DATATYPE_NULL;
  MPI_Type_contiguous(static_cast<int>(size), MPI_BYTE, &type);
  MPI_Type_commit(&type);
  return type;
}

void Job::broadcast(long long& v) const { MPI_Bcast(&v, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD); }

template <typename T>
void exchangeHalo(const Job& job, const Stripe& s, T* window, int width) {
  const std::size_t w = static_cast<std::size_t>(width < 0 ? s.ncols : width);
  const MPI_Datatype type = typeOf<T>();
  T* firstOwn = window + static_cast<std::size_t>(s.above) * w;
  T* afterOwn = window + static_cast<std::size_t>(s.above + s.owned()) * w;
  // With above = 1, four owned rows and below = 1, the owned rows are window rows 1 to 4: afterOwn
  // is row 5 and lastOwn row 4.
  T* lastOwn = afterOwn - static_cast<std::size_t>(s.below) * w;
  // Interior boundaries have as many halo rows on both sides (every stripe owns at
  // least as many rows as a halo holds), so the counts of each pair match.
  MPI_Sendrecv(firstOwn, static_cast<int>(s.above * w), type, job.up(), 1, afterOwn, static_cast<int>(s.below * w),
               type, job.down(), 1, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  // At the grid's edge the neighbour is MPI_PROC_NULL, with which MPI exchanges nothing.
  MPI_Sendrecv(lastOwn, static_cast<int>(s.below * w), type, job.down(), 2, window, static_cast<int>(s.above * w),
               type, job.up(), 2, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
}

template void exchangeHalo<double>(const Job&, const Stripe&, double*, int);
template void exchangeHalo<int32_t>(const Job&, const Stripe&, int32_t*, int);
template void exchangeHalo<uint8_t>(const Job&, const Stripe&, uint8_t*, int);

}  // namespace distributed
