// The in-memory interface (terrastab/core.h): the same doubles as the operations on
// files, borrowed inputs left as they are and not copied, messages and progress
// through the caller's callbacks, a stop honoured mid-computation, the thread count
// of a call, and statuses where the exported path would end the process.
#include <gtest/gtest.h>


#include <sched.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "core/field_grid.h"
#include "grid/grid.h"
#include "grid/parallel.h"
#include "ops/operation.h"
#include "ops/utility_ops.h"
#include "terrain/flow.h"
#include "terrain/flow_ops.h"
#include "terrain/priority_flood.h"
#include "terrain/sinks.h"
#include "terrastab/core.h"
#include "terrastab/terrastab.h"
#include "test_util.h"

namespace {

namespace ts = terrastab;

// Rolling terrain with pits, flats, noise and nodata holes, written to `path` and
// read back, so that the file path and the memory path start from the same doubles.
Grid terrainFile(unsigned seed, const std::string& path, int ncols = 57, int nrows = 43) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> noise(-0.4, 0.4);
  Grid g(ncols, nrows, 500.0, 1000.0, 10.0, -9999.0, 1);
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c)
      g.cell(c, r, 0) = 300.0 + 40.0 * std::sin(c * 0.21) * std::cos(r * 0.17) + 0.5 * c + noise(rng);
  for (int k = 0; k < 12; ++k) g.cell(static_cast<int>(rng() % ncols), static_cast<int>(rng() % nrows), 0) = -9999.0;
  for (int r = 10; r < 14; ++r)
    for (int c = 20; c < 25; ++c) g.cell(c, r, 0) = 250.0;  // a flat pit
  EXPECT_EQ(g.writeGrid(path.c_str(), 0, FORMAT_ARCINFO, 0, 0), GRID_OK);
  Grid back;
  EXPECT_EQ(back.readGrid(path.c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  return back;
}

ts::FieldView viewOf(const Grid& g, int field = 0) {
  return ts::FieldView{g.data(field), g.ncols(), g.nrows(), 0,
                       ts::Header{g.xllcorner, g.yllcorner, g.cellsize, g.xcellsize, g.ycellsize, g.nodata}};
}

// The text the ArcInfo writer gives a field in memory.
std::string arcInfoOf(const ts::Field& f, const std::string& path) {
  Grid g(static_cast<int>(f.ncols()), static_cast<int>(f.nrows()), f.header().xllcorner, f.header().yllcorner,
         f.header().cellsize, f.header().nodata, 0);
  g.xcellsize = f.header().xcellsize;
  g.ycellsize = f.header().ycellsize;
  EXPECT_EQ(g.borrowField(0, const_cast<double*>(f.data())), GRID_OK);
  EXPECT_EQ(g.writeGrid(path.c_str(), 0, FORMAT_ARCINFO, 0, 0), GRID_OK);
  return testutil::readText(path);
}

std::vector<double> cellsOf(const Grid& g, int field = 0) { return {g.data(field), g.data(field) + g.cellCount()}; }

bool sameBits(const std::vector<double>& a, const double* b) {
  return std::memcmp(a.data(), b, a.size() * sizeof(double)) == 0;
}

}  // namespace

