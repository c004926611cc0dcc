#pragma once
// terrastab's computations on fields in memory. Each function takes its inputs as
// views of the caller's buffers (never copied when their rows are contiguous,
// never written), computes exactly the doubles the exported operation of the same
// name writes to its file, and puts them either into a buffer of the caller's or
// into a new Field it returns. Nothing is read or written on disk, nothing is
// thrown: every failure is a Status.
//
//   #include <terrastab/core.h>
//   terrastab::FieldView dem{heights.data(), ncols, nrows};
//   dem.header.cellsize = dem.header.xcellsize = dem.header.ycellsize = 10.0;
//   terrastab::RunContext ctx;
//   ctx.message = [](std::string_view text) { log(text); };
//   terrastab::FieldResult filled = terrastab::fill(dem, terrastab::FillMethod::PriorityFlood, {}, ctx);
//   if (filled.status != terrastab::Status::Ok) ...
//   terrastab::FieldResult area = terrastab::area(filled.field.view(), {}, ctx);
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terrastab/run_context.h"
#include "terrastab/terrastab.h"

namespace terrastab {

namespace detail {
class MemoryRunIO;
}

// The statuses of the exported operations (terrastab.h), and three that only this
// interface returns.
enum class Status : std::int16_t {
  Ok = GRID_OK,
  NotFound = GRID_NOT_FOUND,
  BadFormat = GRID_BAD_FORMAT,
  HeaderMismatch = GRID_HEADER_MISMATCH,
  BadArgument = GRID_BAD_ARGUMENT,  // also: a view or buffer that is null, negative or too large
  NoMemory = GRID_NO_MEMORY,
  NoField = GRID_NO_FIELD,
  BadData = GRID_BAD_DATA,          // e.g. an infinite elevation
  CantCreate = GRID_CANT_CREATE,    // a file that cannot be written (terrastab/grid_files.h)
  CantOpen = GRID_CANT_OPEN,        // a file that cannot be opened or read
  Stopped = -40,                    // the progress callback answered Stop; no output
  UnequalGrids = -41,               // two inputs of different sizes
  Failed = -42,                     // an unexpected fault inside the library
};

// The header of a field. A Surfer grid can have different x and y cell sizes:
// slope and area use `cellsize`, curvature the two others.
struct Header {
  double xllcorner = 0.0;
  double yllcorner = 0.0;
  double cellsize = 1.0;
  double xcellsize = 1.0;
  double ycellsize = 1.0;
  double nodata = -9999.0;
};

// A caller's input: nrows rows of ncols doubles, row r starting at data + r *
// rowStride (0: ncols, contiguous). Rows are stored north to south, as the
// ArcInfo text lists them. Sizes up to 2^31 - 1 per side.
struct FieldView {
  const double* data = nullptr;
  std::int64_t ncols = 0;
  std::int64_t nrows = 0;
  std::int64_t rowStride = 0;
  Header header{};
};

// A caller's output buffer of the same shape as the inputs (same rule for rowStride).
struct FieldBuffer {
  double* data = nullptr;
  std::int64_t ncols = 0;
  std::int64_t nrows = 0;
  std::int64_t rowStride = 0;
};

// A field the library allocated and the caller now owns: contiguous rows.
class Field {
 public:
  Field() = default;
  // ncols x nrows uninitialised cells; an empty Field when they cannot be had.
  Field(std::int64_t ncols, std::int64_t nrows, const Header& header);
  std::int64_t ncols() const { return ncols_; }
  std::int64_t nrows() const { return nrows_; }
  const Header& header() const { return header_; }
  bool empty() const { return cells_ == nullptr; }
  double* data() { return cells_.get(); }
  const double* data() const { return cells_.get(); }
  double at(std::int64_t col, std::int64_t row) const { return cells_[static_cast<std::size_t>(row * ncols_ + col)]; }
  FieldView view() const { return FieldView{cells_.get(), ncols_, nrows_, 0, header_}; }
  FieldBuffer buffer() { return FieldBuffer{cells_.get(), ncols_, nrows_, 0}; }

