#include "distributed/operations.h"

#include "raster/aux_file.h"

#include "grid/run_files.h"
#include "raster/model_scale.h"
#include "raster/prj_file.h"

#include <algorithm>
#include <iostream>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <memory>
#include <new>

#include "distributed/distributed_area.h"
#include "distributed/domain_check.h"
#include "distributed/input_doubts.h"
#include "stability/soil_domain.h"
#include "distributed/distributed_distance.h"
#include "distributed/distributed_fill.h"
#include "distributed/raster_stripes.h"
#include "distributed/raster_window.h"
#include "distributed/steps.h"
#include "grid/grid.h"
#include "grid/run_steps.h"
#include "model/probability.h"
#include "stability/qovert.h"
#include "stability/rainfall.h"
#include "stability/soil_grids.h"
#include "terrain/cell_size.h"
#include "terrain/flow.h"
#include "raster/output_meaning.h"
#include "terrain/relief.h"
#include "terrain/sinks.h"
#include "terrain/slope.h"

namespace distributed {

std::vector<const Options::SoilValue*> Options::soilGrids(bool cohesive) const {
  std::vector<const SoilValue*> grids;
  for (const SoilValue* v : {&density, &frictionAngle, &soilDepth, &cohesion, &transmissivity}) {
    const bool used = (v != &soilDepth && v != &cohesion) || cohesive;
    if (used && v->grid && (v != &transmissivity || rainfallOutput)) grids.push_back(v);
  }
  return grids;
}

namespace {

// An operation's status as the exit status of the program.
int exitStatus(GridStatus s) { return s < 0 ? -s : s; }

// Cells of `from` in a window take `to`.
void replaceNodata(const Stripe& stripe, double from, double to, double* cells) {
  if (from == to || (from != from && to != to)) return;
  const std::size_t n = stripe.windowCells();
  for (std::size_t k = 0; k < n; ++k)
    if (cells[k] == from || (from != from && cells[k] != cells[k])) cells[k] = to;
}

// The outputs of one operation: where and how its grids are written.
class Outputs {
 public:
  Outputs(const Job& job, const Options& o, const GridFile& file, const Stripe& stripe)
      : job_(job), o_(o), file_(file), stripe_(stripe), textInputs_(!file.raster) {}

  // A later input that is a raster makes .asc and .grd the only text names.
  void rasterInput() { textInputs_ = false; }

  // Every output name the options give has a format (all ranks find the same);
  // otherwise rank 0 says why and the run is a usage error, before any work.
  bool usable() const {
    const std::vector<std::string> outputs = names();
    for (const std::string& name : outputs)
      if (!usable(name)) return false;
    // No output named twice, none that is an input (or whose .prj is an input's).
    std::vector<std::string> inputs, sides;
    std::vector<const std::string*> given = {&o_.input, &o_.second};
    for (const std::string& grid : o_.modelGrids) given.push_back(&grid);
    for (const Options::SoilValue* soil : o_.soilGrids(true)) given.push_back(&*soil->grid);
    for (const std::string* in : given)
      if (!in->empty()) {
        inputs.push_back(*in);
        inputs.push_back(raster::prjNameFor(*in));
      }
    for (const std::string& out : outputs) {
      std::string error;
      const std::optional<OutputRoute> route = routeOf(out, o_.outputs, textInputs_, error);
      if (route && !route->raster && !file_.geo.wkt.empty()) sides.push_back(raster::prjNameFor(out));
      if (route && !route->raster && !o_.outputs.noAux && raster::auxRefusal(out).empty())
        sides.push_back(raster::auxNameFor(out));
    }
    const std::string clash = textfile::checkRunFiles(inputs, outputs, sides);
    if (clash.empty()) return true;
    if (job_.root()) std::fprintf(stderr, "terrastab-mpi: %s\n", clash.c_str());
    return false;
  }

  // An output whose folder is missing stops the run before the work (all ranks see
  // the same folders), with the words the writer would say after it.
  GridStatus creatable() const {
    const std::string missing = textfile::missingOutputFolder(names());
    if (missing.empty()) return GRID_OK;
    if (job_.root()) std::fprintf(stderr, "%s\n", missing.c_str());
    return GRID_CANT_CREATE;
  }

  GridStatus write(const std::string& name, const Grid& grid, int field, const std::string& what,
                   const std::optional<raster::OutputMeaning>& meaning = std::nullopt) const {
    say(job_, o_.verbose, "Writing " + what + " grid ...\n");
    const GridStatus s = steps::run(steps::kWrite, [&] {
      return writeField(job_, name, file_, stripe_, grid, field, o_.outputs, textInputs_,
                        meaning ? *meaning : meaningOf(what));
    });
    if (s != GRID_OK) say(job_, o_.verbose, "Error writing " + what + " grid!\n");
    return s;
  }

  // What the grid the messages call `what` holds (raster/output_meaning.h).
  raster::OutputMeaning meaningOf(const std::string& what) const {
    using raster::OutputKind;
    if (what == "slope") return raster::slopeMeaning(o_.encoding);
    if (what == "curvature") return raster::outputMeaning(OutputKind::Curvature);
    if (what == "elevation" || what == "sink removed") return raster::outputMeaning(OutputKind::FilledElevation);
    if (what == "area")
      return raster::outputMeaning(o_.noDivide ? OutputKind::ContributingArea : OutputKind::SpecificArea);
    if (what == "q/T") return raster::outputMeaning(OutputKind::QOverT);
    if (what == "critical rainfall") return raster::outputMeaning(OutputKind::CriticalRainfall);
    if (what == "flow direction") return raster::outputMeaning(OutputKind::FlowDirection);
    if (what == "distance to outlet") return raster::outputMeaning(OutputKind::FlowDistance);
    return {};
  }

