// The public interface's grid files, classes and fill refusals: what the Python
// package stands on, checked here at the C++ boundary (statuses and words, never
// an exception).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "terrastab/assessment.h"
#include "terrastab/core.h"
#include "terrastab/grid_files.h"
#include "test_util.h"

namespace {

namespace ts = terrastab;

TEST(PublicFiles, ReadFailuresAreStatusesWithTheirWords) {
  testutil::TempDir dir;
  const std::string asc = dir.file("g.asc");
  const std::vector<double> v = {1, 2, 3, 4, 5, 6};
  ts::GridWriteOptions text;
  text.format = ts::GridFormat::ArcInfo;
  // The two band cases need a readable text grid on disk, so a failed write stops the test here
  // instead of showing up later as a wrong status.
  ASSERT_EQ(ts::writeGridFile(ts::FieldView{v.data(), 3, 2}, asc, text).status, ts::Status::Ok);
  struct Case {
    std::string path;
    int band;
    ts::Status status;
    std::string words;
  } cases[] = {
      {dir.file("missing.tif"), 1, ts::Status::CantOpen, "missing.tif"},
      {asc, 0, ts::Status::BadArgument, "band numbers start at 1, not 0"},
      {asc, 2, ts::Status::BadArgument, "is a text grid with one band; band 2 does not exist"},
  };
  // Each case asks for a status, a fragment of the message and an empty field. For band 2 the file
  // itself is sound, yet none of its cells may come back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " band " + std::to_string(c.band));
    const ts::GridFile f = ts::readGridFile(c.path, c.band);
    EXPECT_EQ(f.status, c.status);
    EXPECT_NE(f.message.find(c.words), std::string::npos) << f.message;
    EXPECT_TRUE(f.field.empty());
  }
}

// A view with a row stride is written as its cells; the coordinate system and the
// frame come back with them, from a text grid and a GeoTIFF alike.
TEST(PublicFiles, WrittenGridsReadBackWithTheirFrameAndCoordinateSystem) {
  testutil::TempDir dir;
  // Four values per row, of which the 99 is padding beyond the three columns. Cell (0, 1) is
  // therefore element 4, the -9999, and a writer that ignored the stride would put 99 there. The
  // values are exact in single precision too, so the equality checks below hold for either width.
  const std::vector<double> rows = {1.5, 2.5, -1, 99,  //
                                    -9999, 4.25, 5, 99};
  ts::FieldView view{rows.data(), 3, 2, 4};
  view.header = {500000.0, 4000000.0, 10.0, 10.0, 10.0, -9999.0};
  std::string why;
  // A failed lookup becomes an empty string, which the next line turns into a failure that prints
  // the reason.
  const std::string wkt = ts::coordinateSystemWkt("EPSG:32633", why).value_or("");
  ASSERT_FALSE(wkt.empty()) << why;
  for (const auto& [name, format] : {std::pair{"g.asc", ts::GridFormat::ArcInfo},
                                     std::pair{"g.tif", ts::GridFormat::Raster}}) {
    SCOPED_TRACE(name);
    ts::GridWriteOptions how;
    how.format = format;
    how.wkt = wkt;
    how.kind = "slope";
    const ts::FileStatus w = ts::writeGridFile(view, dir.file(name), how);
    ASSERT_EQ(w.status, ts::Status::Ok) << w.message;
    const ts::GridFile f = ts::readGridFile(dir.file(name));
    ASSERT_EQ(f.status, ts::Status::Ok) << f.message;
    // The size is asserted before the cells are indexed, since at() below relies on three columns
    // and two rows.
    ASSERT_EQ(f.field.ncols(), 3);
    ASSERT_EQ(f.field.nrows(), 2);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(f.field.at(c, r), rows[static_cast<std::size_t>(r * 4 + c)]);
    EXPECT_EQ(f.field.header().xllcorner, 500000.0);
    EXPECT_EQ(f.field.header().nodata, -9999.0);
    // EPSG:32633 is UTM zone 33N. Only that fragment is sought, so the two formats may word the
    // rest of the system differently.
    EXPECT_NE(f.wkt.find("33N"), std::string::npos) << f.wkt;
  }
  ts::GridWriteOptions unknown;
  unknown.kind = "elevation-of-the-moon";
  const ts::FileStatus refused = ts::writeGridFile(view, dir.file("m.tif"), unknown);
  EXPECT_EQ(refused.status, ts::Status::BadArgument);
  EXPECT_NE(refused.message.find("one of: "), std::string::npos);
  // No other step writes m.tif, so its absence shows that the refused call left nothing behind.
  EXPECT_FALSE(testutil::exists(dir.file("m.tif")));
}

TEST(PublicFiles, FillRefusalsAndAnUndefinedAucSayWhy) {
  // Near 1e12 neighbouring doubles lie about 0.00012 apart, so adding 1e-9 gives back the same
  // number and raising by that increment would make no progress. The 5 in the middle is the pit.
  const std::vector<double> z = {1e12, 1e12, 1e12, 1e12, 5, 1e12, 1e12, 1e12, 1e12};
  const ts::FieldView dem{z.data(), 3, 3};
  EXPECT_EQ(ts::fillRefusal(dem, ts::FillMethod::Raise, {0.0, 100}),
            "Error: the fill increment must be a finite number greater than 0!");
  EXPECT_EQ(ts::fillRefusal(dem, ts::FillMethod::Raise, {1e-9, 100}),
            "Error: the fill increment is too small to raise the elevations of this grid!");
  // The same grid and increment pass here: the limit on the increment belongs to the Raise method.
  EXPECT_EQ(ts::fillRefusal(dem, ts::FillMethod::PriorityFlood, {1e-9, 100}), "");

  const std::vector<double> q = {-3, -2, 1, 2};
  // With no cell marked there is one class only, and an AUC compares two.
  const std::vector<std::uint8_t> none(4, 0);
  const ts::InventoryScore s = ts::validate(ts::FieldView{q.data(), 2, 2}, none.data());
  EXPECT_EQ(s.status, ts::Status::BadArgument);
  EXPECT_NE(s.reason.find("the AUC cannot be defined"), std::string::npos);
}

}  // namespace