 private:
  friend class detail::MemoryRunIO;
  Field(std::unique_ptr<double[]> cells, std::int64_t ncols, std::int64_t nrows, const Header& header)
      : cells_(std::move(cells)), ncols_(ncols), nrows_(nrows), header_(header) {}

  std::unique_ptr<double[]> cells_;
  std::int64_t ncols_ = 0;
  std::int64_t nrows_ = 0;
  Header header_{};
};

// A new field, or the status of the failure (and an empty field).
struct FieldResult {
  Status status = Status::Ok;
  Field field;
};

// ---- terrain ------------------------------------------------------------------------
// Slope encodings as the operations number them: 0 radians, 1 tangent, 2 sine,
// 3 cosine, 4 degrees, 5 to 7 the tangent, sine or cosine times 57.2957795131.
Status slope(const FieldView& dem, const FieldBuffer& out, int encoding = 0, const RunContext& ctx = {});
FieldResult slope(const FieldView& dem, int encoding = 0, const RunContext& ctx = {});
Status curvature(const FieldView& dem, const FieldBuffer& out, const RunContext& ctx = {});
FieldResult curvature(const FieldView& dem, const RunContext& ctx = {});

// The number of sinks by the first method's test (0: sink-free), or a status.
struct SinkCount {
  Status status = Status::Ok;
  std::int64_t sinks = 0;
};
SinkCount checkSinks(const FieldView& dem, const RunContext& ctx = {});

// Raise: the first method's raise fill (remove-sinks); Raise2: the second method's
// (remove-sinks2), whose sinks on the edge of the data drain; PriorityFlood: the
// first method's sink step by priority flood (remove-sinks --fill priority-flood).
enum class FillMethod { Raise, Raise2, PriorityFlood };
struct FillOptions {
  double increment = 0.01;
  int maxPasses = 100;  // the raise fills only
};
// The caller's buffer is written only when the fill succeeds.
Status fill(const FieldView& dem, const FieldBuffer& out, FillMethod method, const FillOptions& options = {},
            const RunContext& ctx = {});
FieldResult fill(const FieldView& dem, FillMethod method, const FillOptions& options = {}, const RunContext& ctx = {});
// Why a fill with these arguments is refused before it starts (an increment or a
// pass limit that could never end, an increment the grid's elevations absorb), in
// the words of the refusal that fill() reports at a report level of 1 or more;
// empty when it is not refused for these reasons.
std::string fillRefusal(const FieldView& dem, FillMethod method, const FillOptions& options = {});

// Contributing area of a sink-free elevation field: specific catchment area, or
// with noDivide the area in square units. The caller's buffer is written only when
// the computation succeeds.
struct AreaOptions {
  bool noDivide = false;
};
Status area(const FieldView& filled, const FieldBuffer& out, const AreaOptions& options = {},
            const RunContext& ctx = {});
FieldResult area(const FieldView& filled, const AreaOptions& options = {}, const RunContext& ctx = {});

// flow-distance: the second method's raise fill, steepest-descent directions of
// the filled field (0..7, -1 for an outlet) and the distance along them to the
// outlet. `filled` and `directions` are optional outputs.
struct FlowBuffers {
  FieldBuffer distance;
  const FieldBuffer* filled = nullptr;
  const FieldBuffer* directions = nullptr;
};
Status flowDistance(const FieldView& dem, const FlowBuffers& out, const FillOptions& options = {},
                    const RunContext& ctx = {});
struct FlowFields {
  Status status = Status::Ok;
  Field filled, directions, distance;
};
FlowFields flowDistance(const FieldView& dem, const FillOptions& options = {}, const RunContext& ctx = {});
// flow-distance with the fill of terrastab-ops flow-distance --fill: Raise2 (its
// default, --fill raise: the second method's raise fill, as above) or PriorityFlood
// (--fill priority-flood: the outlets, the edge and the cells next to nodata, keep
// their elevation). Raise is not one of its fills: Status::BadArgument. The
// increment is taken as given (a double), as the subcommand takes it.
FlowFields flowDistance(const FieldView& dem, FillMethod fill, const FillOptions& options = {},
                        const RunContext& ctx = {});

// ---- terrain layers -------------------------------------------------------------------
// Shaded relief and aspect by Horn's gradient of each cell's 3 x 3 window, as gdaldem
// hillshade and aspect compute them (xcellsize and ycellsize across and along the
// rows). The outer rows and columns and every cell with a nodata or NaN cell in its
// window are nodata. The same doubles as terrastab-ops hillshade and aspect write.
//
// Hillshade: 1 + 254 cos(i), i the angle between the surface's normal and the light,
// unrounded (gdaldem rounds it to a byte); 1 where the surface faces away from the
// light. Multidirectional: gdaldem -multidirectional's four lights (225, 270, 315,
// 360 degrees) weighted by the aspect; the azimuth is not used. An altitude outside
// 0 to 90 degrees, a z factor not above 0, or a value that is not finite:
// Status::BadArgument.
struct HillshadeOptions {
  double azimuth = 315.0;   // degrees clockwise from north, where the light comes from
  double altitude = 45.0;   // degrees above the horizon
  double zFactor = 1.0;     // the elevations are multiplied by it
  bool multidirectional = false;
};
FieldResult hillshade(const FieldView& dem, const HillshadeOptions& options = {}, const RunContext& ctx = {});
// Aspect: the downslope direction in degrees clockwise from north, [0, 360); a flat
// cell (both gradients 0) gets flatValue (0 gives gdaldem -zero_for_flat's grid).
struct AspectOptions {
  double flatValue = -1.0;
};
FieldResult aspect(const FieldView& dem, const AspectOptions& options = {}, const RunContext& ctx = {});

// The topographic wetness index ln(a / tan(beta)) of terrastab-ops wetness-index: from
// slope (in `encoding`) and specific-catchment-area fields, or from an elevation
// field through the pipelines' sink step, slope and area (the options as for
// pipeline; pass them explicitly). Nodata where the slope or the area is nodata,
// on flat cells (tan(beta) = 0: the index is unbounded), where the area is not
// above 0. The layers of the pipelines' --hillshade-output, --aspect-output and
// --wetness-index-output are hillshade and aspect of PipelineFields::filled (the
// elevation itself with keepSinks) and wetnessIndex of its slope and area.
FieldResult wetnessIndex(const FieldView& slope, const FieldView& area, int encoding = 0, const RunContext& ctx = {});
struct WetnessFields {
  Status status = Status::Ok;
  Field filled, slope, area, wetnessIndex;  // `filled` stays empty with keepSinks
  bool sinksRemain = false;
};
struct PipelineOptions;
WetnessFields wetnessIndex(const FieldView& dem, const PipelineOptions& options, const RunContext& ctx = {});

// ---- stability ----------------------------------------------------------------------
// log10(q/T) from a slope field (in `encoding`) and a specific-catchment-area field
// of the same size: -10 unconditionally unstable, +10 unconditionally stable.
// Density in kg/m3, friction angle in degrees; soil depth (m) and cohesion (N/m2)
// for the cohesive model only.
struct Soil {
  double density = 1600.0;
  double frictionAngle = 35.0;
  double soilDepth = 1.0;
  double cohesion = 0.0;
};
Status qOverT(const FieldView& slope, const FieldView& area, const FieldBuffer& out, const Soil& soil,
              int encoding = 0, const RunContext& ctx = {});
FieldResult qOverT(const FieldView& slope, const FieldView& area, const Soil& soil, int encoding = 0,
                   const RunContext& ctx = {});
Status qOverTCohesive(const FieldView& slope, const FieldView& area, const FieldBuffer& out, const Soil& soil,
                      int encoding = 0, const RunContext& ctx = {});
FieldResult qOverTCohesive(const FieldView& slope, const FieldView& area, const Soil& soil, int encoding = 0,
                           const RunContext& ctx = {});

// ---- soil properties as fields, the pipelines, critical rainfall ----------------------
// A soil property: one number for every cell, or a field of per-cell values with the
// first input's cells (its nodata cells give nodata). The density, friction angle,
// soil depth and cohesion are taken as the exported operations take their numbers,
// rounded to single precision, numbers and cells alike (so a field holding one
// value everywhere gives the doubles of that number); a transmissivity as given.
struct SoilValue {
  double number = 0.0;
  std::optional<FieldView> field;
  SoilValue(double value = 0.0) : number(value) {}  // NOLINT: a number is a soil value
  SoilValue(const FieldView& cells) : field(cells) {}  // NOLINT: so is a field
};
struct SoilValues {
  SoilValue density, frictionAngle;
  SoilValue soilDepth, cohesion;  // with `cohesive`
  bool cohesive = false;
  // Cells of the fields outside their physical domain (checkValues): the call fails
  // with Status::BadData and a message naming the count and the first, or with this
  // they are taken as nodata and counted in a message.
  bool invalidAsNodata = false;
};
FieldResult qOverT(const FieldView& slope, const FieldView& area, const SoilValues& soil, int encoding = 0,
                   const RunContext& ctx = {});

// The whole chain of terrastab-ops pipeline and pipeline-cohesive on an elevation
// field: the sink step (FillMethod::Raise or PriorityFlood; none with keepSinks),
// slope, specific catchment area and log10(q/T). The increment is taken as the
// operations take it, rounded to single precision.
struct PipelineOptions {
  FillMethod fill = FillMethod::Raise;
  double increment = 0.01;
  bool keepSinks = false;
};
struct PipelineFields {
  Status status = Status::Ok;
  Field filled, slope, area, qovert;  // `filled` stays empty with keepSinks
  bool sinksRemain = false;           // the elevation used for the area still held sinks
};
PipelineFields pipeline(const FieldView& dem, const SoilValues& soil, const PipelineOptions& options = {},
                        const RunContext& ctx = {});

// The steady-state critical rainfall q = T * (q/T) in mm/day of a log10(q/T) field,
// from a transmissivity in m2/day: 0 where the soil fails even when dry, +infinity
// where it holds even when saturated, nodata where either is nodata or T is not a
// finite number above 0.
FieldResult criticalRainfall(const FieldView& qovert, const SoilValue& transmissivity, const RunContext& ctx = {});

// ---- probability of failure ----------------------------------------------------------
// The probability that each cell fails under a steady recharge, from what is known
// of its soil and of the recharge: a cell fails when the recharge q (mm/day)
// reaches its critical rainfall T * (q/T) (criticalRainfall above, by the cohesive
// model, or the cohesionless one without soil depth and cohesion). The inputs are
// taken as given (doubles, not rounded to single precision as the q/T calls take
// their soil).
//
// Each input is a number, a field of per-cell values (the first input's cells; its
// nodata cells give nodata) or a distribution:
//   Uniform     a = MIN, b = MAX          Triangular  a = MIN, b = MODE, c = MAX
//   Normal      a = MEAN, b = SD          Lognormal   a = MEAN, b = SD (of the value itself)
//   Gumbel      a = LOCATION, b = SCALE   (the recharge only: annual maxima)
// Normal, lognormal and Gumbel are truncated to the input's physical range
// (friction angle (0, 90) degrees, density, depth and transmissivity > 0, cohesion
// and recharge >= 0).
enum class DistributionKind { Uniform, Triangular, Normal, Lognormal, Gumbel };
struct Distribution {
  DistributionKind kind = DistributionKind::Uniform;
  double a = 0.0, b = 0.0, c = 0.0;
};
struct ModelValue {
  double number = 0.0;
  std::optional<FieldView> field;
  std::optional<Distribution> distribution;
  ModelValue(double value = 0.0) : number(value) {}                      // NOLINT: a number is a value
  ModelValue(const FieldView& cells) : field(cells) {}                   // NOLINT: so is a field
  ModelValue(const Distribution& d) : distribution(d) {}                 // NOLINT: and a distribution
};
enum class ModelInput { Density, FrictionAngle, SoilDepth, Cohesion, Transmissivity, Recharge };
// The text forms of terrastab-ops: a number, uniform:MIN:MAX, triangular:MIN:MODE:MAX,
// normal:MEAN:SD, lognormal:MEAN:SD, gumbel:LOCATION:SCALE (recharge). `ok` false
// with the reason in `message` for a malformed or out-of-range form.
struct ParsedValue {
  bool ok = false;
  std::string message;
  ModelValue value;
};
ParsedValue parseModelValue(std::string_view text, ModelInput input);

struct ProbabilityModel {
  ModelValue density = 1700.0;       // kg/m3
  ModelValue frictionAngle = 35.0;   // degrees
  ModelValue soilDepth = 1.0;        // m, with `cohesive`
  ModelValue cohesion = 0.0;         // N/m2, with `cohesive`
  ModelValue transmissivity = 1.0;   // m2/day
  ModelValue recharge = 0.0;         // mm/day
  bool cohesive = true;
  // Fields with cells outside their physical domain: refused, or taken as nodata
  // with this (as SoilValues).
  bool invalidAsNodata = false;
};

enum class ProbabilityMethod { MonteCarlo, Fosm };
struct ProbabilityOptions {
  ProbabilityMethod method = ProbabilityMethod::MonteCarlo;
  // Monte Carlo: samples per cell (1 to 2^32), the seed of the random numbers, and
  // the percentages of the sampled critical rainfall to give (0 to 100).
  std::uint64_t samples = 1000;
  std::uint64_t seed = 0;
  std::vector<double> quantiles;
  bool saturation = true;   // Monte Carlo: the probability of saturation
  bool wetness = true;      // Monte Carlo: the mean relative wetness
  bool reliability = true;  // FOSM: the reliability index
  // Slope and area fields that are a tile of a larger grid: the row and column of
  // their first cell in it. The random numbers are keyed by a cell's place in the
  // whole grid, so tiles computed one by one give the whole grid's bytes. Not with
  // an elevation field, whose terrain steps need the whole grid (BadArgument).
  std::int64_t firstRow = 0;
  std::int64_t firstColumn = 0;
};

// The probability of failure, and what the method gives beside it (fields left
// empty when not asked for); from an elevation field also the pipeline's filled
// elevation (empty with keepSinks), slope and area. A refused call (a distribution
// outside its input's range, an option the method lacks) has Status::BadArgument
// and says why in `message`. The results are the same bytes for any thread count
// and as terrastab-ops probability and terrastab-mpi probability give them.
struct ProbabilityFields {
  Status status = Status::Ok;
  std::string message;
  Field failure, saturation, wetness, reliability;
  std::vector<Field> quantiles;  // one per percentage asked for, critical rainfall in mm/day
  Field filled, slope, area;
  bool sinksRemain = false;
};
ProbabilityFields probability(const FieldView& slope, const FieldView& area, const ProbabilityModel& model,
                              const ProbabilityOptions& options = {}, int encoding = 0, const RunContext& ctx = {});
ProbabilityFields probability(const FieldView& dem, const ProbabilityModel& model, const ProbabilityOptions& options,
                              const PipelineOptions& pipeline, const RunContext& ctx = {});

// ---- calibration against a landslide inventory -----------------------------------------
// The run of terrastab-ops calibrate on fields in memory: many soil sets scored on
// one terrain against an inventory (a field of the terrain's cells whose valid
// non-zero cells are landslide cells). Each set's log10(q/T) is exactly what qOverT
// (or qOverTCohesive) gives for that soil; its objectives are the AUC
// (Mann-Whitney, counted exactly), the TSS of the two unstable classes (log10 q/T
// below -3.1), the best TSS over every threshold, and the shares of the landslide
// cells and of the area in the unstable classes. The objective ranks the sets: the
// higher wins, NaN ranks last, ties go to the smaller unstable area share, then to
// the earlier set.
//
// Each soil parameter is a number, a field of per-cell values (taken as they are by
// every set, rounded to single precision as the q/T calls round them), values from
// MIN to MAX by STEP (a grid search: every combination, density slowest and
// cohesion fastest) or a range MIN..MAX a Latin hypercube samples in `sets` strata
// keyed by `seed`. Set values are the numbers "%.15g" prints of them, so a best set
// typed back gives the same cells.
struct SearchSteps {
  double min = 0.0, max = 0.0, step = 0.0;
};
struct SearchRange {
  double min = 0.0, max = 0.0;
};
struct SearchValue {
  double number = 0.0;
  std::optional<FieldView> field;
  std::optional<SearchSteps> steps;  // with SearchMethod::Grid
  std::optional<SearchRange> range;  // with SearchMethod::LatinHypercube
  SearchValue(double value = 0.0) : number(value) {}         // NOLINT: a number is a searched value
  SearchValue(const FieldView& cells) : field(cells) {}      // NOLINT: so is a field
  SearchValue(const SearchSteps& s) : steps(s) {}            // NOLINT: and values by a step
  SearchValue(const SearchRange& r) : range(r) {}            // NOLINT: and a range
};
enum class SearchMethod { Grid, LatinHypercube };
enum class Objective { Auc, Tss, TssBest };

struct CalibrationPlan {
  SearchValue density = 1700.0;      // kg/m3
  SearchValue frictionAngle = 35.0;  // degrees
  SearchValue soilDepth = 1.0;       // m, with `cohesive`
  SearchValue cohesion = 0.0;        // N/m2, with `cohesive`
  bool cohesive = false;
  SearchMethod search = SearchMethod::Grid;
  std::uint64_t sets = 0;  // the Latin hypercube's number of sets (1 to 10^7)
  std::uint64_t seed = 0;  // the Latin hypercube's random numbers
};

struct CalibrationOptions {
  Objective objective = Objective::Auc;
  // Calibration zones: a field of whole numbers, each zone searched and scored on
  // its own cells (cells with nodata zones are left out).
  std::optional<FieldView> zones;
  // Cross-validation in `folds` spatial blocks (0: none; else 2 or more; not with
  // zones): bands of whole columns (rows when the grid is taller than wide) holding
  // about equal shares of the inventory; per block the best set on the others,
  // scored on it.
  int folds = 0;
  bool bestMap = true;  // the best set's log10(q/T) field (per zone with zones)
  // Soil fields with cells outside their physical domain: refused, or taken as
  // nodata with this (as SoilValues).
  bool invalidAsNodata = false;
};

// The objectives of one set on a group of cells.
struct CalibrationScores {
  std::uint64_t validCells = 0;
  std::uint64_t landslideCells = 0;
  std::uint64_t unstableCells = 0;           // valid cells in the two unstable classes
  std::uint64_t unstableLandslideCells = 0;  // landslide cells among them
  double auc = 0.0;                          // NaN without landslide cells or other cells
  double tss = 0.0;
  double tssBest = 0.0;
  double tssBestThreshold = 0.0;  // log10(q/T) at or below which cells are called unstable
  double landslideShare = 0.0;    // unstableLandslideCells / landslideCells
  double areaShare = 0.0;         // unstableCells / validCells
};
struct CalibrationFold {
  int fold = 0;                                 // 1..folds
  std::uint64_t cells = 0, landslideCells = 0;  // held out
  std::size_t bestSet = 0;                      // best on the other blocks (index into sets)
  CalibrationScores training, heldOut;
};
struct CalibrationSpread {
  double mean = 0.0, sd = 0.0, min = 0.0, max = 0.0;  // sd with n - 1
};

// What terrastab-ops calibrate reports and writes. `sets` holds each set's density,
// friction angle, soil depth and cohesion (0 for a parameter given as a field, and
// for the cohesive pair without `cohesive`); scores[set * groups() + g] are a set's
// scores on zone g (in the increasing order of `zones`; one group of every cell
// without zones); best[g] the best set of group g. With folds, the table is the
// whole grid's, and `folds`, `training` and `heldOut` tell the spread of the
// objective. A refused call (a plan that cannot run: Status::BadArgument) or an
// inventory or zone field the run cannot score (Status::BadData) says why in
// `message`.
struct CalibrationFields {
  Status status = Status::Ok;
  std::string message;
  std::vector<std::array<double, 4>> sets;
  std::vector<std::int64_t> zones;
  std::vector<CalibrationScores> scores;
  std::vector<std::size_t> best;
  std::vector<CalibrationFold> folds;
  CalibrationSpread training, heldOut;
  std::uint64_t inventoryOnNodata = 0;  // inventory cells on cells left out (nodata terrain, soil or zone)
  std::uint64_t cellsOutsideZones = 0;  // valid terrain cells without a zone
  Field bestMap;                        // with CalibrationOptions::bestMap
  Field filled, slope, area;            // from an elevation field (`filled` empty with keepSinks)
  bool sinksRemain = false;
  std::size_t groups() const { return zones.empty() ? 1 : zones.size(); }
};
CalibrationFields calibrate(const FieldView& slope, const FieldView& area, const FieldView& inventory,
                            const CalibrationPlan& plan, const CalibrationOptions& options = {}, int encoding = 0,
                            const RunContext& ctx = {});
CalibrationFields calibrate(const FieldView& dem, const FieldView& inventory, const CalibrationPlan& plan,
                            const CalibrationOptions& options, const PipelineOptions& pipeline,
                            const RunContext& ctx = {});

// ---- soil values a person gives ------------------------------------------------------
// The computations take any number as the exported operations do; a program that
// passes on what a person typed asks first. `refusal`: why the value lies outside
// the input's physical domain (a friction angle of 0 or 90 degrees, a density or
// depth not above 0, a negative cohesion or recharge, any value that is not finite);
// `question`: a value that is possible but most likely a unit mistake (a density of
// 1.8, a friction angle of 0.6, a cohesion of 0.5). Both empty: the value is fine.
struct ValueCheck {
  std::string refusal;
  std::string question;
};
ValueCheck checkValue(ModelInput input, double value);
// The same for every valid cell of a field of the input (cells equal to its
// header's nodata, and NaN cells, aside): `refusal` counts the cells outside the domain and names
// the first (row and column, row 0 the first row of the view).
ValueCheck checkValues(ModelInput input, const FieldView& cells);

// What the front ends question in a grid a person gave (a warning, not a refusal):
// each empty when there is nothing to say, else the reason as a message states it.
// A cell size at which the hillslope model gives mostly "stable" (above 100 m).
std::string cellSizeDoubt(double cellsize);
// Valid cells that cannot be log10(q/T) as the stability operations write it (an
// elevation, a slope): for the classes and the validation of such a grid.
std::string logQoverTDoubt(const FieldView& cells);
// A frame of a common fill value (-9999, -32768, the lowest float, a side of zeros)
// on the edge that the header's nodata does not cover: "1204 cells on its edge hold
// -9999, which is not its nodata value (0)".
std::string undeclaredFillDoubt(const FieldView& cells);

// ---- grid utilities -----------------------------------------------------------------
// Cell by cell, nodata where either input is not valid (against the first input's
// nodata value). Inputs of different sizes: Status::UnequalGrids.
enum class Arithmetic { Add, Subtract, Multiply, Divide };
Status combine(const FieldView& first, const FieldView& second, const FieldBuffer& out, Arithmetic op,
               const RunContext& ctx = {});
FieldResult combine(const FieldView& first, const FieldView& second, Arithmetic op, const RunContext& ctx = {});

// `count` distinct valid cells of `input` get a class drawn from 1..classes, the
// others nodata. The generator starts from `stamp` (default: the clock's time).
FieldResult randomClasses(const FieldView& input, int count, int classes, std::optional<std::int32_t> stamp = {},
                          const RunContext& ctx = {});

// A short text for a status.
const char* statusText(Status status);

}  // namespace terrastab