  // An intermediate grid, written only when named.
  GridStatus writeIfNamed(const std::optional<std::string>& name, const Grid& grid, int field,
                          const std::string& what) const {
    return name ? write(*name, grid, field, what) : GRID_OK;
  }

 private:
  // The output names the options give, in the order they are listed.
  std::vector<std::string> names() const {
    std::vector<std::string> outputs;
    for (const std::optional<std::string>* name : {&o_.sinkOutput, &o_.slopeOutput, &o_.areaOutput,
                                                   &o_.directionOutput, &o_.saturationOutput, &o_.wetnessOutput,
                                                   &o_.reliabilityOutput, &o_.rainfallOutput, &o_.hillshadeOutput,
                                                   &o_.aspectOutput, &o_.wetnessIndexOutput})
      if (*name) outputs.push_back(**name);
    outputs.insert(outputs.end(), o_.quantileOutputs.begin(), o_.quantileOutputs.end());
    if (!o_.output.empty()) outputs.push_back(o_.output);
    return outputs;
  }

  bool usable(const std::string& name) const {
    std::string error;
    if (const std::optional<OutputRoute> route = routeOf(name, o_.outputs, textInputs_, error)) {
      // A device, FIFO or socket takes text in place; a GDAL driver would replace it.
      if (!route->raster) return true;
      error = raster::refuseSpecialTarget(name, route->raster->cog ? "COG" : route->raster->driver);
      if (error.empty()) return true;
    }
    if (job_.root()) std::fprintf(stderr, "terrastab-mpi: %s\n", error.c_str());
    return false;
  }

  const Job& job_;
  const Options& o_;
  const GridFile& file_;
  const Stripe& stripe_;
  bool textInputs_;
};

constexpr int kUsageError = 2;

GridStatus refuseIncrement(const Job& job, double increment, int verbose) {
  if (fillIncrementValid(increment)) return GRID_OK;
  say(job, verbose, std::string(kBadFillIncrementMessage) + "\n");
  return GRID_BAD_ARGUMENT;
}

// The wall times of a step's phases, in seconds, as -v reports them.
template <typename Phases>
std::string phaseTimes(const Phases& r) {
  char text[160];
  std::snprintf(text, sizeof text, "stripes %.3f s (slowest rank), rank 0's part %.3f s, whole %.3f s",
                static_cast<double>(r.localMicros) * 1e-6, static_cast<double>(r.rootMicros) * 1e-6,
                static_cast<double>(r.wholeMicros) * 1e-6);
  return text;
}

GridStatus fillStep(const Job& job, const Stripe& stripe, Grid& grid, int from, int to, double increment,
                    int verbose) {
  say(job, verbose, "Filling depressions (priority-flood) ...\n");
  FillPhases r;
  const GridStatus status = steps::run(
      steps::kFill, [&] { return fillStripes(job, stripe, grid.data(from), grid.data(to), grid.nodata, increment, r); });
  if (status == GRID_OK && job.size() > 1)
    say(job, verbose,
        "Fill: " + std::to_string(r.exchanges) + " rounds of border exchange over " + std::to_string(job.size()) +
            " ranks, " + std::to_string(r.gathers) + " gathers to rank 0 (" + std::to_string(r.borderCells) +
            " border cells, " + std::to_string(r.pending) + " cells flooded there), " + std::to_string(r.bytes) +
            " bytes exchanged; " + phaseTimes(r) + "\n");
  else if (status == GRID_OK)
    say(job, verbose, "Fill: 0 rounds of border exchange over 1 ranks (the whole-grid flood); " + phaseTimes(r) + "\n");
  return status;
}

GridStatus areaStep(const Job& job, const Stripe& stripe, Grid& grid, int from, int to, bool noDivide,
                    int verbose) {
  say(job, verbose, "Computing contributing area ...\n");
  const AreaPhases r = steps::run(steps::kArea, [&] {
    return areaOfStripes(job, stripe, grid.data(from), grid.data(to), grid.nodata, grid.cellsize, noDivide);
  });
  say(job, verbose,
      "Area: " + std::to_string(r.exchanges) + " rounds of border exchange over " + std::to_string(job.size()) +
          " ranks, " + std::to_string(r.gathers) + " gathers to rank 0 (" + std::to_string(r.transit) +
          " cells summed there), " + std::to_string(r.bytes) + " bytes exchanged; " + phaseTimes(r) + "\n");
  if (r.unfinished != 0)
    return job.agree(GRID_BAD_DATA, job.root() ? "Error: the flow of " + std::to_string(r.unfinished) +
                                                     " cells never completed" : "");
  return GRID_OK;
}

// Runs an operation body; memory that runs out in the middle of a collective
// computation ends the whole job, since the other ranks may be waiting in it.
template <typename Body>
int guarded(const Job& job, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Insufficient memory! (rank %d)\n", job.rank());
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, -GRID_NO_MEMORY);
    return -GRID_NO_MEMORY;
  }
}

// The first input of an operation: its file, this rank's stripe of it and the
// window Grid, the input's cells in field 0.
struct Input {
  GridFile file;
  Stripe stripe;
  std::unique_ptr<Grid> grid;
};

