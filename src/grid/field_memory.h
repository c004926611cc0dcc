#pragma once
// The memory of one Grid field: a block of doubles the Grid either owns (allocated
// by it, freed with the field) or borrows from its caller (a host program's array,
// a stripe of a distributed grid), which the Grid reads and writes in place and
// never frees. The caller keeps a borrowed block alive, and at least ncols x nrows
// doubles long in row order, for as long as the Grid holds it.
#include <memory>

struct FieldRelease {
  bool owned = true;
  void operator()(double* block) const {
    if (owned) delete[] block;
  }
};

using FieldBlock = std::unique_ptr<double[], FieldRelease>;

// A block the Grid does not own.
inline FieldBlock borrowedBlock(double* data) { return FieldBlock(data, FieldRelease{false}); }
