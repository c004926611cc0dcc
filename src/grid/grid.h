#pragma once
// The Grid: a container of raster data. One header (size, lower-left corner, cell
// sizes, nodata value) over up to MAX_FIELDS fields of doubles, each owned by the
// Grid or borrowed from the caller. It offers cell access, the grid file formats
// and listings, the eight-neighbourhood and its cursor, whole-field arithmetic and
// the random fill. The computations on its fields (slope, sinks, flow, the cell
// models) are free functions of their own folders that take a Grid.
//
// Storage: each field is one contiguous block of ncols x nrows doubles in row
// order; cell (col, row) is element col + row * ncols, computed in 64 bits.
// Validity: a cell is valid when it compares unequal to `nodata` (a NaN never is).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace textfile {
class PendingOutputs;
}

#include "grid/direction.h"
#include "grid/field_memory.h"
#include "grid/status.h"

// The validity rule: a value is valid when it differs from the nodata value; a NaN
// is never valid (nor is it "different" when a value is searched for).
inline bool validValue(double v, double nodata) { return v == v && v != nodata; }
// Exact equality in which a NaN cell matches whatever is searched for.
inline bool matchesValue(double v, double wanted) { return v == wanted || v != v; }

class Grid {
 public:
  // ---- lifecycle ---------------------------------------------------------------
  // Default: 0 x 0 cells, corner (0, 0), cell size 1, nodata -9999, one field.
  explicit Grid(int ncols = 0, int nrows = 0, double xllcorner = 0.0, double yllcorner = 0.0,
                double cellsize = 1.0, double nodata = -9999.0, int nfields = 1);
  Grid(const Grid& other);
  Grid& operator=(const Grid& other) { return assign(other); }
  // A move takes the other Grid's fields (owned or borrowed) without copying them;
  // the other is left with 0 x 0 cells and no field.
  Grid(Grid&& other) noexcept;
  Grid& operator=(Grid&& other) noexcept;
  ~Grid() = default;

  // ---- header ------------------------------------------------------------------
  double xllcorner = 0.0;
  double yllcorner = 0.0;
  double cellsize = 1.0;
  double xcellsize = 1.0;
  double ycellsize = 1.0;
  double nodata = -9999.0;

  int ncols() const { return ncols_; }
  int nrows() const { return nrows_; }
  int nfields() const { return nfields_; }
  std::size_t cellCount() const { return static_cast<std::size_t>(ncols_) * static_cast<std::size_t>(nrows_); }

  // The random generator's state; renewed from the clock where the Grid is stamped.
  int32_t timeStamp() const { return timeStamp_; }
  void setTimeStamp(int32_t stamp) { timeStamp_ = stamp; }

  // ---- fields ------------------------------------------------------------------
  GridStatus addField(int copyFrom);
  GridStatus dropField();
  GridStatus reshape(int nrows, int ncols, int resetHeader, int nfields);
  GridStatus copyShape(const Grid& other);
  GridStatus recreate(int nrows, int ncols, int resetHeader, double cellsize, double value, int field);
  GridStatus recreateLike(const Grid& other, double value, int field);
  GridStatus copyFrom(const Grid& other);
  // Makes field `field` (an existing one, or the next one) the caller's block of
  // ncols() x nrows() doubles in row order, without a copy (src/grid/field_memory.h).
  // GRID_NO_FIELD for any other field number or a null block.
  GridStatus borrowField(int field, double* block);
  // The owned block of field `field` for the caller to keep: the Grid goes on
  // using the same memory as a borrowed block, which the caller keeps alive for as
  // long as the Grid holds it. Null for a borrowed field or one the Grid lacks.
  FieldBlock handOverField(int field);
  // Whether field `field` is a borrowed block.
  bool borrowsField(int field) const { return hasField(field) && !fields_[field].get_deleter().owned; }

  Grid& setNodata(double value);
  void fill(double value, int field);
  void copyField(int dst, int src);
  void replaceValue(double oldValue, double newValue, int field);
  void replaceNodata(double newValue, int makeNodata, int field);
  void fillValid(int dst, double value, int mask);

  // Raw row-major storage of a field, or nullptr for a field the Grid lacks. For
  // hot loops that have checked their bounds themselves.
  double* data(int field) { return hasField(field) ? fields_[field].get() : nullptr; }
  const double* data(int field) const { return hasField(field) ? fields_[field].get() : nullptr; }
  bool hasField(int field) const { return field >= 0 && field < nfields_; }