// Opens the first input and allocates the window; the output names are checked
// against its kind before its cells are read.
GridStatus openInput(const Job& job, const Options& o, int halo, int fields, const std::string& what, Input& in) {
  say(job, o.verbose, "Reading " + what + " grid ...\n");
  GridStatus s = openGrid(job, o.input, halo, in.file, in.stripe, o.reading);
  if (s == GRID_OK && !Outputs(job, o, in.file, in.stripe).usable()) return kUsageError;
  if (s == GRID_OK) s = Outputs(job, o, in.file, in.stripe).creatable();
  if (s == GRID_OK) s = windowGrid(job, in.file, in.stripe, fields, in.grid);
  if (s == GRID_OK) s = steps::run(steps::kRead, [&] { return readWindow(job, in.file, halo, in.stripe, in.grid->data(0)); });
  if (s != GRID_OK) say(job, o.verbose, "Error reading " + what + " grid!\n");
  // A raster without a declared nodata value is asked about a frame of fill values
  // as terrastab-ops asks; text grids keep their format's conventions.
  if (s == GRID_OK && in.file.raster && !o.reading.nodata)
    questionFillFrame(job, in.stripe, in.grid->data(0), in.grid->nodata, o.input);
  return s;
}

// The area could never finish on a cell size whose square leaves the doubles:
// refused on every rank alike (they share the header) before anything is computed.
GridStatus refuseCellSize(const Job& job, const Options& o, const Input& in) {
  const gridformat::Header& h = in.file.header;
  if (usableCellSize(h.cellsize, h.ncols, h.nrows)) return GRID_OK;
  return job.agree(GRID_BAD_DATA, job.root() ? cellSizeRefusal(h.cellsize, o.input.c_str()) : "");
}

// The model describes hillslopes: a first grid of cells too coarse for it, or of
// degrees let through --allow-geographic, is questioned by rank 0, as terrastab-ops
// questions it (not with --no-warnings). A text grid's coordinate system is its
// side file's, read again here: the grid file keeps a raster's alone.
void questionModelScale(const Job& job, const Options& o, const Input& in) {
  if (!job.root() || o.noWarnings) return;
  std::string wkt = in.file.geo.wkt;
  if (!in.file.raster && !raster::readPrj(in.file.name, wkt).ok()) wkt.clear();
  const std::string question = raster::modelScaleQuestion(in.file.header.cellsize, wkt);
  if (!question.empty()) std::cerr << "terrastab-mpi: warning: " << o.input << ": " << question << "\n";
}

// An elevation to one derived grid, cell by cell (one halo row); a raster output
// says what it holds when given its meaning.
template <typename Compute>
int derive(const Job& job, const Options& o, const std::string& what, Compute compute,
           const std::optional<raster::OutputMeaning>& meaning = std::nullopt) {
  return guarded(job, [&] {
    Input in;
    const GridStatus s = openInput(job, o, 1, 2, "elevation", in);
    if (s != GRID_OK) return exitStatus(s);
    compute(*in.grid, o.verbose != 0 && job.root() ? 1 : 0);
    return exitStatus(Outputs(job, o, in.file, in.stripe).write(o.output, *in.grid, 1, what, meaning));
  });
}

// What an output of this kind says it holds (terrastab-ops' words and unit).
raster::OutputMeaning described(raster::OutputKind kind) { return raster::outputMeaning(kind); }

// The layers named in the options, from the window's elevation (with a halo row),
// slope (radians) and area fields, each into the next of the fields from `free` on.
GridStatus writeLayers(const Outputs& outputs, const Options& o, Grid& g, int elevation, int slope, int area,
                       int free, int verbose) {
  GridStatus s = GRID_OK;
  if (o.hillshadeOutput) {
    steps::run(steps::kHillshade, [&] { computeHillshade(g, elevation, free, o.light, verbose); });
    s = outputs.write(*o.hillshadeOutput, g, free, "hillshade", described(raster::OutputKind::Hillshade));
    if (s != GRID_OK) return s;
    ++free;
  }
  if (o.aspectOutput) {
    steps::run(steps::kAspect, [&] { computeAspect(g, elevation, free, o.aspectFlat, verbose); });
    s = outputs.write(*o.aspectOutput, g, free, "aspect", described(raster::OutputKind::Aspect));
    if (s != GRID_OK) return s;
    ++free;
  }
  if (o.wetnessIndexOutput) {
    steps::run(steps::kWetness, [&] { computeWetnessIndex(g, slope, area, free, 0, verbose); });
    s = outputs.write(*o.wetnessIndexOutput, g, free, "wetness index", described(raster::OutputKind::WetnessIndex));
  }
  return s;
}

int layerCount(const Options& o) {
  return (o.hillshadeOutput ? 1 : 0) + (o.aspectOutput ? 1 : 0) + (o.wetnessIndexOutput ? 1 : 0);
}

}  // namespace

int runSlope(const Job& job, const Options& o) {
  return derive(job, o, "slope", [&](Grid& g, int v) { steps::run(steps::kSlope, [&] { computeSlope(g, 0, 1, o.encoding, v); }); });
}

int runCurvature(const Job& job, const Options& o) {
  return derive(job, o, "curvature", [](Grid& g, int v) { steps::run(steps::kCurvature, [&] { computeCurvature(g, 0, 1, v); }); });
}

int runHillshade(const Job& job, const Options& o) {
  return derive(
      job, o, "hillshade", [&](Grid& g, int v) { steps::run(steps::kHillshade, [&] { computeHillshade(g, 0, 1, o.light, v); }); },
      described(raster::OutputKind::Hillshade));
}

