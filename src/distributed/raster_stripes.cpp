#include "distributed/raster_stripes.h"

#include <cstdio>
#include <vector>

#include "grid/temporary_names.h"
#include "raster/raster_writer.h"

namespace distributed {

namespace {

// The stripe of `rank` beside the output: hidden, and named after rank 0's process
// so that two jobs writing the same output never share a stripe file.
std::string stripeName(const std::string& target, long long job, int rank) {
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + base + textfile::stripeMarker(job) + std::to_string(rank) + ".tif";
}

}  // namespace

GridStatus writeRasterStripes(const Job& job, const std::string& name, const raster::RasterGeo& geo,
                              const Stripe& stripe, const double* rows, const raster::WriteOptions& options) {
  const long long id = job.id();
  const std::string mine = stripeName(name, id, job.rank());

  raster::WriteOptions stripeOptions;
  stripeOptions.threads = 1;  // the ranks already share the node's cores
  raster::RasterResult res;
  {
    raster::RasterWriter writer;
    res = writer.create(mine, geo.rows(stripe.first, stripe.owned()), stripeOptions);
    if (res.ok()) res = writer.writeRows(0, stripe.owned(), rows);
    if (res.ok()) res = writer.commit();
  }
  GridStatus s = job.agree(res.status, res.message);
  if (s == GRID_OK) {
    res = {};
    if (job.root()) {
      std::vector<std::string> stripes;
      for (int r = 0; r < job.size(); ++r) stripes.push_back(stripeName(name, id, r));
      res = raster::mergeStripes(stripes, name, geo, options, &job.outputs());
    }
    s = job.agree(res.status, res.message);
  }
  std::remove(mine.c_str());
  return s;
}

}  // namespace distributed
