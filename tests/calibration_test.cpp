// Calibration: the per-set scoring against model::validate and plain counts on
// random inputs, the search plans (grid order, Latin hypercube strata, seeds),
// and terrastab-ops calibrate on a model-made inventory (cells unstable at known
// parameters, plus seeded noise): the best set recovers them, per zone too; zones
// and folds partition the cells; the same table for threads 1 and 2; the best map
// is the q/T run's own grid; usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "model/calibration.h"
#include "model/validation.h"
#include "raster_fixture.h"
#include "terrastab/core.h"
#include "test_util.h"

namespace {

using model::Scores;

// Scores one set of values as the calibration does. The landslide cells' values go to begin() as a
// block, then each other cell is added singly, and finish() turns the tallies into scores. Nothing
// is filtered here, so values must hold no nodata cell.
Scores scoreOf(const std::vector<double>& values, const std::vector<std::uint8_t>& mask) {
  std::vector<double> slides;
  for (std::size_t k = 0; k < values.size(); ++k)
    if (mask[k]) slides.push_back(values[k]);
  model::Scorer scorer;
  scorer.begin(slides);
  for (std::size_t k = 0; k < values.size(); ++k)
    if (!mask[k]) scorer.addOther(values[k]);
  return scorer.finish();
}

TEST(CalibrationScores, MatchValidateAndPlainCounts) {
  const testutil::Seed seed;
  std::mt19937 rng(seed);
  for (int round = 0; round < 200; ++round) {
    // The size runs from 1 to 400. A single cell is either a landslide or not, so one class is
    // then empty and the AUC undefined, a case the rounds should also meet.
    const std::size_t n = 1 + rng() % 400;
    // Half the rounds on a few levels (many ties, the unconditional ends), half continuous.
    const bool levels = round % 2 == 0;
    std::vector<double> values(n);
    std::vector<std::uint8_t> mask(n);
    std::uniform_real_distribution<double> u(-6.0, 1.0);
    // The value -3.1 sits exactly on the limit of the unstable classes, so it shows whether the
    // scorer compares with < or <=.
    const double ends[] = {-10.0, 10.0, -3.1, -2.8};
    for (std::size_t k = 0; k < n; ++k) {
      // On the level rounds about one cell in five takes an end, and the others are rounded to
      // half steps: a draw of -2.8 doubles to -5.6, rounds to -6 and becomes -3.0. Repeats between
      // landslide and other cells are what exercise the handling of ties.
      values[k] = levels ? (rng() % 5 == 0 ? ends[rng() % 4] : std::round(u(rng) * 2.0) / 2.0) : u(rng);
      mask[k] = rng() % 5 == 0 ? 1 : 0;
    }
    SCOPED_TRACE("round " + std::to_string(round) + ", cells " + std::to_string(n));
    const Scores s = scoreOf(values, mask);
    // The values lie between -10 and 10, so none equals the nodata value -9999 and both sides
    // score the same n cells.
    const model::Validation v = model::validate(values.data(), -9999.0, mask.data(), n);
    EXPECT_EQ(s.landslideCells, v.landslideCells);
    EXPECT_EQ(s.validCells, v.validCells);
    // The plain counts below divide by the size of each class, so a round without an AUC ends
    // here, after its cell counts have been compared.
    if (std::isnan(v.auc)) {
      EXPECT_TRUE(std::isnan(s.auc));
      continue;
    }
    EXPECT_EQ(s.auc, v.auc);  // the same integer count, the same rounding

    // TSS of the unstable classes and the best TSS, by plain counts over every threshold.
    const double n1 = static_cast<double>(v.landslideCells), n0 = static_cast<double>(v.validCells - v.landslideCells);
    // The share of landslide cells below t minus the share of other cells below t. With 3 of 4
    // landslide cells and 1 of 10 others caught it gives 0.75 - 0.1 = 0.65. The flag strict leaves
    // out cells equal to t, as the fixed limit needs, while the search for the best threshold
    // includes them.
    auto tssAt = [&](double t, bool strict) {
      double tp = 0, fp = 0;
      for (std::size_t k = 0; k < n; ++k)
        if (strict ? values[k] < t : values[k] <= t) (mask[k] ? tp : fp) += 1;
      return tp / n1 - fp / n0;
    };
    EXPECT_EQ(s.tss, tssAt(-3.1, true));
    // The start is the threshold that catches no cell: both shares are 0, so the TSS is 0. A real
    // threshold has to beat that, and because the set runs upwards and the test is a strict >, the
    // lowest of several equally good thresholds is kept.
    double best = 0.0, threshold = -INFINITY;
    std::set<double> distinct(values.begin(), values.end());
    for (double t : distinct)
      if (const double x = tssAt(t, false); x > best) {
        best = x;
        threshold = t;
      }
    EXPECT_NEAR(s.tssBest, best, 1e-15);
    // When no threshold beats 0, only the score is compared and the scorer's threshold is left
    // open.
    if (best > 0) {
      EXPECT_EQ(s.tssBestThreshold, threshold);
    }
    // Counted with a strict < as in the TSS above, so a cell at exactly -3.1 is not unstable.
    std::uint64_t unstable = 0, unstableSlides = 0;
    for (std::size_t k = 0; k < n; ++k)
      if (values[k] < -3.1) {
        ++unstable;
        unstableSlides += mask[k];
      }
    EXPECT_EQ(s.unstableCells, unstable);
    EXPECT_EQ(s.unstableLandslideCells, unstableSlides);
  }
}

// Each call passes a score with its set's index, twice over. The indexes are chosen to favour the
// loser wherever an earlier criterion should decide, so a wrong order of the tie-breaks shows up.
TEST(CalibrationScores, RankingAndTies) {
  Scores a, b;
  a.auc = b.auc = 0.8;
  a.areaShare = 0.2;
  b.areaShare = 0.1;
  // Set b wins with the later index 5, so the area share is looked at before the order of the
  // sets.
  EXPECT_TRUE(model::ranksAbove(b, 5, a, 1, model::Objective::Auc));  // smaller unstable area
  b.areaShare = 0.2;
  EXPECT_TRUE(model::ranksAbove(a, 1, b, 5, model::Objective::Auc));  // then the earlier set
  b.auc = NAN;
  // A comparison with NaN is false either way, so the ranking has to treat it explicitly. Here a
  // wins in spite of its later index 9.
  EXPECT_TRUE(model::ranksAbove(a, 9, b, 0, model::Objective::Auc));  // NaN below any number
  std::vector<Scores> all(3);
  all[0].auc = 0.6;
  all[1].auc = 0.9;
  all[2].auc = 0.9;
  all[2].areaShare = -1;  // never real; only the order matters here
  // Sets 1 and 2 tie at 0.9, and the smaller area share of set 2 outweighs its later place.
  EXPECT_EQ(model::bestIndex(all, 0, 1, 3, model::Objective::Auc), 2u);
}

// Fills only density (parameter 0) and friction angle (parameter 1) and leaves the rest at their
// defaults. A text that does not parse is reported as a failure, but the plan is still returned.
model::SearchPlan plan(const char* density, const char* phi) {
  model::SearchPlan p;
  std::string why;
  EXPECT_TRUE(model::parseParameterText(density, p.parameters[0], why));
  EXPECT_TRUE(model::parseParameterText(phi, p.parameters[1], why));
  return p;
}

TEST(CalibrationPlans, GridOrderAndSteps) {
  model::SearchPlan p = plan("1600:1800:100", "30:32:0.5");
  ASSERT_EQ(model::planRefusal(p), "");
  const auto sets = model::makeSets(p);
  // Both ends of a range count: 1600, 1700 and 1800 make 3 densities, 30 to 32 by 0.5 makes 5
  // angles, and 3 times 5 is 15 sets.
  ASSERT_EQ(sets.size(), 15u);
  EXPECT_EQ(sets[0][0], 1600);
  EXPECT_EQ(sets[0][1], 30);
  EXPECT_EQ(sets[1][1], 30.5);  // the last parameter runs fastest
  EXPECT_EQ(sets[14][0], 1800);
  EXPECT_EQ(sets[14][1], 32);
  // 0.1 steps land on the numbers typed, not 0.30000000000000004.
  p = plan("1700", "30:31:0.1");
  const auto tenths = model::makeSets(p);
  ASSERT_EQ(tenths.size(), 11u);
  // EXPECT_EQ compares doubles exactly, so the fourth angle must be the very double that the
  // literal 30.3 gives, and a sum of steps that drifts in the last bit would fail.
  EXPECT_EQ(tenths[3][1], 30.3);
}

TEST(CalibrationPlans, LatinHypercubeStrataAndSeeds) {
  model::SearchPlan p = plan("1500:2000", "25:45");
  p.kind = model::SearchKind::LatinHypercube;
  p.lhsSets = 40;
  p.seed = 11;
  ASSERT_EQ(model::planRefusal(p), "");
  const auto sets = model::makeSets(p);
  ASSERT_EQ(sets.size(), 40u);
  // With 40 sets each range is cut into 40 strata, 12.5 wide for density and 0.5 wide for the
  // angle.
  const double lo[2] = {1500, 25}, width[2] = {500.0 / 40, 20.0 / 40};
  for (int q = 0; q < 2; ++q) {
    std::vector<int> hits(40, 0);
    // The stratum of a sample is its distance from the lower end in whole widths: a density of
    // 1531 gives 31 / 12.5 = 2.48, so stratum 2. With 40 samples and 40 strata, one hit each means
    // that none is empty or doubled.
    for (const auto& s : sets) ++hits[static_cast<std::size_t>(std::floor((s[q] - lo[q]) / width[q]))];
    for (int h : hits) EXPECT_EQ(h, 1) << "parameter " << q;  // each stratum once
  }
  // The sets depend on the plan alone: the same seed repeats them exactly, and another seed must
  // move them.
  EXPECT_EQ(model::makeSets(p), sets);
  p.seed = 12;
  EXPECT_NE(model::makeSets(p), sets);
  // Refusals: a range without lhs, a step with lhs, ends outside the domain.
  model::SearchPlan q = plan("1700", "25:45");
  EXPECT_NE(model::planRefusal(q).find("--search lhs:N"), std::string::npos);
  q = plan("1700", "25:45:1");
  q.kind = model::SearchKind::LatinHypercube;
  q.lhsSets = 5;
  EXPECT_NE(model::planRefusal(q).find("without a step"), std::string::npos);
  q = plan("1700", "0:45:5");
  // The message has to name the option and the end that is out of its domain, here the lower end
  // 0, and not just refuse the range.
  EXPECT_NE(model::planRefusal(q).find("--friction-angle 0"), std::string::npos);
}

// ---- terrastab-ops calibrate ---------------------------------------------------------

const std::string kDem = std::string(TERRASTAB_EXAMPLES) + "/dem.asc";

// Runs the built terrastab-ops as a separate process, so the tests see what a user does: exit
// status, standard output and error text.
testutil::Output ops(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TERRASTAB_OPS_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return testutil::run(argv);
}

// The header is kept as text and not parsed, so a grid copied from another one is written back
// with the same size, position and nodata lines.
struct AsciiGrid {
  std::string header;  // six lines
  std::vector<std::vector<double>> rows;
};

AsciiGrid readAscii(const std::string& name) {
  std::istringstream in(testutil::readText(name));
  AsciiGrid g;
  std::string line;
  // The count is tested before getline, so the loop stops without swallowing the seventh line,
  // which is the first row of cells.
  for (int k = 0; k < 6 && std::getline(in, line); ++k) g.header += line + "\n";
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::vector<double> r;
    for (double v; row >> v;) r.push_back(v);
    if (!r.empty()) g.rows.push_back(r);
  }
  return g;
}