int runAspect(const Job& job, const Options& o) {
  return derive(
      job, o, "aspect", [&](Grid& g, int v) { steps::run(steps::kAspect, [&] { computeAspect(g, 0, 1, o.aspectFlat, v); }); },
      described(raster::OutputKind::Aspect));
}

int runRemoveSinks(const Job& job, const Options& o) {
  return guarded(job, [&] {
    GridStatus s = refuseIncrement(job, o.increment, o.verbose);
    if (s != GRID_OK) return exitStatus(s);
    Input in;
    if ((s = openInput(job, o, 1, 2, "elevation", in)) != GRID_OK) return exitStatus(s);
    if ((s = fillStep(job, in.stripe, *in.grid, 0, 1, o.increment, o.verbose)) != GRID_OK) return exitStatus(s);
    return exitStatus(Outputs(job, o, in.file, in.stripe).write(o.output, *in.grid, 1, "elevation"));
  });
}

int runArea(const Job& job, const Options& o) {
  return guarded(job, [&] {
    Input in;
    GridStatus s = openInput(job, o, 2, 2, "sink removed", in);
    if (s == GRID_OK) s = refuseCellSize(job, o, in);
    if (s != GRID_OK) return exitStatus(s);
    long long sinks = 0;
    if (o.checkSinks) {
      say(job, o.verbose, "Checking for sinks ...\n");
      sinks = countSinks(job, in.stripe, *in.grid, 0);
      if (sinks > 0) say(job, o.verbose, "checkForSinks: " + std::to_string(sinks) + " sinks found in elevation grid!\n");
    }
    if ((s = areaStep(job, in.stripe, *in.grid, 0, 1, o.noDivide, o.verbose)) != GRID_OK) return exitStatus(s);
    if ((s = Outputs(job, o, in.file, in.stripe).write(o.output, *in.grid, 1, "area")) != GRID_OK) return exitStatus(s);
    return sinks > 0 ? 10 : 0;
  });
}

namespace {

// Reads the grid `name` (the area, or a grid of a model input) into `field` of the
// first input's window (read with `halo` rows), after the checks terrastab-ops
// makes: the same cells, its nodata cells taking the first input's nodata value. A
// raster makes .asc and .grd the only text output names.
GridStatus readLaterGrid(const Job& job, const Options& o, const std::string& name, const std::string& what,
                         const Input& first, int field, int halo, Outputs& outputs) {
  const GridFile& firstFile = first.file;
  const Stripe& stripe = first.stripe;
  Grid& grid = *first.grid;
  GridFile file;
  say(job, o.verbose, "Reading " + what + " grid ...\n");
  GridStatus s = readHeader(job, name, file, o.reading);
  if (s == GRID_OK && file.raster) {
    outputs.rasterInput();
    if (!outputs.usable()) return kUsageError;
  }
  // A raster among the inputs, or a grid of the model's values (which terrastab-ops
  // reads through its raster layer whatever the files): the same cells, as
  // terrastab-ops compares them, whatever the nodata values.
  if (s == GRID_OK && (firstFile.raster || file.raster || field != 1)) {
    const std::string differs = raster::describeMismatch(geoOf(firstFile), geoOf(file), o.reading.assumeSameCrs);
    if (!differs.empty()) {
      std::string message = name + ": " + differs + " from the first grid's";
      if (differs.find("coordinate system") != std::string::npos) message += "; --assume-same-crs takes them as one";
      s = job.agree(GRID_HEADER_MISMATCH, job.root() ? message : "");
    } else if (const std::string note = raster::crsNote(geoOf(firstFile), geoOf(file)); !note.empty() && job.root()) {
      std::fprintf(stderr, "terrastab-mpi: %s: %s\n", name.c_str(), note.c_str());
    }
    if (s == GRID_OK) {
      s = steps::run(steps::kRead, [&] {
        return file.raster ? readRasterWindow(job, file, stripe, firstFile.header.nodata, grid.data(field))
                           : readWindow(job, file, halo, stripe, grid.data(field));
      });
    }
    if (s == GRID_OK && !file.raster)
      replaceNodata(stripe, file.header.nodata, firstFile.header.nodata, grid.data(field));
    if (s == GRID_OK && file.raster && !o.reading.nodata)
      questionFillFrame(job, stripe, grid.data(field), grid.nodata, name);
  } else if (s == GRID_OK && !sameHeader(firstFile.header, file.header)) {
    s = job.agree(GRID_HEADER_MISMATCH, job.root() ? "readGrid: grid " + name + " has a different header ..." : "");
  } else if (s == GRID_OK) {
    s = steps::run(steps::kRead, [&] { return readWindow(job, file, halo, stripe, grid.data(field)); });
    if (s == GRID_OK && field != 1) replaceNodata(stripe, file.header.nodata, firstFile.header.nodata, grid.data(field));
  }
  if (s != GRID_OK && s != kUsageError) say(job, o.verbose, "Error reading " + what + " grid!\n");
  return s;
}

GridStatus readArea(const Job& job, const Options& o, const Input& slope, Outputs& outputs) {
  return readLaterGrid(job, o, o.second, "area", slope, 1, 0, outputs);
}

// The soil of a q/T run: numbers, or grids read into the fields from `firstField`
// on (in the order of Options::soilGrids), the model properties' cells rounded to
// single precision as terrastab-ops rounds them (the transmissivity as given).
struct Soil {
  model::SoilProperties properties;
  model::SoilProperty transmissivity;
};

GridStatus readSoil(const Job& job, const Options& o, bool cohesive, const Input& first, int firstField, int halo,
                    Outputs& outputs, Soil& soil) {
  struct Item {
    const Options::SoilValue& value;
    model::SoilProperty& target;
    const char* what;
    bool used, rounded;
    stability::SoilProperty property;
  };
  using stability::SoilProperty;
  const Item items[] = {
      {o.density, soil.properties.density, "density", true, true, SoilProperty::Density},
      {o.frictionAngle, soil.properties.frictionAngle, "friction angle", true, true, SoilProperty::FrictionAngle},
      {o.soilDepth, soil.properties.soilDepth, "soil depth", cohesive, true, SoilProperty::SoilDepth},
      {o.cohesion, soil.properties.cohesion, "cohesion", cohesive, true, SoilProperty::Cohesion},
      {o.transmissivity, soil.transmissivity, "transmissivity", o.rainfallOutput.has_value(), false,
       SoilProperty::Transmissivity},
  };
  int field = firstField;
  for (const Item& item : items) {
    if (!item.used) continue;
    if (!item.value.grid) {
      item.target = model::SoilProperty::number(item.value.number);
      continue;
    }
    GridStatus s = readLaterGrid(job, o, *item.value.grid, item.what, first, field, halo, outputs);
    if (s != GRID_OK) return s;
    if ((s = settleOutsideDomain(job, first.stripe, first.grid->data(field), first.grid->nodata, item.property,
                                 *item.value.grid, o.invalidAsNodata)) != GRID_OK) {
      say(job, o.verbose, "Error reading " + std::string(item.what) + " grid!\n");
      return s;
    }
    if (item.rounded) model::roundToSingle(*first.grid, field);
    item.target = model::SoilProperty::field(*first.grid, field);
    ++field;
  }
  return GRID_OK;
}

// log10(q/T) of the slope and area fields into `out`, then with a rainfall output
// the critical rainfall into `rain`; both written.
GridStatus modelAndWrite(const Job& job, const Options& o, Grid& g, int slope, int area, int out, int rain,
                         int encoding, const Soil& soil, bool cohesive, const Outputs& outputs) {
  const int v = o.verbose != 0 && job.root() ? 1 : 0;
  steps::run(steps::kQoverT,
             [&] { model::computeQoverTWithSoil(g, slope, area, out, encoding, soil.properties, cohesive, v); });
  GridStatus s = outputs.write(o.output, g, out, "q/T");
  if (s != GRID_OK || !o.rainfallOutput) return s;
  say(job, o.verbose, "Computing critical rainfall ...\n");
  steps::run(steps::kRainfall, [&] { model::computeCriticalRainfall(g, out, rain, soil.transmissivity); });
  return outputs.write(*o.rainfallOutput, g, rain, "critical rainfall");
}

}  // namespace