  // ---- cells ---------------------------------------------------------------------
  // Outside the grid (or the fields) this yields a scratch copy of `nodata`: reads
  // see the nodata value, and a write cannot change the Grid's nodata.
  double& cell(int col, int row, int field) {
    if (!inside(col, row) || !hasField(field)) {
      outside_ = nodata;
      return outside_;
    }
    return fields_[field][index(col, row)];
  }
  double cell(int col, int row, int field) const {
    if (!inside(col, row) || !hasField(field)) return nodata;
    return fields_[field][index(col, row)];
  }
  int isValid(int col, int row, int field) const { return validValue(cell(col, row, field), nodata) ? 1 : 0; }
  bool inside(int col, int row) const {
    return static_cast<unsigned>(col) < static_cast<unsigned>(ncols_) &&
           static_cast<unsigned>(row) < static_cast<unsigned>(nrows_);
  }
  std::ptrdiff_t index(int col, int row) const {
    return static_cast<std::ptrdiff_t>(row) * ncols_ + col;
  }

  // ---- files and listings (src/grid/grid_io.cpp) ---------------------------------
  GridStatus readGrid(const char* name, int field, int format);
  GridStatus writeGrid(const char* name, int field, int format, double zmin, double zmax);
  // The same, with the new file handed to `group` (placed with a run's other
  // outputs) instead of being put in place at once; a device or pipe is still
  // written in place.
  GridStatus writeGrid(const char* name, int field, int format, double zmin, double zmax,
                       textfile::PendingOutputs* group);
  // Writes to standard output; returns GRID_CANT_CREATE when standard output fails.
  GridStatus list(int field, int format, double zmin, double zmax);
  GridStatus listError(int field, int format, double zmin, double zmax);
  GridStatus listXYZ(int field);
  double minValue(int field) const;
  double maxValue(int field) const;

  // ---- neighbourhood and cursor (src/grid/neighbourhood.cpp) ---------------------
  double& at(int i, int j, int d, int field);
  double& at(int d, int field);
  int get_i(int i, int d) const;
  int get_i(int d) const;
  int get_j(int j, int d) const;
  int get_j(int d) const;
  static int isDiagonal(int d) { return (d == 0 || d == 2 || d == 4 || d == 6) ? 0 : 1; }
  int isValidNeighbour(int i, int j, int d, int field);
  int isValidNeighbour(int d, int field);
  int isValidCurPos(int field) const;
  double& atCurPos(int field);
  GridStatus setCurPos(int i, int j);
  GridStatus setCurPos(const Grid& other);
  double& moveTo(int i, int j, int field);
  double& goTo(int i, int j, int d);
  double& goTo(int d);
  GridStatus storeCurPos(int* record) const;
  GridStatus restoreCurPos(const int* record);
  double neighbourMin(int i, int j, int field) const;
  double neighbourMin(int field) const;
  double neighbourMax(int i, int j, int field) const;
  double neighbourMax(int field) const;
  GridStatus findValue(double value, int backward, int i, int j, int field);
  GridStatus findValue(double value, int backward, int field);
  const std::array<int, 6>& cursor() const { return cursor_; }

  // ---- whole-field arithmetic and random fill (src/grid/arithmetic.cpp, random.cpp)
  void addScalar(int dst, int src, double x);
  int countValue(double value, int field) const;
  int countValid(int field) const;
  void reclass(int n, const double* values, double newValue, int field);
  void plusField(int dst, int src);
  void minusField(int dst, int src);
  void threshold(double t, int invert, int src, int dst);
  Grid& assign(const Grid& other);
  Grid& setAll(double x);
  Grid& subtractAll(double x);
  Grid& addAll(double x);
  Grid& multiplyAll(double x);
  Grid& divideAll(double x);
  Grid& subtractGrid(const Grid& other);
  Grid& addGrid(const Grid& other);
  Grid& setBorder(double x, int field);
  double ranDouble();
  int ranInt(int n);
  void ranFill(int count, int nvalues, int distinct, int field);
  void ranFillMasked(int count, int nvalues, int distinct, int mask, int field);

 private:
  using Block = FieldBlock;
  // An uninitialised block of `cells` doubles, or nullptr when it cannot be had.
  static Block allocateBlock(std::size_t cells);
  void releaseFields();
  GridStatus allocateFields(int count);

  std::array<Block, MAX_FIELDS> fields_{};
  std::array<int, 6> cursor_{};
  int32_t timeStamp_ = 0;
  int ncols_ = 0;
  int nrows_ = 0;
  int nfields_ = 0;
  double outside_ = -9999.0;
};

// Slope encodings shared by the slope operations and the stability models.
// Codes outside 1..7 (negative ones included) mean radians, as code 0.
namespace encoding {
constexpr double kRadToDeg = 57.2957795131;       // R, not 180/pi
constexpr double kDegToRad = 0.01745329251994;    // D, not pi/180
}  // namespace encoding