void writeAscii(const std::string& name, const AsciiGrid& g) {
  std::string text = g.header;
  char cell[40];
  for (const auto& r : g.rows) {
    for (std::size_t c = 0; c < r.size(); ++c) {
      // Seventeen significant digits are enough to read back the same double, so a grid passes
      // through the file unchanged. The longest such number has 24 characters, which fits the
      // buffer with its leading space.
      std::snprintf(cell, sizeof cell, "%s%.17g", c ? " " : "", r[c]);
      text += cell;
    }
    text += "\n";
  }
  testutil::writeText(name, text);
}

// Returns the last count lines with their final newline, or the whole text if it has fewer. For
// "a\nb\nc\n" and 1 it steps over the final newline, finds the one before c, and returns "c\n".
std::string lastLines(const std::string& text, int count) {
  std::size_t at = text.size();
  if (at > 0 && text[at - 1] == '\n') --at;
  // At position 0 there is nothing further left, and at - 1 would wrap round to a huge index, so
  // that case is turned into npos by hand.
  for (int k = 0; k < count && at != std::string::npos; ++k) at = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at + 1);
}

// Each test gets a fresh fixture, with its own directory holding the filled terrain (f.asc), the
// area (a.asc) and the slope (s.asc). A test makes an inventory from a model run, writes it as
// inv.asc, and only then runs calibrate with base() and its own options, because base() names that
// file.
class CalibrateCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The terrain once, written as the q/T run reads it.
    ASSERT_EQ(ops({"remove-sinks", kDem, "--fill", "priority-flood", "-o", dir_.file("f.asc"), "-q"}).status, 0);
    // Area and slope both read the filled terrain, so the order matters. A failed assertion in
    // SetUp also keeps the test body from running on missing files.
    ASSERT_EQ(ops({"area", dir_.file("f.asc"), "-o", dir_.file("a.asc"), "-q"}).status, 0);
    ASSERT_EQ(ops({"slope", dir_.file("f.asc"), "-o", dir_.file("s.asc"), "-q"}).status, 0);
  }
  // log10(q/T) of the cohesive model at a friction angle and cohesion.
  AsciiGrid qovert(const std::string& phi, const std::string& cohesion) {
    // Angle and cohesion are part of the name, as in q34-2000.asc, so maps for several parameter
    // pairs can lie side by side in one directory.
    const std::string out = dir_.file("q" + phi + "-" + cohesion + ".asc");
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles
    // only in functions returning void.
    EXPECT_EQ(ops({"qovert-cohesive", dir_.file("s.asc"), dir_.file("a.asc"), "--density", "1700", "--friction-angle",
                   phi, "--soil-depth", "1", "--cohesion", cohesion, "-o", out, "-q"})
                  .status,
              0);
    return readAscii(out);
  }
  // The unstable cells of q (log10 q/T below -3.1) with a share of cells flipped at random.
  AsciiGrid inventoryOf(const AsciiGrid& q, double noise) {
    // The generator starts afresh from the seed on each call, so the same map and noise always
    // give the same inventory.
    std::mt19937 rng(seed_);
    std::bernoulli_distribution flip(noise);
    AsciiGrid inv = q;
    for (auto& r : inv.rows)
      for (double& v : r) {
        // The nodata value -9999 is itself below -3.1, so without the first test all nodata cells
        // would count as unstable.
        const bool unstable = v != -9999 && v < -3.1;
        // The != works as an exclusive or: an unstable cell that is flipped becomes 0, a stable
        // one that is flipped becomes 1. One draw is made for every cell, nodata cells included,
        // so the result holds only 0 and 1.
        v = (unstable != flip(rng)) ? 1.0 : 0.0;
      }
    return inv;
  }
  // The arguments shared by most runs. Density and soil depth are fixed here, while friction angle
  // and cohesion are left for the test to append.
  std::vector<std::string> base() {
    return {"calibrate", "--slope", dir_.file("s.asc"), "--area", dir_.file("a.asc"), "--inventory", dir_.file("inv.asc"),
            "--density", "1700", "--soil-depth", "1", "-q"};
  }
  testutil::TempDir dir_;
  // The inventories' noise: a recovery a correct search misses with some noise draws
  // from a fixed seed unless TERRASTAB_TEST_SEED asks for another.
  const testutil::Seed seed_{20261218};
};