int runQoverT(const Job& job, const Options& o, bool cohesive) {
  return guarded(job, [&] {
    // Fields: 0 the slope, 1 the area, 2 log10(q/T), 3 the critical rainfall, then
    // the soil grids.
    const int grids = static_cast<int>(o.soilGrids(cohesive).size());
    Input slope;
    GridStatus s = openInput(job, o, 0, 4 + grids, "slope", slope);
    if (s == GRID_OK) questionModelScale(job, o, slope);
    if (s != GRID_OK) return exitStatus(s);
    Outputs outputs(job, o, slope.file, slope.stripe);
    Soil soil;
    if ((s = readArea(job, o, slope, outputs)) != GRID_OK ||
        (s = readSoil(job, o, cohesive, slope, 4, 0, outputs, soil)) != GRID_OK)
      return exitStatus(s);
    return exitStatus(modelAndWrite(job, o, *slope.grid, 0, 1, 2, 3, o.encoding, soil, cohesive, outputs));
  });
}

int runPipeline(const Job& job, const Options& o, bool cohesive) {
  return guarded(job, [&] {
    GridStatus s = o.keepSinks ? GRID_OK : refuseIncrement(job, o.increment, o.verbose);
    if (s != GRID_OK) return exitStatus(s);
    // Fields: 0 the elevation as read, later log10(q/T); 1 the filled elevation;
    // 2 the slope; 3 the specific catchment area; 4 the critical rainfall; then the
    // soil grids, then the terrain layers.
    const int grids = static_cast<int>(o.soilGrids(cohesive).size());
    Input in;
    if ((s = openInput(job, o, 2, 5 + grids + layerCount(o), "elevation", in)) != GRID_OK ||
        (s = refuseCellSize(job, o, in)) != GRID_OK)
      return exitStatus(s);
    questionModelScale(job, o, in);
    Outputs outputs(job, o, in.file, in.stripe);
    // Before any output, so that a grid of other cells stops the run with nothing written.
    Soil soil;
    if ((s = readSoil(job, o, cohesive, in, 5, 2, outputs, soil)) != GRID_OK) return exitStatus(s);
    const Stripe& stripe = in.stripe;
    Grid& g = *in.grid;
    if (o.keepSinks) std::copy_n(g.data(0), g.cellCount(), g.data(1));
    else if ((s = fillStep(job, stripe, g, 0, 1, o.increment, o.verbose)) != GRID_OK) return exitStatus(s);
    if ((s = outputs.writeIfNamed(o.sinkOutput, g, 1, "sink removed")) != GRID_OK) return exitStatus(s);

    const int v = o.verbose != 0 && job.root() ? 1 : 0;
    steps::run(steps::kSlope, [&] { computeSlope(g, 1, 2, 0, v); });
    if ((s = outputs.writeIfNamed(o.slopeOutput, g, 2, "slope")) != GRID_OK) return exitStatus(s);

    const long long sinks = countSinks(job, stripe, g, 1);
    if (sinks > 0)
      say(job, o.verbose, "checkForSinks: " + std::to_string(sinks) + " sinks found in elevation grid!\n");
    if ((s = areaStep(job, stripe, g, 1, 3, false, o.verbose)) != GRID_OK) return exitStatus(s);
    if ((s = outputs.writeIfNamed(o.areaOutput, g, 3, "area")) != GRID_OK) return exitStatus(s);
    // The layers of the elevation the slope and the area were computed from.
    if ((s = writeLayers(outputs, o, g, 1, 2, 3, 5 + grids, v)) != GRID_OK) return exitStatus(s);

    if ((s = modelAndWrite(job, o, g, 2, 3, 0, 4, 0, soil, cohesive, outputs)) != GRID_OK) return exitStatus(s);
    return sinks > 0 ? 10 : 0;
  });
}

