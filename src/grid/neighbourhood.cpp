// Neighbour access by Direction code and the Grid's cursor.
#include <cstdio>

#include "grid/grid.h"
#include "grid/run_scope.h"

// The code is checked before it indexes kDi and kDj. An invalid one prints a message and yields
// the cell (i, j) itself, so isValidNeighbour then judges that cell.
double& Grid::at(int i, int j, int d, int field) {
  if (!dir::isValidCode(d)) {
    runscope::write("at: invalid direction ...\n");
    return cell(i, j, field);
  }
  return cell(dir::offset(i, dir::kDi[d]), dir::offset(j, dir::kDj[d]), field);
}

double& Grid::at(int d, int field) { return at(cursor_[0], cursor_[1], d, field); }

// The result is not tested against the grid's bounds, and a bad code comes back as
// GRID_BAD_DIRECTION through the same int.
int Grid::get_i(int i, int d) const {
  if (!dir::isValidCode(d)) {
    runscope::write("get_i: invalid direction ...\n");
    return GRID_BAD_DIRECTION;
  }
  return dir::offset(i, dir::kDi[d]);
}

int Grid::get_i(int d) const { return get_i(cursor_[0], d); }

int Grid::get_j(int j, int d) const {
  if (!dir::isValidCode(d)) {
    runscope::write("get_j: invalid direction ...\n");
    return GRID_BAD_DIRECTION;
  }
  return dir::offset(j, dir::kDj[d]);
}

int Grid::get_j(int d) const { return get_j(cursor_[1], d); }

int Grid::isValidNeighbour(int i, int j, int d, int field) {
  return validValue(at(i, j, d, field), nodata) ? 1 : 0;
}

int Grid::isValidNeighbour(int d, int field) { return isValidNeighbour(cursor_[0], cursor_[1], d, field); }

int Grid::isValidCurPos(int field) const { return isValid(cursor_[0], cursor_[1], field); }

double& Grid::atCurPos(int field) { return cell(cursor_[0], cursor_[1], field); }

// cursor_ holds three column and row pairs, newest first: after moves to (1, 1), (2, 3) and (4, 5)
// it reads 4, 5, 2, 3, 1, 1. The older pair must shift before the newer one overwrites it. A
// position outside the grid leaves all six numbers as they were.
GridStatus Grid::setCurPos(int i, int j) {
  if (!inside(i, j)) return GRID_OUTSIDE;
  cursor_[4] = cursor_[2];
  cursor_[5] = cursor_[3];
  cursor_[2] = cursor_[0];
  cursor_[3] = cursor_[1];
  cursor_[0] = i;
  cursor_[1] = j;
  return GRID_OK;
}

// Takes only the other Grid's current position, tested against this Grid's bounds; the history
// shifted is this Grid's own.
GridStatus Grid::setCurPos(const Grid& other) { return setCurPos(other.cursor_[0], other.cursor_[1]); }

// When setCurPos refuses the position, the cursor stays put and the reference is to the cell it
// still stands on.
double& Grid::moveTo(int i, int j, int field) {
  setCurPos(i, j);
  return atCurPos(field);
}

double& Grid::goTo(int i, int j, int d) {
  if (!dir::isValidCode(d)) {
    runscope::write("goTo: invalid direction ...\n");
    // The caller gets a writable reference, so nodata is stored afresh each time in case an
    // earlier caller wrote through it.
    outside_ = nodata;
    return outside_;
  }
  return moveTo(dir::offset(i, dir::kDi[d]), dir::offset(j, dir::kDj[d]), 0);
}

double& Grid::goTo(int d) { return goTo(cursor_[0], cursor_[1], d); }

// The record needs room for six ints: the current position and the two before it.
GridStatus Grid::storeCurPos(int* record) const {
  if (record == nullptr) {
    runscope::write("storeCurPos: position not stored!\n");
    return GRID_NO_RECORD;
  }
  for (int k = 0; k < 6; ++k) record[k] = cursor_[k];
  return GRID_OK;
}

GridStatus Grid::restoreCurPos(const int* record) {
  if (record == nullptr) {
    runscope::write("restoreCurPos: position not restored!\n");
    return GRID_NO_RECORD;
  }
  // The numbers are taken as they stand, history included, without the inside test of setCurPos.
  for (int k = 0; k < 6; ++k) cursor_[k] = record[k];
  return GRID_OK;
}

namespace {
// The centre cell's value is the starting point and stays the result unless a valid neighbour
// beats it: with 5 in the centre and valid neighbours 3 and 8, the minimum is 3 and the maximum 8.
template <typename Better>
double neighbourExtreme(const Grid& g, int i, int j, int field, Better better) {
  double m = g.cell(i, j, field);
  for (int d = 0; d < dir::kCount; ++d) {
    const double v = g.cell(dir::offset(i, dir::kDi[d]), dir::offset(j, dir::kDj[d]), field);
    if (validValue(v, g.nodata) && better(v, m)) m = v;
  }
  return m;
}
}  // namespace

double Grid::neighbourMin(int i, int j, int field) const {
  return neighbourExtreme(*this, i, j, field, [](double v, double m) { return v < m; });
}
double Grid::neighbourMin(int field) const { return neighbourMin(cursor_[0], cursor_[1], field); }
double Grid::neighbourMax(int i, int j, int field) const {
  return neighbourExtreme(*this, i, j, field, [](double v, double m) { return v > m; });
}
double Grid::neighbourMax(int field) const { return neighbourMax(cursor_[0], cursor_[1], field); }

// The start must be inside because the loops stop only on meeting their end exactly. Each column
// starts again at row j: forward from (1, 1) in a grid of 4 columns and 3 rows, rows 1 and 2 of
// columns 1 to 3 are compared. The start cell itself counts as a match, and the cursor moves only
// on a match.
GridStatus Grid::findValue(double value, int backward, int i, int j, int field) {
  if (!inside(i, j) || !hasField(field)) return GRID_OUTSIDE;
  const int step = backward != 0 ? -1 : 1;
  const int cEnd = backward != 0 ? -1 : ncols_;
  const int rEnd = backward != 0 ? -1 : nrows_;
  const double* v = fields_[field].get();
  for (int c = i; c != cEnd; c += step)
    for (int r = j; r != rEnd; r += step)
      if (v[index(c, r)] == value) return setCurPos(c, r);
  return GRID_NOT_FOUND;
}

GridStatus Grid::findValue(double value, int backward, int field) {
  return findValue(value, backward, cursor_[0], cursor_[1], field);
}