TEST_F(CalibrateCommand, RecoversTheParametersOfAModelMadeInventory) {
  writeAscii(dir_.file("inv.asc"), inventoryOf(qovert("34", "2000"), 0.02));
  // The unstable classes' TSS finds both parameters. The AUC is a ranking, nearly as
  // high along a ridge of angle and cohesion pairs that trade off, where the noise
  // can tip it to a neighbour: it is asked for the angle alone.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"tss", "1000:3000:500"}, {"tss-best", "1000:3000:500"}, {"auc", "2000"}};
  // The first two cases search 9 angles by 5 cohesions, 45 sets each; the AUC case has cohesion
  // fixed and searches 9.
  for (const auto& [objective, cohesion] : cases) {
    auto args = base();
    args.insert(args.end(), {"--friction-angle", "30:38:1", "--cohesion", cohesion, "--objective", objective});
    const testutil::Output r = ops(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lastLines(r.out, 1), "--density 1700 --friction-angle 34 --soil-depth 1 --cohesion 2000\n") << objective;
  }
}

TEST_F(CalibrateCommand, RecoversEachZonesParameters) {
  // Columns 0..99 made at 32 degrees and 1500 N/m2, the others at 36 and 2500.
  const AsciiGrid west = qovert("32", "1500"), east = qovert("36", "2500");
  // Both start as copies of west: mixed keeps its western cells, while zones takes over only its
  // header and size, as every cell is overwritten below.
  AsciiGrid mixed = west, zones = west;
  for (std::size_t r = 0; r < mixed.rows.size(); ++r)
    for (std::size_t c = 0; c < mixed.rows[r].size(); ++c) {
      if (c >= 100) mixed.rows[r][c] = east.rows[r][c];
      // The zone numbers 3 and 8 neither start at 0 nor follow each other, so the output shows
      // whether they are carried through as labels.
      zones.rows[r][c] = c < 100 ? 3 : 8;
    }
  writeAscii(dir_.file("inv.asc"), inventoryOf(mixed, 0.01));
  writeAscii(dir_.file("zones.asc"), zones);
  auto args = base();
  // Ranked by the unstable classes' TSS: over half the grid, the AUC (a ranking) is
  // nearly as high at neighbouring angle and cohesion pairs that trade off.
  args.insert(args.end(), {"--objective", "tss", "--friction-angle", "30:38:1", "--cohesion", "1000:3000:500", "--zones",
                           dir_.file("zones.asc"), "--table", dir_.file("t.csv"), "--best-output",
                           dir_.file("best.asc")});
  const testutil::Output r = ops(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lastLines(r.out, 2),
            "zone 3: --density 1700 --friction-angle 32 --soil-depth 1 --cohesion 1500\n"
            "zone 8: --density 1700 --friction-angle 36 --soil-depth 1 --cohesion 2500\n");
  // The combined map: each zone's cells as the q/T run gives them at its best set.
  const AsciiGrid best = readAscii(dir_.file("best.asc"));
  ASSERT_EQ(best.rows.size(), mixed.rows.size());
  for (std::size_t row = 0; row < best.rows.size(); ++row)
    for (std::size_t c = 0; c < best.rows[row].size(); ++c)
      ASSERT_EQ(best.rows[row][c], mixed.rows[row][c]) << row << " " << c;

  // The zones partition the cells: per set, their valid and landslide cells add up
  // to those of the run without zones.
  auto whole = base();
  // No objective is given, as the columns compared are plain cell counts, which do not depend on
  // how the sets are ranked.
  whole.insert(whole.end(), {"--friction-angle", "30:38:1", "--cohesion", "1000:3000:500", "--table", dir_.file("w.csv")});
  ASSERT_EQ(ops(whole).status, 0);
  // Picks a column by its header name, because the zoned table has an extra zone column that
  // shifts all later ones by one place.
  auto column = [](const std::string& csv, const std::string& name) {
    std::istringstream in(csv);
    std::string line, cell;
    std::getline(in, line);
    std::istringstream head(line);
    int at = 0, found = -1;
    while (std::getline(head, cell, ',')) {
      if (cell == name) found = at;
      ++at;
    }
    std::vector<std::string> values;
    while (std::getline(in, line)) {
      std::istringstream row(line);
      for (int k = 0; std::getline(row, cell, ','); ++k)
        if (k == found) values.push_back(cell);
    }
    return values;
  };
  const std::string zoned = testutil::readText(dir_.file("t.csv")), plain = testutil::readText(dir_.file("w.csv"));
  for (const char* name : {"valid_cells", "landslide_cells", "unstable_cells"}) {
    const auto z = column(zoned, name), w = column(plain, name);
    ASSERT_EQ(z.size(), 2 * w.size());
    for (std::size_t s = 0; s < w.size(); ++s)
      EXPECT_EQ(std::stoull(z[s]) + std::stoull(z[s + w.size()]), std::stoull(w[s])) << name << " set " << s + 1;
  }
}