int runWetnessIndex(const Job& job, const Options& o) {
  return guarded(job, [&] {
    GridStatus s = GRID_OK;
    Input in;
    const int v = o.verbose != 0 && job.root() ? 1 : 0;
    if (!o.second.empty()) {
      // Fields: 0 the slope, 1 the area, 2 the index.
      if ((s = openInput(job, o, 0, 3, "slope", in)) != GRID_OK) return exitStatus(s);
      Outputs outputs(job, o, in.file, in.stripe);
      if ((s = readArea(job, o, in, outputs)) != GRID_OK) return exitStatus(s);
      steps::run(steps::kWetness, [&] { computeWetnessIndex(*in.grid, 0, 1, 2, o.encoding, v); });
      return exitStatus(
          outputs.write(o.output, *in.grid, 2, "wetness index", described(raster::OutputKind::WetnessIndex)));
    }
    if (!o.keepSinks && (s = refuseIncrement(job, o.increment, o.verbose)) != GRID_OK) return exitStatus(s);
    // Fields: 0 the elevation as read, 1 the filled elevation, 2 the slope, 3 the
    // specific catchment area, 4 the index.
    if ((s = openInput(job, o, 2, 5, "elevation", in)) != GRID_OK || (s = refuseCellSize(job, o, in)) != GRID_OK)
      return exitStatus(s);
    const Outputs outputs(job, o, in.file, in.stripe);
    Grid& g = *in.grid;
    if (o.keepSinks) std::copy_n(g.data(0), g.cellCount(), g.data(1));
    else if ((s = fillStep(job, in.stripe, g, 0, 1, o.increment, o.verbose)) != GRID_OK) return exitStatus(s);
    if ((s = outputs.writeIfNamed(o.sinkOutput, g, 1, "sink removed")) != GRID_OK) return exitStatus(s);
    steps::run(steps::kSlope, [&] { computeSlope(g, 1, 2, 0, v); });
    if ((s = outputs.writeIfNamed(o.slopeOutput, g, 2, "slope")) != GRID_OK) return exitStatus(s);
    const long long sinks = countSinks(job, in.stripe, g, 1);
    if (sinks > 0)
      say(job, o.verbose, "checkForSinks: " + std::to_string(sinks) + " sinks found in elevation grid!\n");
    if ((s = areaStep(job, in.stripe, g, 1, 3, false, o.verbose)) != GRID_OK) return exitStatus(s);
    if ((s = outputs.writeIfNamed(o.areaOutput, g, 3, "area")) != GRID_OK) return exitStatus(s);
    steps::run(steps::kWetness, [&] { computeWetnessIndex(g, 2, 3, 4, 0, v); });
    s = outputs.write(o.output, g, 4, "wetness index", described(raster::OutputKind::WetnessIndex));
    if (s != GRID_OK) return exitStatus(s);
    return sinks > 0 ? 10 : 0;
  });
}

int runFlowDistance(const Job& job, const Options& o) {
  return guarded(job, [&] {
    GridStatus s = refuseIncrement(job, o.increment, o.verbose);
    if (s != GRID_OK) return exitStatus(s);
    // Fields: 0 the elevation as read, 1 the filled elevation, 2 the flow codes,
    // 3 the distances.
    Input in;
    if ((s = openInput(job, o, 1, 4, "elevation", in)) != GRID_OK) return exitStatus(s);
    const Outputs outputs(job, o, in.file, in.stripe);
    const Stripe& stripe = in.stripe;
    Grid& g = *in.grid;
    if (job.size() > 1 && !distanceNodataSplits(g.nodata)) {
      return exitStatus(job.agree(
          GRID_BAD_ARGUMENT,
          job.root() ? "Error: the nodata value " + std::to_string(g.nodata) +
                           " is also a flow code; with it the distances cannot be split over ranks (run on one "
                           "rank, or give the grid another nodata value)"
                     : ""));
    }
    if ((s = fillStep(job, stripe, g, 0, 1, o.increment, o.verbose)) != GRID_OK) return exitStatus(s);
    if ((s = outputs.writeIfNamed(o.sinkOutput, g, 1, "sink removed")) != GRID_OK) return exitStatus(s);

    say(job, o.verbose, "Computing flow direction ...\n");
    steps::run(steps::kDirection, [&] {
      for (int r = stripe.above; r < stripe.above + stripe.owned(); ++r)
        for (int c = 0; c < g.ncols(); ++c)
          g.cell(c, r, 2) = g.isValid(c, r, 1) != 0 ? static_cast<double>(flowDirection(g, c, r, 1)) : g.nodata;
      exchangeHalo(job, stripe, g.data(2));
    });
    if ((s = outputs.writeIfNamed(o.directionOutput, g, 2, "flow direction")) != GRID_OK) return exitStatus(s);

    say(job, o.verbose, "Computing distance to outlet ...\n");
    runscope::beginStep(steps::kDistance);
    if (job.size() == 1 && !distanceNodataSplits(g.nodata)) {
      // One stripe is the whole grid: the whole-grid computation itself.
      g.fill(g.nodata, 3);
      computeDistances(g, 2, 3, 0);
    } else {
      const DistanceRounds r = distanceOfStripes(job, stripe, g.data(2), g.data(3), g.nodata, g.cellsize);
      say(job, o.verbose,
          "Distance: " + std::to_string(r.rounds) + " rounds of border exchange over " + std::to_string(job.size()) +
              " ranks, " + std::to_string(r.cycles) + " cycles of level cells closed\n");
      if (r.unfinished != 0)
        return exitStatus(job.agree(GRID_BAD_DATA, job.root() ? "Error: the flow of " + std::to_string(r.unfinished) +
                                                                  " cells never reached an outlet" : ""));
    }
    runscope::endStep();
    return exitStatus(outputs.write(o.output, g, 3, "distance to outlet"));
  });
}

