// A Grid field over a caller's block (grid/field_memory.h).
#include "grid/field_memory.h"

#include "grid/grid.h"

GridStatus Grid::borrowField(int field, double* block) {
  if (block == nullptr || field < 0 || field > nfields_ || field >= MAX_FIELDS) return GRID_NO_FIELD;
  // Replacing an owned field frees it; a borrowed one is only let go.
  fields_[field] = borrowedBlock(block);
  if (field == nfields_) ++nfields_;
  return GRID_OK;
}

FieldBlock Grid::handOverField(int field) {
  if (!hasField(field) || !fields_[field].get_deleter().owned) return FieldBlock(nullptr, FieldRelease{false});
  double* block = fields_[field].release();
  fields_[field] = borrowedBlock(block);
  return FieldBlock(block, FieldRelease{true});
}
