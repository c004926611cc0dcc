/*
 * Carries a grid from its input file to its output in stripes. Opening settles the header and this
 * rank's stripe, a Grid is then laid over the stripe's window, halo rows included, and writing
 * takes the own rows back out of it. The GridFile filled at the start is needed again at the end,
 * because the output's header and georeferencing come from it and not from the window's Grid.
 */
#include "distributed/steps.h"

#include "raster/aux_file.h"

#include <cstdint>
#include <cstdio>

#include "distributed/raster_stripes.h"
#include "distributed/stripe_writer.h"
#include "raster/output_route.h"
#include "raster/prj_file.h"
#include "grid/run_scope.h"
#include "terrain/sinks.h"

namespace distributed {

// Any rank may call this: those other than the root drop the text, so callers need no test of
// their own. No line end is added.
void say(const Job& job, int verbose, const std::string& text) {
  if (verbose == 0 || !job.root()) return;
  // Through the run's scope: rank 0's progress lines hold it back while a line is drawn.
  runscope::write(text.c_str());
  std::fflush(stderr);
}

GridStatus openGrid(const Job& job, const std::string& name, int halo, GridFile& file, Stripe& stripe,
                    const InputChoice& choice) {
  GridStatus s = readHeader(job, name, file, choice);
  if (s != GRID_OK) return s;
  const long long nrows = file.header.nrows, ncols = file.header.ncols;
  // Rows and job size are the same on all ranks, so they take this branch together. The root alone
  // composes the message; its std::max keeps the advice at one rank when the grid has fewer rows
  // than the minimum.
  if (!stripesFit(static_cast<int>(nrows), job.size())) {
    return job.agree(GRID_BAD_ARGUMENT,
                     job.root() ? "Error: " + std::to_string(job.size()) + " ranks are too many for the " +
                                      std::to_string(nrows) + " rows of " + name + ": every rank needs at least " +
                                      std::to_string(kMinRowsPerRank) + " rows (at most " +
                                      std::to_string(std::max<long long>(1, nrows / kMinRowsPerRank)) + " ranks)"
                                : "");
  }
  stripe = stripeOf(static_cast<int>(nrows), static_cast<int>(ncols), job.rank(), job.size(), halo);
  if (stripe.windowCells() >= static_cast<std::size_t>(INT32_MAX)) {
    return job.agree(GRID_BAD_ARGUMENT, "Error: a stripe of " + name + " holds more than 2^31 cells; use more ranks");
  }
  return GRID_OK;
}

GridStatus windowGrid(const Job& job, const GridFile& file, const Stripe& stripe, int fields,
                      std::unique_ptr<Grid>& grid) {
  const gridformat::Header& h = file.header;
  // The corner is that of the whole grid, although the rows are the window's alone. Row positions
  // in this Grid are therefore window positions, and outputs take their corner from file.header.
  grid = std::make_unique<Grid>(stripe.ncols, stripe.windowRows(), h.xllcorner, h.yllcorner, h.cellsize, h.nodata,
                                fields);
  grid->xcellsize = h.xcellsize;
  grid->ycellsize = h.ycellsize;
  // Too little memory shows as fewer fields than asked for. A window without cells passes whatever
  // the field count is.
  const bool ok = grid->nfields() == fields || stripe.windowCells() == 0;
  return job.agree(ok ? GRID_OK : GRID_NO_MEMORY,
                   "Insufficient memory! (rank " + std::to_string(job.rank()) + ": " + std::to_string(fields) +
                       " fields of " + std::to_string(stripe.windowCells()) + " cells)");
}

raster::RasterGeo geoOf(const GridFile& file) {
  raster::RasterGeo geo = file.raster ? file.geo
                                      : raster::RasterGeo::fromGridHeader(
                                            static_cast<int>(file.header.ncols), static_cast<int>(file.header.nrows),
                                            file.header.xllcorner, file.header.yllcorner, file.header.xcellsize,
                                            file.header.ycellsize);
  geo.nodata = file.header.nodata;
  return geo;
}

// textInputs supplies ArcInfo as the fallback format; with a raster among the inputs there is no
// fallback, and a name that settles no format gives nullopt with error filled.
std::optional<OutputRoute> routeOf(const std::string& name, const OutputChoice& how, bool textInputs,
                                   std::string& error) {
  const std::optional<raster::OutputRoute> chosen =
      raster::routeOutput(name, how.format, how.cog, textInputs ? std::optional<int>(FORMAT_ARCINFO) : std::nullopt,
                          "terrastab-mpi", error);
  if (!chosen) return std::nullopt;
  OutputRoute route;
  route.textFormat = chosen->textFormat;
  if (chosen->gdal()) {
    raster::WriteOptions options;
    options.driver = chosen->driver;
    options.float32 = how.float32;
    // Taken from the driver that was settled on, not from how.cog, so the two options cannot
    // disagree.
    options.cog = chosen->driver == "COG";
    options.threads = 1;  // the ranks already share the node's cores
    route.raster = options;
  }
  return route;
}

GridStatus writeField(const Job& job, const std::string& name, const GridFile& file, const Stripe& stripe,
                      const Grid& grid, int field, const OutputChoice& how, bool textInputs,
                      const raster::OutputMeaning& meaning) {
  // Skips the halo above: with stripe.above 1, rows starts at window row 1, the first row this
  // rank owns.
  const double* rows = grid.data(field) + grid.index(0, stripe.above);
  // Standard output is handled before any routing, so the format in `how` has no effect on it and
  // no side files are written.
  if (name.empty()) return writeStripes(job, name, file.header, stripe, rows);
  std::string error;
  const std::optional<OutputRoute> route = routeOf(name, how, textInputs, error);
  if (!route) return job.agree(GRID_BAD_ARGUMENT, error);  // checked before the run; kept for safety
  if (route->raster) {
    raster::WriteOptions options = *route->raster;
    raster::describeOutput(options, meaning, how.provenance);
    return writeRasterStripes(job, name, geoOf(file), stripe, rows, options);
  }
  // Decided before the stripes are written (a FIFO is a file afterwards too).
  const bool aux = !how.noAux && raster::auxRefusal(name).empty();
  // The file gets its final name through job.outputs(), and the side files below are handed the
  // same list.
  GridStatus s = writeStripes(job, name, file.header, stripe, rows, route->textFormat);
  if (s != GRID_OK) return s;
  raster::RasterResult res;
  // A text grid from a raster keeps its coordinate system in the side file NAME.prj.
  if (job.root() && !file.geo.wkt.empty()) res = raster::writePrj(name, file.geo.wkt, &job.outputs());
  // A failed .prj skips this step, so its message is the one that reaches the agreement. Ranks
  // other than the root arrive there with an untouched result.
  if (job.root() && res.ok() && aux) {
    raster::WriteOptions options;
    raster::describeOutput(options, meaning, how.provenance);
    res = raster::writeAuxFile(name, options, {}, &job.outputs());
  }
  return job.agree(res.status, res.message);
}

long long countSinks(const Job& job, const Stripe& stripe, Grid& grid, int field) {
  long long n = 0;
  // Halo rows are left out because a neighbour owns them and the sum would count their sinks
  // twice. With above 1 and 3 own rows, r runs over 1, 2 and 3.
  for (int r = stripe.above; r < stripe.above + stripe.owned(); ++r)
    for (int c = 0; c < stripe.ncols; ++c) n += isSink(grid, c, r, field, SinkMethod::First);
  return job.sum(n);
}

}  // namespace distributed