int runProbability(const Job& job, const Options& o) {
  return guarded(job, [&] {
    runs::ProbabilityRun run = o.probability;
    const bool monteCarlo = run.method == runs::ProbabilityMethod::MonteCarlo;
    // The outputs' fields after the inputs': failure, then what the method gives.
    // Each with the message's name of its grid and its raster band's description
    // (terrastab-ops' words).
    struct Out {
      const std::string* name;
      double* cells = nullptr;
      std::string what;
      raster::OutputMeaning meaning;
    };
    using raster::OutputKind;
    std::vector<Out> outs = {
        {&o.output, nullptr, "probability of failure", raster::outputMeaning(OutputKind::ProbabilityOfFailure)}};
    if (monteCarlo && o.saturationOutput)
      outs.push_back({&*o.saturationOutput, nullptr, "probability of saturation",
                      raster::outputMeaning(OutputKind::ProbabilityOfSaturation)});
    if (monteCarlo && o.wetnessOutput)
      outs.push_back({&*o.wetnessOutput, nullptr, "relative wetness", raster::outputMeaning(OutputKind::MeanWetness)});
    for (std::size_t k = 0; k < o.quantileOutputs.size(); ++k)
      outs.push_back({&o.quantileOutputs[k], nullptr, "critical rainfall quantile",
                      raster::quantileMeaning(o.quantileTexts[k])});
    if (!monteCarlo && o.reliabilityOutput)
      outs.push_back({&*o.reliabilityOutput, nullptr, "reliability index",
                      raster::outputMeaning(OutputKind::ReliabilityIndex)});
    const int extra = static_cast<int>(outs.size());

    // The model's inputs given as grids, each in a field of its own after the slope
    // and area (or the four fields of the elevation's steps).
    int gridField[model::kParameterCount];
    int grids = 0;
    for (int p = 0; p < model::kParameterCount; ++p) gridField[p] = run.inputs[p].isGrid() ? grids++ : -1;
    const bool fromElevation = o.second.empty();
    const int firstGrid = fromElevation ? 4 : 2;
    auto readGrids = [&](Input& first, int halo, Outputs& outputs) -> GridStatus {
      for (int p = 0; p < model::kParameterCount; ++p) {
        if (gridField[p] < 0) continue;
        const std::string& name = o.modelGrids.at(static_cast<std::size_t>(run.inputs[p].input));
        const char* what = model::parameterName(static_cast<model::Parameter>(p));
        GridStatus r = readLaterGrid(job, o, name, what, first, firstGrid + gridField[p], halo, outputs);
        if (r != GRID_OK) return r;
        r = settleOutsideDomain(job, first.stripe, first.grid->data(firstGrid + gridField[p]), first.grid->nodata,
                                static_cast<stability::SoilProperty>(p), name, run.invalidAsNodata);
        if (r != GRID_OK) {
          say(job, o.verbose, "Error reading " + std::string(what) + " grid!\n");
          return r;
        }
      }
      return GRID_OK;
    };
    GridStatus s = GRID_OK;
    Input in;
    int slopeField = 0, areaField = 1, firstOut = firstGrid + grids, encoding = o.encoding;
    long long sinks = 0;
    std::optional<Outputs> outputs;
    const int v = o.verbose != 0 && job.root() ? 1 : 0;
    if (fromElevation) {
      // Fields: 0 the elevation as read, 1 the filled elevation, 2 the slope, 3 the
      // specific catchment area, then the outputs.
      if (!o.keepSinks && (s = refuseIncrement(job, o.increment, o.verbose)) != GRID_OK) return exitStatus(s);
      if ((s = openInput(job, o, 2, 4 + grids + extra, "elevation", in)) != GRID_OK ||
          (s = refuseCellSize(job, o, in)) != GRID_OK)
        return exitStatus(s);
      questionModelScale(job, o, in);
      outputs.emplace(job, o, in.file, in.stripe);
      // Before any output, so that a grid of other cells stops the run with nothing written.
      if ((s = readGrids(in, 2, *outputs)) != GRID_OK) return exitStatus(s);
      Grid& g = *in.grid;
      if (o.keepSinks) std::copy_n(g.data(0), g.cellCount(), g.data(1));
      else if ((s = fillStep(job, in.stripe, g, 0, 1, o.increment, o.verbose)) != GRID_OK) return exitStatus(s);
      if ((s = outputs->writeIfNamed(o.sinkOutput, g, 1, "sink removed")) != GRID_OK) return exitStatus(s);
      steps::run(steps::kSlope, [&] { computeSlope(g, 1, 2, 0, v); });
      if ((s = outputs->writeIfNamed(o.slopeOutput, g, 2, "slope")) != GRID_OK) return exitStatus(s);
      sinks = countSinks(job, in.stripe, g, 1);
      if (sinks > 0)
        say(job, o.verbose, "checkForSinks: " + std::to_string(sinks) + " sinks found in elevation grid!\n");
      if ((s = areaStep(job, in.stripe, g, 1, 3, false, o.verbose)) != GRID_OK) return exitStatus(s);
      if ((s = outputs->writeIfNamed(o.areaOutput, g, 3, "area")) != GRID_OK) return exitStatus(s);
      slopeField = 2;
      areaField = 3;
      encoding = 0;
    } else {
      if ((s = openInput(job, o, 0, 2 + grids + extra, "slope", in)) != GRID_OK) return exitStatus(s);
      questionModelScale(job, o, in);
      outputs.emplace(job, o, in.file, in.stripe);
      if ((s = readArea(job, o, in, *outputs)) != GRID_OK || (s = readGrids(in, 0, *outputs)) != GRID_OK)
        return exitStatus(s);
    }
    // The cells of this rank's own rows, numbered as rows of the whole grid.
    Grid& g = *in.grid;
    const Stripe& stripe = in.stripe;
    const std::size_t offset = static_cast<std::size_t>(stripe.above) * static_cast<std::size_t>(g.ncols());
    model::ProbabilityInputs cells;
    cells.slope = g.data(slopeField) + offset;
    cells.area = g.data(areaField) + offset;
    cells.nodata = g.nodata;
    cells.ncols = g.ncols();
    cells.nrows = stripe.owned();
    cells.rowOffset = stripe.first;
    cells.encoding = encoding;
    model::ProbabilityModel m;
    m.cohesive = run.cohesive;
    model::Distribution* targets[model::kParameterCount] = {&m.density,  &m.frictionAngle,  &m.soilDepth,
                                                            &m.cohesion, &m.transmissivity, &m.recharge};
    for (int p = 0; p < model::kParameterCount; ++p)
      *targets[p] = gridField[p] < 0 ? run.inputs[p].distribution
                                     : model::Distribution::field(g.data(firstGrid + gridField[p]) + offset, g.nodata);
    model::ProbabilityOutputs buffers;
    for (int k = 0; k < extra; ++k) outs[k].cells = g.data(firstOut + k) + offset;
    std::size_t next = 0;
    buffers.failure = outs[next++].cells;
    if (monteCarlo) {
      if (o.saturationOutput) buffers.saturation = outs[next++].cells;
      if (o.wetnessOutput) buffers.wetness = outs[next++].cells;
      for (std::size_t q = 0; q < o.quantileOutputs.size(); ++q) buffers.quantiles.push_back(outs[next++].cells);
    } else if (o.reliabilityOutput) {
      buffers.reliability = outs[next++].cells;
    }
    runscope::beginStep(steps::kProbability);
    const model::ProbabilityCheck c = monteCarlo ? model::monteCarloProbability(cells, m, run.monteCarlo, buffers, v)
                                                 : model::fosmProbability(cells, m, buffers, v);
    if (c.ok) runscope::endStep();
    if (!c.ok) return exitStatus(job.agree(GRID_BAD_ARGUMENT, job.root() ? "Error: " + c.message : ""));
    for (int k = 0; k < extra; ++k)
      if ((s = outputs->write(*outs[k].name, g, firstOut + k, outs[k].what, outs[k].meaning)) != GRID_OK)
        return exitStatus(s);
    return sinks > 0 ? 10 : 0;
  });
}

