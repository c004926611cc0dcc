#pragma once
// The MPI job as the distributed operations see it: this rank, the number of ranks,
// and the collective steps they share. Every step that can fail on one rank ends
// in agree(), so that all ranks learn the same outcome at the same point and leave
// together; a rank never waits in a collective that another rank has left.
#include <mpi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "distributed/stripes.h"
#include "grid/pending_outputs.h"
#include "grid/status.h"

namespace distributed {

class Job {
 public:
  Job();
  int rank() const { return rank_; }
  int size() const { return size_; }
  bool root() const { return rank_ == 0; }
  int up() const { return rank_ > 0 ? rank_ - 1 : MPI_PROC_NULL; }
  int down() const { return rank_ + 1 < size_ ? rank_ + 1 : MPI_PROC_NULL; }

  // The outcome of a step every rank took: GRID_OK when it went well everywhere,
  // otherwise the status of the lowest rank that failed, whose message (if any)
  // that rank alone writes to standard error, with a line end.
  GridStatus agree(GridStatus mine, const std::string& message) const;

  long long sum(long long v) const;
  long long max(long long v) const;
  // The least and the greatest of a double over the ranks.
  double lowest(double v) const;
  double highest(double v) const;
  // Sum over the ranks before this one (0 on rank 0).
  long long exclusiveSum(long long v) const;
  void maxInPlace(std::vector<long long>& v) const;
  void broadcast(long long& v) const;

  // Every rank's items, on rank 0 in rank order (empty on the other ranks).
  template <typename T>
  std::vector<std::vector<T>> gather(const std::vector<T>& mine) const;
  // Rank 0 hands parts[p] to rank p (parts is read on rank 0 only); this rank's part.
  template <typename T>
  std::vector<T> scatter(const std::vector<std::vector<T>>& parts) const;

  // The job's outputs, written under temporary names and held by rank 0 until
  // placeOutputs() (collective) puts them all in place; a job that ends without it
  // (a failure on any rank) leaves every previous output and removes the new ones.
  textfile::PendingOutputs& outputs() const { return *outputs_; }
  GridStatus placeOutputs() const;

  // The job's id, rank 0's process id (the same on every rank): the names of its
  // stripe files carry it (grid/temporary_names.h).
  long long id() const { return id_; }

 private:
  int rank_ = 0;
  int size_ = 1;
  long long id_ = 0;
  std::unique_ptr<textfile::PendingOutputs> outputs_ = std::make_unique<textfile::PendingOutputs>();
};

// Fills the halo rows of a window (stripe.above rows above, stripe.below rows
// below its own rows) with the neighbours' own rows. `window` holds
// stripe.windowRows() rows of `width` values of type T, row after row.
// Items are moved as plain bytes (the ranks run the same program on one kind of
// machine) in counts of whole items.
MPI_Datatype itemType(std::size_t size);

template <typename T>
std::vector<std::vector<T>> Job::gather(const std::vector<T>& mine) const {
  MPI_Datatype type = itemType(sizeof(T));
  const int count = static_cast<int>(mine.size());
  std::vector<int> counts(root() ? static_cast<std::size_t>(size_) : 0);
  MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
  std::vector<std::vector<T>> parts;
  std::vector<T> all;
  std::vector<int> at(counts.size(), 0);
  if (root()) {
    long long total = 0;
    for (std::size_t p = 0; p < counts.size(); ++p) {
      at[p] = static_cast<int>(total);
      total += counts[p];
    }
    all.resize(static_cast<std::size_t>(total));
  }
  MPI_Gatherv(mine.data(), count, type, all.data(), counts.data(), at.data(), type, 0, MPI_COMM_WORLD);
  MPI_Type_free(&type);
  for (std::size_t p = 0; p < counts.size(); ++p)
    parts.emplace_back(all.begin() + at[p], all.begin() + at[p] + counts[p]);
  return parts;
}

template <typename T>
std::vector<T> Job::scatter(const std::vector<std::vector<T>>& parts) const {
  MPI_Datatype type = itemType(sizeof(T));
  std::vector<int> counts, at;
  std::vector<T> all;
  if (root()) {
    for (const std::vector<T>& part : parts) {
      counts.push_back(static_cast<int>(part.size()));
      at.push_back(static_cast<int>(all.size()));
      all.insert(all.end(), part.begin(), part.end());
    }
    counts.resize(static_cast<std::size_t>(size_), 0);
    at.resize(static_cast<std::size_t>(size_), static_cast<int>(all.size()));
  }
  int count = 0;
  MPI_Scatter(counts.data(), 1, MPI_INT, &count, 1, MPI_INT, 0, MPI_COMM_WORLD);
  std::vector<T> mine(static_cast<std::size_t>(count));
  MPI_Scatterv(all.data(), counts.data(), at.data(), type, mine.data(), count, type, 0, MPI_COMM_WORLD);
  MPI_Type_free(&type);
  return mine;
}

template <typename T>
void exchangeHalo(const Job& job, const Stripe& s, T* window, int width = -1);

}  // namespace distributed