// Every computation against the operation that writes it to a file: the same text.
TEST(CoreApi, ResultsEqualTheOperationsOnFiles) {
  const testutil::Seed seed;
  testutil::TempDir dir;
  const std::string dem = dir.file("dem.asc");
  const Grid g = terrainFile(seed, dem);
  const std::vector<double> before = cellsOf(g);
  const ts::FieldView view = viewOf(g);
  const std::string mem = dir.file("mem.asc");
  auto file = [&](const std::string& name) { return testutil::readText(dir.file(name)); };
  auto path = [&](const std::string& name) { return dir.file(name); };

  for (int code = 0; code <= 7; ++code) {
    SCOPED_TRACE("slope encoding " + std::to_string(code));
    ASSERT_EQ(do_Slope(dem.c_str(), path("slope.asc").c_str(), FORMAT_ARCINFO, static_cast<int16_t>(code), 0), 0);
    const ts::FieldResult r = ts::slope(view, code);
    ASSERT_EQ(r.status, ts::Status::Ok);
    EXPECT_EQ(arcInfoOf(r.field, mem), file("slope.asc"));
  }
  ASSERT_EQ(do_Curvature(dem.c_str(), path("curv.asc").c_str(), FORMAT_ARCINFO, 0), 0);
  EXPECT_EQ(arcInfoOf(ts::curvature(view).field, mem), file("curv.asc"));

  // The fills: increments as the operations' float arguments carry them.
  const double inc = static_cast<double>(0.01f);
  ASSERT_EQ(do_RemoveSinks(dem.c_str(), path("fill1.asc").c_str(), FORMAT_ARCINFO, 0.01f, 100, 0), 0);
  const ts::FieldResult fill1 = ts::fill(view, ts::FillMethod::Raise, {inc, 100});
  ASSERT_EQ(fill1.status, ts::Status::Ok);
  EXPECT_EQ(arcInfoOf(fill1.field, mem), file("fill1.asc"));
  ASSERT_EQ(do_RemoveSinks2(dem.c_str(), path("fill2.asc").c_str(), FORMAT_ARCINFO, FORMAT_ARCINFO, 0.01, 100, 0), 0);
  EXPECT_EQ(arcInfoOf(ts::fill(view, ts::FillMethod::Raise2, {0.01, 100}).field, mem), file("fill2.asc"));
  const auto flood = testutil::run({TERRASTAB_OPS_EXE, "remove-sinks", dem, "--fill", "priority-flood", "-o",
                                    path("flood.asc")});
  ASSERT_EQ(flood.status, 0) << flood.err;
  const ts::FieldResult floodMem = ts::fill(view, ts::FillMethod::PriorityFlood, {inc, 100});
  ASSERT_EQ(floodMem.status, ts::Status::Ok);
  EXPECT_EQ(arcInfoOf(floodMem.field, mem), file("flood.asc"));

  // Area of the filled grid as read back from its file, both units.
  Grid filled;
  ASSERT_EQ(filled.readGrid(path("fill1.asc").c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  for (int16_t noDivide : {0, 1}) {
    ASSERT_EQ(do_Area(path("fill1.asc").c_str(), path("area.asc").c_str(), FORMAT_ARCINFO, noDivide, 0, 0), 0);
    EXPECT_EQ(arcInfoOf(ts::area(viewOf(filled), {noDivide != 0}).field, mem), file("area.asc"));
  }

  ASSERT_EQ(do_FlowDistance(dem.c_str(), path("fd_fill.asc").c_str(), path("fd_dir.asc").c_str(),
                            path("fd_dist.asc").c_str(), FORMAT_ARCINFO, FORMAT_ARCINFO, 0.01, 100, 0),
            0);
  const ts::FlowFields flow = ts::flowDistance(view, {0.01, 100});
  ASSERT_EQ(flow.status, ts::Status::Ok);
  EXPECT_EQ(arcInfoOf(flow.filled, mem), file("fd_fill.asc"));
  EXPECT_EQ(arcInfoOf(flow.directions, mem), file("fd_dir.asc"));
  EXPECT_EQ(arcInfoOf(flow.distance, mem), file("fd_dist.asc"));

  // The models on the slope (degrees) and area files.
  ASSERT_EQ(do_Slope(dem.c_str(), path("slope4.asc").c_str(), FORMAT_ARCINFO, 4, 0), 0);
  ASSERT_EQ(do_Area(path("fill1.asc").c_str(), path("area.asc").c_str(), FORMAT_ARCINFO, 0, 0, 0), 0);
  Grid sa;
  ASSERT_EQ(sa.readGrid(path("slope4.asc").c_str(), 0, FORMAT_ARCINFO), GRID_OK);
  ASSERT_EQ(sa.addField(-1), GRID_OK);
  ASSERT_EQ(sa.readGrid(path("area.asc").c_str(), 1, FORMAT_ARCINFO), GRID_OK);
  const ts::Soil soil{static_cast<double>(1700.0f), static_cast<double>(33.5f), static_cast<double>(1.2f),
                      static_cast<double>(2000.0f)};
  ASSERT_EQ(do_QoverT(path("slope4.asc").c_str(), path("area.asc").c_str(), path("qt.asc").c_str(), FORMAT_ARCINFO,
                      4, 1700.0f, 33.5f, 0),
            0);
  EXPECT_EQ(arcInfoOf(ts::qOverT(viewOf(sa, 0), viewOf(sa, 1), soil, 4).field, mem), file("qt.asc"));
  ASSERT_EQ(do_Tarvex(path("slope4.asc").c_str(), path("area.asc").c_str(), path("qtc.asc").c_str(), FORMAT_ARCINFO,
                      4, 1700.0f, 33.5f, 1.2f, 2000.0f, 0),
            0);
  EXPECT_EQ(arcInfoOf(ts::qOverTCohesive(viewOf(sa, 0), viewOf(sa, 1), soil, 4).field, mem), file("qtc.asc"));

  // Arithmetic of two grids, and the random classes from a fixed stamp.
  using Op = int16_t (*)(const char*, const char*, const char*, int16_t, int16_t);
  const std::pair<Op, ts::Arithmetic> ops[] = {{do_GridAdd, ts::Arithmetic::Add},
                                               {do_GridSub, ts::Arithmetic::Subtract},
                                               {do_GridMul, ts::Arithmetic::Multiply},
                                               {do_GridDiv, ts::Arithmetic::Divide}};
  for (const auto& [op, arith] : ops) {
    ASSERT_EQ(op(dem.c_str(), path("fill1.asc").c_str(), path("arith.asc").c_str(), FORMAT_ARCINFO, 0), 0);
    EXPECT_EQ(arcInfoOf(ts::combine(view, viewOf(filled), arith).field, mem), file("arith.asc"));
  }
  ASSERT_EQ(rangrid(dem.c_str(), 300, 5, path("classes.asc").c_str(), FORMAT_ARCINFO, 0, 1234567), 0);
  EXPECT_EQ(arcInfoOf(ts::randomClasses(view, 300, 5, 1234567).field, mem), file("classes.asc"));

  EXPECT_TRUE(sameBits(before, g.data(0))) << "an input changed";
}

// Inputs are borrowed in place (no copy) unless their rows are strided; outputs go
// into the caller's buffers, strided ones row by row with the padding untouched.
TEST(CoreApi, BorrowedBuffersAndStrides) {
  const testutil::Seed seed;
  testutil::TempDir dir;
  const Grid g = terrainFile(seed, dir.file("dem.asc"), 31, 23);
  const ts::FieldView view = viewOf(g);
  {
    ts::detail::FieldGrid fg(view);
    ASSERT_EQ(fg.status(), ts::Status::Ok);
    EXPECT_EQ(fg.grid().data(0), g.data(0));
    EXPECT_TRUE(fg.grid().borrowsField(0));
  }
  const ts::FieldResult plain = ts::slope(view, 4);
  ASSERT_EQ(plain.status, ts::Status::Ok);

  const std::int64_t stride = g.ncols() + 3;
  std::vector<double> strided(static_cast<std::size_t>(stride * g.nrows()), 12345.0);
  for (int r = 0; r < g.nrows(); ++r) std::copy_n(g.data(0) + g.index(0, r), g.ncols(), strided.data() + r * stride);
  const std::vector<double> stridedBefore = strided;
  std::vector<double> out(strided.size(), -1.5);
  ts::FieldView sview = view;
  sview.data = strided.data();
  sview.rowStride = stride;
  ASSERT_EQ(ts::slope(sview, ts::FieldBuffer{out.data(), g.ncols(), g.nrows(), stride}, 4), ts::Status::Ok);
  for (int r = 0; r < g.nrows(); ++r) {
    EXPECT_EQ(std::memcmp(out.data() + r * stride, plain.field.data() + r * g.ncols(), g.ncols() * sizeof(double)), 0);
    for (std::int64_t c = g.ncols(); c < stride; ++c) EXPECT_EQ(out[r * stride + c], -1.5);
  }
  EXPECT_EQ(strided, stridedBefore);

  // Contiguous buffers: the result lands where the caller asked.
  std::vector<double> direct(g.cellCount());
  ASSERT_EQ(ts::fill(view, ts::FieldBuffer{direct.data(), g.ncols(), g.nrows()}, ts::FillMethod::Raise), ts::Status::Ok);
  const ts::FieldResult filled = ts::fill(view, ts::FillMethod::Raise);
  EXPECT_TRUE(sameBits(direct, filled.field.data()));
}

// A Grid moves its fields without copying them; a borrowed block is never freed.
TEST(CoreApi, GridMovesAndBorrows) {
  std::vector<double> mine(12, 7.0);
  Grid a(4, 3, 0.0, 0.0, 1.0, -9999.0, 2);
  ASSERT_EQ(a.borrowField(2, mine.data()), GRID_OK);
  ASSERT_EQ(a.nfields(), 3);
  const double* p0 = a.data(0);
  const double* p1 = a.data(1);
  Grid b = std::move(a);
  EXPECT_EQ(b.data(0), p0);
  EXPECT_EQ(b.data(1), p1);
  EXPECT_EQ(b.data(2), mine.data());
  EXPECT_EQ(a.nfields(), 0);
  EXPECT_EQ(a.cellCount(), 0u);
  Grid c;
  c = std::move(b);
  EXPECT_EQ(c.data(0), p0);
  EXPECT_EQ(c.data(2), mine.data());
  EXPECT_TRUE(c.borrowsField(2));
  EXPECT_FALSE(c.borrowsField(0));
  c.fill(3.0, 2);
  {
    const Grid copy(c);  // a copy owns its own blocks
    EXPECT_NE(copy.data(2), mine.data());
    EXPECT_FALSE(copy.borrowsField(2));
  }
  EXPECT_EQ(c.borrowField(5, mine.data()), GRID_NO_FIELD);
  EXPECT_EQ(c.borrowField(0, nullptr), GRID_NO_FIELD);
  c = Grid();  // releases the owned blocks, leaves the borrowed one
  EXPECT_EQ(mine, std::vector<double>(12, 3.0));
}

// Messages go to the caller's sink, the same text the operation writes to standard
// error between its reading and writing lines; nothing reaches standard error.
TEST(CoreApi, MessagesReachTheSink) {
  testutil::TempDir dir;
  const std::string dem = dir.file("dem.asc");
  const Grid g = terrainFile(3, dem);
  const auto fileRun = testutil::capture([&] {
    return do_RemoveSinks(dem.c_str(), dir.file("out.asc").c_str(), FORMAT_ARCINFO, 0.01f, 100, 3);
  });
  ASSERT_EQ(fileRun.status, 0);
  std::string text;
  ts::RunContext ctx;
  ctx.verbose = 3;
  ctx.message = [&](std::string_view t) { text += t; };
  const auto memRun = testutil::capture([&] {
    return static_cast<int>(ts::fill(viewOf(g), ts::FillMethod::Raise, {static_cast<double>(0.01f), 100}, ctx).status);
  });
  EXPECT_EQ(memRun.status, 0);
  EXPECT_EQ(memRun.err, "");
  EXPECT_EQ("Reading elevation grid ...\n" + text + "Writing elevation grid ...\n", fileRun.err);
  EXPECT_NE(text.find("Completed with:"), std::string::npos);
}

// A stop asked by the progress callback ends the fills and the area at once, with
// Status::Stopped and no output: the owned result is empty, the caller's buffer as
// it was.
TEST(CoreApi, StopHonouredMidComputation) {
  // A tilted plane with a wide, deep bowl: long fills for every method.
  const int n = 300;
  Grid g(n, n, 0.0, 0.0, 1.0, -9999.0, 1);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const double dx = c - n / 2.0, dy = r - n / 2.0;
      g.cell(c, r, 0) = 100.0 + 0.01 * c - 2.0 * std::exp(-(dx * dx + dy * dy) / 800.0);
    }
  const std::vector<double> input = cellsOf(g);
  struct Case {
    const char* name;
    std::function<ts::Status(const ts::FieldBuffer&, const ts::RunContext&)> run;
  };
  const ts::FieldView view = viewOf(g);
  const Case cases[] = {
      {"raise", [&](const ts::FieldBuffer& b, const ts::RunContext& c) { return ts::fill(view, b, ts::FillMethod::Raise, {0.01, 100}, c); }},
      {"raise2", [&](const ts::FieldBuffer& b, const ts::RunContext& c) { return ts::fill(view, b, ts::FillMethod::Raise2, {0.01, 100}, c); }},
      {"flood", [&](const ts::FieldBuffer& b, const ts::RunContext& c) { return ts::fill(view, b, ts::FillMethod::PriorityFlood, {0.01, 100}, c); }},
      {"area", [&](const ts::FieldBuffer& b, const ts::RunContext& c) { return ts::area(view, b, {}, c); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<double> fractions;
    std::string text;
    ts::RunContext ctx;
    ctx.message = [&](std::string_view t) { text += t; };  // the raise fills' pass lines
    ctx.progress = [&](double f) {
      fractions.push_back(f);
      return f >= 0.5 ? ts::ProgressAnswer::Stop : ts::ProgressAnswer::Continue;
    };
    std::vector<double> out(g.cellCount(), 42.0);
    EXPECT_EQ(k.run(ts::FieldBuffer{out.data(), n, n}, ctx), ts::Status::Stopped);
    EXPECT_EQ(out, std::vector<double>(g.cellCount(), 42.0));
    ASSERT_FALSE(fractions.empty());
    EXPECT_GE(fractions.back(), 0.5);
    // Without a stop the same call runs to the end.
    ctx.progress = [](double) { return ts::ProgressAnswer::Continue; };
    EXPECT_EQ(k.run(ts::FieldBuffer{out.data(), n, n}, ctx), ts::Status::Ok);
  }
  ts::RunContext stop;
  stop.progress = [](double) { return ts::ProgressAnswer::Stop; };
  const ts::FieldResult r = ts::fill(view, ts::FillMethod::PriorityFlood, {}, stop);
  EXPECT_EQ(r.status, ts::Status::Stopped);
  EXPECT_TRUE(r.field.empty());
  EXPECT_TRUE(sameBits(input, g.data(0)));
}

// The steps of a call by name, as terrastab-ops' progress lines show them: each
// heard as it begins, then progress hears 1 and the step callback an empty name
// when it ends; the fields are those of a call told nothing.
TEST(CoreApi, StepsAreNamedAndEndAfterProgressHeardOne) {
  const int n = 60;
  Grid g(n, n, 0.0, 0.0, 10.0, -9999.0, 1);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) g.cell(c, r, 0) = 100.0 + 0.5 * r + 3.0 * std::sin(0.4 * c) * std::cos(0.3 * r);
  const ts::SoilValues soil{1700.0, 35.0};
  std::vector<std::string> heard;  // "name" at a beginning, "end" after "1" at an ending
  ts::RunContext ctx;
  ctx.step = [&](std::string_view name) { heard.push_back(name.empty() ? "end" : std::string(name)); };
  ctx.progress = [&](double f) {
    if (f == 1.0) heard.push_back("1");
    return ts::ProgressAnswer::Continue;
  };
  const ts::PipelineFields told = ts::pipeline(viewOf(g), soil, {ts::FillMethod::PriorityFlood}, ctx);
  const ts::PipelineFields plain = ts::pipeline(viewOf(g), soil, {ts::FillMethod::PriorityFlood});
  ASSERT_EQ(told.status, ts::Status::Ok);
  const std::vector<std::string> want = {"fill", "1", "end", "slope", "1", "end", "area", "1", "end", "q/T", "1", "end"};
  EXPECT_EQ(heard, want);
  for (const auto& [a, b] : {std::pair{&told.filled, &plain.filled}, std::pair{&told.slope, &plain.slope},
                             std::pair{&told.area, &plain.area}, std::pair{&told.qovert, &plain.qovert}})
    EXPECT_EQ(0, std::memcmp(a->data(), b->data(), static_cast<std::size_t>(n) * n * sizeof(double)));
}

// The thread count of a call: its own setting, else TERRASTAB_THREADS, else the CPUs
// the calling thread may run on; the process-wide setting is left alone.
TEST(CoreApi, ThreadCountOfACall) {
  Grid g(8, 8, 0.0, 0.0, 1.0, -9999.0, 1);
  g.fill(1.0, 0);
  auto threadsSeen = [&](unsigned threads) {
    unsigned seen = 0;
    ts::RunContext ctx;
    ctx.threads = threads;
    ctx.verbose = 1;
    ctx.message = [&](std::string_view) { seen = parallel::threadCount(); };
    EXPECT_EQ(ts::slope(viewOf(g), 0, ctx).status, ts::Status::Ok);
    return seen;
  };
  parallel::setThreadCount(3);
  EXPECT_EQ(threadsSeen(5), 5u);
  EXPECT_EQ(parallel::threadCount(), 3u);
  parallel::setThreadCount(0);

  ASSERT_EQ(unsetenv("TERRASTAB_THREADS"), 0);
  std::thread pinned([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(ts::defaultThreadCount(), 1u);
    EXPECT_EQ(threadsSeen(0), 1u);
    ASSERT_EQ(setenv("TERRASTAB_THREADS", "6", 1), 0);
    EXPECT_EQ(ts::defaultThreadCount(), 6u);
    EXPECT_EQ(threadsSeen(0), 6u);
    ASSERT_EQ(setenv("TERRASTAB_THREADS", "zero", 1), 0);
    EXPECT_EQ(threadsSeen(0), 1u);
  });
  pinned.join();
  ASSERT_EQ(unsetenv("TERRASTAB_THREADS"), 0);
}

// Where the exported path ends the process or cannot be called wrongly, this
// interface answers with a status and writes nothing.
TEST(CoreApi, StatusesForBadCalls) {
  Grid a(4, 3, 0.0, 0.0, 1.0, -9999.0, 1);
  Grid b(3, 4, 0.0, 0.0, 1.0, -9999.0, 1);
  a.fill(1.0, 0);
  b.fill(2.0, 0);
  std::vector<double> out(12, 5.0);
  const ts::FieldBuffer buf{out.data(), 4, 3};
  EXPECT_EQ(ts::combine(viewOf(a), viewOf(b), buf, ts::Arithmetic::Add), ts::Status::UnequalGrids);
  EXPECT_EQ(ts::combine(viewOf(a), viewOf(b), ts::Arithmetic::Subtract).status, ts::Status::UnequalGrids);
  EXPECT_EQ(ts::qOverT(viewOf(a), viewOf(b), buf, ts::Soil{}), ts::Status::UnequalGrids);
  EXPECT_EQ(out, std::vector<double>(12, 5.0));

  ts::FieldView bad = viewOf(a);
  bad.data = nullptr;
  EXPECT_EQ(ts::slope(bad).status, ts::Status::BadArgument);
  bad = viewOf(a);
  bad.rowStride = 2;
  EXPECT_EQ(ts::curvature(bad).status, ts::Status::BadArgument);
  EXPECT_EQ(ts::slope(viewOf(a), ts::FieldBuffer{out.data(), 3, 4}), ts::Status::BadArgument);
  EXPECT_EQ(ts::fill(viewOf(a), ts::FillMethod::Raise, {0.0, 100}).status, ts::Status::BadArgument);
  ts::RunContext negative;
  negative.verbose = -1;
  EXPECT_EQ(ts::checkSinks(viewOf(a), negative).status, ts::Status::BadArgument);
  a.cell(1, 1, 0) = INFINITY;
  std::string text;
  ts::RunContext ctx;
  ctx.message = [&](std::string_view t) { text += t; };
  EXPECT_EQ(ts::slope(viewOf(a), 0, ctx).status, ts::Status::BadData);
  EXPECT_NE(text.find("need finite elevations"), std::string::npos);
}

// The area of a cell size whose square underflows once never finished: it is
// refused with the value, and the caller's buffer is left alone.
TEST(CoreApi, AreaRefusesACellSizeWhoseSquareLeavesTheDoubles) {
  std::vector<double> z(20 * 20);
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c) z[static_cast<std::size_t>(r * 20 + c)] = 100.0 - r - 0.5 * c;
  for (const auto& [size, text, refused] : std::vector<std::tuple<double, const char*, bool>>{
           {1e-200, "cell size 1e-200 ", true}, {1e-160, "cell size 1e-160 ", true},
           {1e154, "cell size 1e+154 ", true}, {1e-100, "", false}}) {
    SCOPED_TRACE(size);
    ts::FieldView dem{z.data(), 20, 20};
    dem.header.cellsize = dem.header.xcellsize = dem.header.ycellsize = size;
    std::string said;
    ts::RunContext ctx;
    ctx.message = [&](std::string_view t) { said += t; };
    std::vector<double> out(z.size(), 7.0);
    const ts::Status s = ts::area(dem, ts::FieldBuffer{out.data(), 20, 20}, {}, ctx);
    if (!refused) {
      EXPECT_EQ(s, ts::Status::Ok) << said;
      EXPECT_GT(out[5 * 20 + 5], 0.0);
      continue;
    }
    EXPECT_EQ(s, ts::Status::BadData);
    EXPECT_NE(said.find(std::string("grid in memory: ") + text + "is outside the range"), std::string::npos) << said;
    EXPECT_EQ(out, std::vector<double>(z.size(), 7.0));
    EXPECT_EQ(ts::area(dem, {}, ctx).status, ts::Status::BadData);
  }
}

// A sink count, as the operation's counting report level gives it.
TEST(CoreApi, CheckSinksCounts) {
  testutil::TempDir dir;
  const std::string dem = dir.file("dem.asc");
  const Grid g = terrainFile(11, dem);
  const ts::SinkCount n = ts::checkSinks(viewOf(g));
  ASSERT_EQ(n.status, ts::Status::Ok);
  EXPECT_EQ(n.sinks, testutil::capture([&] { return do_CheckSinks(dem.c_str(), FORMAT_ARCINFO, -1); }).status);
  EXPECT_GT(n.sinks, 0);
  const ts::FieldResult filled = ts::fill(viewOf(g), ts::FillMethod::PriorityFlood);
  EXPECT_EQ(ts::checkSinks(filled.field.view()).sinks, 0);
}

// An exception inside an operation is reported by what it is.
TEST(OperationFrame, ExceptionsBecomeTheirStatuses) {
  struct Case {
    const char* name;
    std::function<GridStatus()> body;
    GridStatus expected;
  };
  const Case cases[] = {
      {"bad_alloc", []() -> GridStatus { throw std::bad_alloc(); }, GRID_NO_MEMORY},
      {"length_error", []() -> GridStatus { return static_cast<GridStatus>(std::vector<double>(SIZE_MAX / 2).size()); },
       GRID_NO_MEMORY},
      {"system_error", []() -> GridStatus { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       GRID_NO_MEMORY},
      {"invalid_argument", []() -> GridStatus { throw std::invalid_argument("x"); }, GRID_BAD_ARGUMENT},
      {"out_of_range", []() -> GridStatus { throw std::out_of_range("x"); }, GRID_BAD_ARGUMENT},
      {"runtime_error", []() -> GridStatus { throw std::runtime_error("x"); }, GRID_BAD_DATA},
      {"ok", []() -> GridStatus { return GRID_OK; }, GRID_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(runOperation(c.body), c.expected) << c.name;
}