int runClasses(const Job& job, const Options& o, model::ClassSummary& summary) {
  return guarded(job, [&] {
    // Fields: 0 log10(q/T), 1 the class codes.
    Input in;
    GridStatus s = openInput(job, o, 0, 2, "q/T", in);
    if (s != GRID_OK) return exitStatus(s);
    Grid& g = *in.grid;
    const Stripe& stripe = in.stripe;
    if (!o.noWarnings) questionLogQoverT(job, stripe, g.data(0), g.nodata, o.input);
    const std::size_t first = static_cast<std::size_t>(stripe.above) * static_cast<std::size_t>(g.ncols());
    const std::size_t cells = static_cast<std::size_t>(stripe.owned()) * static_cast<std::size_t>(g.ncols());
    const double* q = g.data(0) + first;
    double* codes = g.data(1) + first;
    for (std::size_t k = 0; k < cells; ++k) codes[k] = model::classCode(q[k], g.nodata);
    // Whole numbers: the sums over the ranks are those of one pass over the grid.
    summary = model::summariseClasses(q, cells, g.nodata, g.xcellsize * g.ycellsize);
    for (std::uint64_t& n : summary.cells) n = static_cast<std::uint64_t>(job.sum(static_cast<long long>(n)));
    summary.validCells = static_cast<std::uint64_t>(job.sum(static_cast<long long>(summary.validCells)));
    say(job, o.verbose, "Writing class raster ...\n");
    raster::RasterGeo geo = geoOf(in.file);
    geo.nodata = model::kClassRasterNodata;
    raster::WriteOptions options;
    options.categories = o.classCategories;
    return exitStatus(writeRasterStripes(job, o.output, geo, stripe, codes, options));
  });
}

}  // namespace distributed
