#pragma once
// A Grid over the caller's fields: inputs borrowed without a copy when their rows
// are contiguous (copied into owned fields otherwise), outputs either borrowed in
// place or computed in an owned field and copied out when the call succeeds.
#include <vector>

#include "grid/grid.h"
#include "terrastab/core.h"

namespace terrastab::detail {

class FieldGrid {
 public:
  // The Grid gets the first input's size and header. Status::BadArgument for a view
  // that is null, empty, larger than 2^31 - 1 a side or with a stride below ncols.
  explicit FieldGrid(const FieldView& first);
  Status status() const { return status_; }
  Grid& grid() { return grid_; }

  // Adds the next field as an input; Status::UnequalGrids for another size.
  Status addInput(const FieldView& view);
  // Adds the next field as the output that goes to `target`. In place when
  // `inPlace` and the buffer's rows are contiguous; otherwise into an owned field
  // that deliver() copies out. Status::BadArgument for a buffer of another size.
  Status addOutput(const FieldBuffer& target, bool inPlace);
  // Adds an owned Field of the grid's size and header as the next field (in place).
  Status addOwnedOutput(Field& field);
  // Adds an owned field that is no one's output.
  Status addScratch();
  // Copies the outputs that were not computed in place into their buffers.
  void deliver();

 private:
  Status check(std::int64_t ncols, std::int64_t nrows, std::int64_t stride, const void* data) const;

  Grid grid_;
  Status status_ = Status::Ok;
  struct Pending {
    int field;
    FieldBuffer target;
  };
  std::vector<Pending> pending_;
};

// The header of the Grid as the interface shows it.
Header headerOf(const Grid& grid);

// A FieldResult computed by `compute(FieldGrid&)` into field `outField`, which it
// adds itself through addOwnedOutput(result.field).
}  // namespace terrastab::detail