TEST_F(CalibrateCommand, FoldsPartitionTheCellsAndThreadsChangeNothing) {
  writeAscii(dir_.file("inv.asc"), inventoryOf(qovert("34", "2000"), 0.02));
  std::string tables[2], outs[2];
  for (int t = 0; t < 2; ++t) {
    auto args = base();
    // Put in front of the command name, since --threads belongs to the program as a whole and not
    // to calibrate.
    args.insert(args.begin(), {"--threads", t == 0 ? "1" : "2"});
    args.insert(args.end(), {"--friction-angle", "30:38", "--cohesion", "1000:3000", "--search", "lhs:60", "--seed",
                             "5", "--cross-validate", "4", "--table", dir_.file("t.csv")});
    const testutil::Output r = ops(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Both runs write the same t.csv, so it is read before the next run replaces it.
    tables[t] = testutil::readText(dir_.file("t.csv"));
    outs[t] = r.out;
  }
  EXPECT_EQ(tables[0], tables[1]);
  EXPECT_EQ(outs[0], outs[1]);
  // The folds' held-out cells add up to the valid cells, their landslide cells to the inventory's.
  std::istringstream in(outs[0]);
  std::string line;
  std::uint64_t cells = 0, slides = 0, folds = 0;
  bool inside = false;
  while (std::getline(in, line)) {
    // Searching backwards from position 0 can only match at the start of the line, so this tests
    // for the heading of the fold table. Its rows follow until the first empty line.
    if (line.rfind("fold", 0) == 0) {
      inside = true;
      continue;
    }
    if (line.empty()) inside = false;
    if (!inside) continue;
    std::istringstream row(line);
    std::uint64_t fold = 0, c = 0, l = 0;
    row >> fold >> c >> l;
    cells += c;
    slides += l;
    ++folds;
  }
  EXPECT_EQ(folds, 4u);
  std::istringstream csv(tables[0]);
  // The first getline passes over the header, and the second leaves set 1 in line.
  std::getline(csv, line);
  std::getline(csv, line);
  std::vector<std::string> cellsOfRow;
  std::istringstream row(line);
  for (std::string c; std::getline(row, c, ',');) cellsOfRow.push_back(c);
  // set, density, friction_angle, soil_depth, cohesion, 6 objectives, valid_cells, landslide_cells
  EXPECT_EQ(cells, std::stoull(cellsOfRow[11]));
  EXPECT_EQ(slides, std::stoull(cellsOfRow[12]));
}

TEST_F(CalibrateCommand, BestMapIsTheQOverTRunsGridAndAucIsValidates) {
  writeAscii(dir_.file("inv.asc"), inventoryOf(qovert("34", "2000"), 0.05));
  auto args = base();
  // A GeoTIFF keeps the doubles: validate of a text map scores its values as written
  // to 15 digits, where two cells may tie that the calibration told apart.
  args.insert(args.end(), {"--friction-angle", "33:35:1", "--cohesion", "2000", "--best-output", dir_.file("best.tif")});
  const testutil::Output r = ops(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // The map of the set it found best, whichever the noise made it.
  const std::string best = lastLines(r.out, 1);
  const std::size_t at = best.find("--friction-angle ");
  ASSERT_NE(at, std::string::npos) << r.out;
  // The 17 is the length of "--friction-angle " with its space, and the value ends at the next
  // space. It stays text, so the q/T run gets exactly the digits that calibrate printed.
  const std::string angle = best.substr(at + 17, best.find(' ', at + 17) - (at + 17));
  ASSERT_EQ(ops({"qovert-cohesive", dir_.file("s.asc"), dir_.file("a.asc"), "--density", "1700", "--friction-angle",
                 angle, "--soil-depth", "1", "--cohesion", "2000", "-o", dir_.file("want.tif"), "-q"})
                .status,
            0);
  const rasterfixture::Raster got = rasterfixture::readRaster(dir_.file("best.tif")),
                              want = rasterfixture::readRaster(dir_.file("want.tif"));
  ASSERT_EQ(got.cells.size(), want.cells.size());
  // Comparing bytes demands the same bits in every cell, nodata included, and would also accept
  // equal NaN cells, which == never does.
  EXPECT_EQ(std::memcmp(got.cells.data(), want.cells.data(), got.cells.size() * sizeof(double)), 0);
  const testutil::Output v = ops({"validate", dir_.file("best.tif"), "--inventory", dir_.file("inv.asc"), "-q"});
  ASSERT_EQ(v.status, 0) << v.err;
  const std::string auc = lastLines(v.out, 1).substr(4);  // "AUC x"
  // The newline is cut off and a space put on both sides, so that 0.91 cannot match inside 0.912.
  EXPECT_NE(r.out.find(" " + auc.substr(0, auc.size() - 1) + " "), std::string::npos) << r.out << auc;
}

// --plot: the ranking objective over the first searched parameter, a legend line for
// each value of the second, the best set's objective named; as the PDF's text reads.
TEST_F(CalibrateCommand, PlotShowsTheObjectiveOverTheSearchedParameters) {
  writeAscii(dir_.file("inv.asc"), inventoryOf(qovert("34", "2000"), 0.02));
  auto args = base();
  args.insert(args.end(), {"--friction-angle", "32:36:1", "--cohesion", "1500:2500:500", "--objective", "tss",
                           "--table", dir_.file("t.csv"), "--plot", dir_.file("p.pdf"), "--title", "Fit at the test site"});
  const testutil::Output r = ops(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // The final "-" sends the extracted text to standard output, where it can be searched. The test
  // needs pdftotext installed at this path.
  const testutil::Output text = testutil::run({"/usr/bin/pdftotext", "-raw", dir_.file("p.pdf"), "-"});
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* said : {"Fit at the test site", "friction_angle (degrees)", "tss", "cohesion 1500",
                                  "cohesion 2000", "cohesion 2500"})
    EXPECT_NE(text.out.find(said), std::string::npos) << said << " in " << text.out;
  // The best set's objective, as the table's first line under its header gives it.
  const std::string table = testutil::readText(dir_.file("t.csv"));
  std::istringstream rows(table);
  std::string header, line, bestTss;
  std::getline(rows, header);
  // The table is in the order of the sets, not ranked, so the best value is the maximum over all
  // rows. A TSS cannot fall below -1, so the first row always replaces -2.
  double best = -2.0;
  while (std::getline(rows, line)) {
    std::vector<std::string> cells;
    std::istringstream split(line);
    for (std::string c; std::getline(split, c, ',');) cells.push_back(c);
    std::vector<std::string> names;
    std::istringstream hs(header);
    for (std::string c; std::getline(hs, c, ',');) names.push_back(c);
    const auto at = std::find(names.begin(), names.end(), "tss") - names.begin();
    best = std::max(best, std::stod(cells.at(static_cast<std::size_t>(at))));
  }
  char shown[32];
  // The plot's label carries four significant digits, so a best TSS of 0.93127 would be looked for
  // as "best 0.9313".
  std::snprintf(shown, sizeof shown, "best %.4g", best);
  EXPECT_NE(text.out.find(shown), std::string::npos) << shown << " in " << text.out;
}

TEST_F(CalibrateCommand, UsageErrors) {
  // An inventory without noise that is valid in itself, so that a refusal comes from the options
  // under test.
  writeAscii(dir_.file("inv.asc"), inventoryOf(qovert("34", "2000"), 0.0));
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--friction-angle", "30:38", "--cohesion", "2000"}, "--search lhs:N"},
      {{"--friction-angle", "30:38:1", "--cohesion", "2000", "--search", "lhs:10"}, "without a step"},
      {{"--friction-angle", "38:30:1", "--cohesion", "2000"}, "above the maximum"},
      {{"--friction-angle", "30:38:0", "--cohesion", "2000"}, "not above 0"},
      {{"--friction-angle", "30", "--cohesion", "2000", "--seed", "3"}, "--seed"},
      {{"--friction-angle", "30", "--cohesion", "2000", "--zones", kDem, "--cross-validate", "3"}, "not offered"},
      {{"--friction-angle", "nonsense", "--cohesion", "2000"}, "neither a number"},
      {{"--friction-angle", "30", "--cohesion", "2000", "--plot", dir_.file("p.png")}, "over a searched parameter"},
      {{"--friction-angle", "30:38", "--cohesion", "1000:3000", "--search", "lhs:5", "--plot", dir_.file("p.png")},
       "a Latin hypercube's sets are scattered"},
      {{"--friction-angle", "30:38:1", "--cohesion", "1000:3000:500", "--zones", kDem, "--plot", dir_.file("p.png")},
       "a line per zone"},
      {{"--friction-angle", "30:38:1", "--cohesion", "2000", "--plot", dir_.file("p.txt")}, "no picture format"},
      {{"--friction-angle", "30:38:1", "--cohesion", "2000", "--title", "t"}, "--title names the plot"},
  };
  for (const auto& [extra, said] : cases) {
    auto args = base();
    args.insert(args.end(), extra.begin(), extra.end());
    // Each case asks for a table as well, so its absence afterwards shows that the command refused
    // before writing any output.
    args.insert(args.end(), {"--table", dir_.file("t.csv")});
    const testutil::Output r = ops(args);
    EXPECT_EQ(r.status, 2) << extra[1] << ": " << r.err;
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_FALSE(testutil::exists(dir_.file("t.csv")));
    EXPECT_FALSE(testutil::exists(dir_.file("p.png")));
  }
  // Three searched parameters draw no lines.
  const testutil::Output three = ops({"calibrate", "--slope", dir_.file("s.asc"), "--area", dir_.file("a.asc"),
                                      "--inventory", dir_.file("inv.asc"), "--density", "1600:1800:100",
                                      "--friction-angle", "30:32:1", "--soil-depth", "1", "--cohesion",
                                      "1000:2000:500", "--plot", dir_.file("p.png")});
  EXPECT_EQ(three.status, 2);
  EXPECT_NE(three.err.find("one or two searched parameters, not 3"), std::string::npos) << three.err;
  // The cohesive model needs both of its inputs.
  const testutil::Output r = ops({"calibrate", "--slope", dir_.file("s.asc"), "--area", dir_.file("a.asc"),
                                  "--inventory", dir_.file("inv.asc"), "--density", "1700", "--friction-angle", "30",
                                  "--soil-depth", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("go together"), std::string::npos) << r.err;
}

// ---- the in-memory interface's calibrate ---------------------------------------------

// The fields of a text grid as the interface takes them.
struct MemoryGrid {
  std::vector<double> cells;
  // The view borrows the cells and does not own them, so the MemoryGrid has to outlive it and must
  // not be resized while it is in use.
  terrastab::FieldView view() const {
    terrastab::FieldView v{cells.data(), ncols, nrows, 0, {}};
    v.header.cellsize = v.header.xcellsize = v.header.ycellsize = cellsize;
    v.header.nodata = -9999.0;
    return v;
  }
  std::int64_t ncols = 0, nrows = 0;
  double cellsize = 1.0;
};

// Lays the rows end to end, the first row of the text first. The column count is taken from the
// first row, so the grid must have at least one row and all rows the same length.
MemoryGrid memoryGrid(const AsciiGrid& g) {
  MemoryGrid m;
  for (const auto& r : g.rows) m.cells.insert(m.cells.end(), r.begin(), r.end());
  m.nrows = static_cast<std::int64_t>(g.rows.size());
  m.ncols = static_cast<std::int64_t>(g.rows.front().size());
  std::istringstream header(g.header);
  // The header is read as pairs of a word and a number. Only the cell size is kept; the column and
  // row counts come from the cells themselves.
  for (std::string key; header >> key;) {
    double v = 0.0;
    header >> v;
    if (key == "cellsize") m.cellsize = v;
  }
  return m;
}

// Formats a number as the command's table does. NaN is spelled out because printf may print it
// with a sign. Fifteen digits hide rounding in the last bits: 0.30000000000000004 becomes 0.3.
std::string tableText(double v) {
  if (std::isnan(v)) return "nan";
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// The table terrastab-ops calibrate --table writes, made from the interface's result.
std::string csvOf(const terrastab::CalibrationFields& r, const std::vector<int>& columns) {
  static const char* const names[] = {"density", "friction_angle", "soil_depth", "cohesion"};
  std::string text = "set";
  if (!r.zones.empty()) text += ",zone";
  for (int p : columns) text += std::string(",") + names[p];
  text += ",auc,tss,tss_best,tss_best_threshold,landslide_share_unstable,area_share_unstable,valid_cells,"
          "landslide_cells,unstable_cells,unstable_landslide_cells\n";
  // The table runs through all sets of one zone before the next, but the scores are stored set by
  // set. With 2 zones, the third set (s = 2) in the second zone (g = 1) is at 2 * 2 + 1 = 5.
  for (std::size_t g = 0; g < r.groups(); ++g)
    for (std::size_t s = 0; s < r.sets.size(); ++s) {
      // Sets count from 0 in the result and from 1 in the table.
      text += std::to_string(s + 1);
      if (!r.zones.empty()) text += "," + std::to_string(r.zones[g]);
      for (int p : columns) text += "," + tableText(r.sets[s][static_cast<std::size_t>(p)]);
      const terrastab::CalibrationScores& c = r.scores[s * r.groups() + g];
      for (double v : {c.auc, c.tss, c.tssBest, c.tssBestThreshold, c.landslideShare, c.areaShare})
        text += "," + tableText(v);
      for (std::uint64_t n : {c.validCells, c.landslideCells, c.unstableCells, c.unstableLandslideCells})
        text += "," + std::to_string(n);
      text += "\n";
    }
  return text;
}

TEST_F(CalibrateCommand, InMemoryInterfaceGivesTheCommandsTableMapAndFolds) {
  const AsciiGrid q = qovert("34", "2000");
  const AsciiGrid inventory = inventoryOf(q, 0.03);
  writeAscii(dir_.file("inv.asc"), inventory);
  AsciiGrid zones = q, density = q;
  for (std::size_t r = 0; r < zones.rows.size(); ++r)
    for (std::size_t c = 0; c < zones.rows[r].size(); ++c) {
      // The first 60 rows belong to no zone, which tests that both interfaces treat cells outside
      // the zones alike. The rest is split at column 120.
      zones.rows[r][c] = r < 60 ? -9999.0 : (c < 120 ? 2.0 : 5.0);
      // Densities vary from 1500 to 1797 in steps of 3; row 1, column 5 gives 1500 + 3 * 12 =
      // 1536.
      density.rows[r][c] = 1500.0 + 3.0 * static_cast<double>((r * 7 + c) % 100);
    }
  writeAscii(dir_.file("zones.asc"), zones);
  writeAscii(dir_.file("density.asc"), density);
  // Slope and area are read back from the files that the command reads, so both interfaces start
  // from the same doubles.
  const MemoryGrid slope = memoryGrid(readAscii(dir_.file("s.asc"))), area = memoryGrid(readAscii(dir_.file("a.asc")));
  const MemoryGrid inv = memoryGrid(inventory), zoneField = memoryGrid(zones), densityField = memoryGrid(density);

  using terrastab::SearchRange;
  using terrastab::SearchSteps;
  struct Case {
    std::vector<std::string> args;
    terrastab::CalibrationPlan plan;
    terrastab::CalibrationOptions options;
    std::vector<int> columns;  // the table's parameter columns
  };
  terrastab::CalibrationPlan grid;
  grid.density = 1700.0;
  grid.frictionAngle = SearchSteps{30, 38, 2};
  grid.soilDepth = 1.0;
  grid.cohesion = SearchSteps{1000, 3000, 1000};
  grid.cohesive = true;
  // Copied from the grid plan, so soil depth, the cohesive setting and whatever else is not
  // replaced below carry over.
  terrastab::CalibrationPlan lhs = grid;
  lhs.density = densityField.view();
  lhs.frictionAngle = SearchRange{30, 38};
  lhs.cohesion = SearchRange{1000, 3000};
  lhs.search = terrastab::SearchMethod::LatinHypercube;
  lhs.sets = 25;
  lhs.seed = 7;
  terrastab::CalibrationOptions tss, zoned, folds;
  tss.objective = terrastab::Objective::Tss;
  zoned.zones = zoneField.view();
  folds.folds = 3;
  folds.objective = terrastab::Objective::TssBest;
  const std::vector<std::string> gridArgs = {"--density", "1700", "--friction-angle", "30:38:2", "--cohesion",
                                             "1000:3000:1000"};
  std::vector<std::string> lhsArgs = {"--density", dir_.file("density.asc"), "--friction-angle", "30:38", "--cohesion",
                                      "1000:3000", "--search", "lhs:25", "--seed", "7"};
  auto with = [](std::vector<std::string> a, std::vector<std::string> more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  // Each case states the same run twice, as arguments and as a plan with options, and the two must
  // be kept in step. The Latin hypercube case leaves column 0 out, because its density is a map
  // and has no single value per set.
  const std::vector<Case> cases = {
      {with(gridArgs, {"--objective", "tss"}), grid, tss, {0, 1, 2, 3}},
      {lhsArgs, lhs, {}, {1, 2, 3}},
      {with(gridArgs, {"--zones", dir_.file("zones.asc")}), grid, zoned, {0, 1, 2, 3}},
      {with(gridArgs, {"--cross-validate", "3", "--objective", "tss-best"}), grid, folds, {0, 1, 2, 3}},
  };
  for (const Case& k : cases) {
    std::string said;
    for (const std::string& a : k.args) said += a + " ";
    SCOPED_TRACE(said);
    std::vector<std::string> args = {"calibrate", "--slope", dir_.file("s.asc"), "--area", dir_.file("a.asc"),
                                     "--inventory", dir_.file("inv.asc"), "--soil-depth", "1", "-q", "--table",
                                     dir_.file("t.csv"), "--best-output", dir_.file("best.tif")};
    args.insert(args.end(), k.args.begin(), k.args.end());
    const testutil::Output cli = ops(args);
    ASSERT_EQ(cli.status, 0) << cli.err;

    const terrastab::CalibrationFields r =
        terrastab::calibrate(slope.view(), area.view(), inv.view(), k.plan, k.options);
    ASSERT_EQ(r.status, terrastab::Status::Ok) << r.message;
    // The whole table is compared as text, so header, row order, and every digit have to agree.
    EXPECT_EQ(csvOf(r, k.columns), testutil::readText(dir_.file("t.csv")));
    const rasterfixture::Raster best = rasterfixture::readRaster(dir_.file("best.tif"));
    ASSERT_FALSE(r.bestMap.empty());
    ASSERT_EQ(best.cells.size(), static_cast<std::size_t>(r.bestMap.ncols() * r.bestMap.nrows()));
    EXPECT_EQ(std::memcmp(best.cells.data(), r.bestMap.data(), best.cells.size() * sizeof(double)), 0);

    // The folds as the report lists them: fold, cells, landslide cells, best set,
    // its parameters, training and held-out objective.
    std::istringstream out(cli.out);
    std::vector<std::string> reported;
    bool inside = false;
    for (std::string line; std::getline(out, line);) {
      if (line.rfind("fold", 0) == 0) inside = true;
      else if (line.empty()) inside = false;
      else if (inside) {
        std::istringstream cells(line);
        std::string joined;
        // Joining the words with single spaces removes the padding that lines up the report's
        // columns.
        for (std::string c; cells >> c;) joined += (joined.empty() ? "" : " ") + c;
        reported.push_back(joined);
      }
    }
    std::vector<std::string> folded;
    for (const terrastab::CalibrationFold& f : r.folds) {
      // The fold's best set is an index from 0, while the report numbers the sets from 1.
      std::string row = std::to_string(f.fold) + " " + std::to_string(f.cells) + " " +
                        std::to_string(f.landslideCells) + " " + std::to_string(f.bestSet + 1);
      for (int p : k.columns) row += " " + tableText(r.sets[f.bestSet][static_cast<std::size_t>(p)]);
      // The only case with folds ranks by tss-best, so that is the objective its report shows. A
      // fold case with another objective would need its field here.
      row += " " + tableText(f.training.tssBest) + " " + tableText(f.heldOut.tssBest);
      folded.push_back(row);
    }
    EXPECT_EQ(folded, reported);
    EXPECT_EQ(r.folds.size(), static_cast<std::size_t>(k.options.folds));
  }
}

// What the interface refuses says why, and nothing is thrown.
TEST_F(CalibrateCommand, InMemoryInterfaceRefusals) {
  const AsciiGrid q = qovert("34", "2000");
  const MemoryGrid slope = memoryGrid(readAscii(dir_.file("s.asc"))), area = memoryGrid(readAscii(dir_.file("a.asc")));
  const MemoryGrid inv = memoryGrid(inventoryOf(q, 0.0));
  MemoryGrid none = inv, fraction = inv;
  std::fill(none.cells.begin(), none.cells.end(), 0.0);
  // A single fractional cell is enough to make the grid unusable as a zone map.
  fraction.cells[5] = 2.5;
  terrastab::CalibrationPlan plan;
  // A range without a step, while the search method is left at its default, so the plan says
  // nothing about how to pick values from it.
  plan.frictionAngle = terrastab::SearchRange{30, 38};
  terrastab::CalibrationOptions options, zonesFolds, byFraction;
  // The inventory holds only 0 and 1, so it passes as a zone map and the refusal must come from
  // combining zones with folds.
  zonesFolds.zones = inv.view();
  zonesFolds.folds = 2;
  byFraction.zones = fraction.view();
  terrastab::CalibrationPlan steps;
  steps.frictionAngle = terrastab::SearchSteps{30, 38, 1};
  // The members are references, so the plans, options and grids have to be named variables that
  // outlive the list of cases; a temporary would dangle.
  struct Case {
    const terrastab::CalibrationPlan& plan;
    const terrastab::CalibrationOptions& options;
    const MemoryGrid& inventory;
    terrastab::Status status;
    std::string said;
  };
  // The first two cases are wrong in what they ask for and give BadArgument; the last two are
  // wrong in what a grid contains and give BadData.
  const std::vector<Case> cases = {
      {plan, options, inv, terrastab::Status::BadArgument, "Latin hypercube"},
      {steps, zonesFolds, inv, terrastab::Status::BadArgument, "not offered"},
      {steps, options, none, terrastab::Status::BadData, "no landslide cell"},
      {steps, byFraction, inv, terrastab::Status::BadData, "whole numbers"},
  };
  terrastab::RunContext quiet;
  // Swallows the messages, so the expected refusals do not clutter the test output; the text is
  // checked in the result instead.
  quiet.message = [](std::string_view) {};
  for (const Case& k : cases) {
    const terrastab::CalibrationFields r =
        terrastab::calibrate(slope.view(), area.view(), k.inventory.view(), k.plan, k.options, 0, quiet);
    EXPECT_EQ(r.status, k.status) << r.message;
    EXPECT_NE(r.message.find(k.said), std::string::npos) << r.message;
    EXPECT_TRUE(r.bestMap.empty());
  }
}

}  // namespace
