// The output route the command-line programs share: which writer an output name and
// the output options choose, and the message for a name without a format.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grid/status.h"
#include "raster/output_route.h"

namespace {

// One call of routeOutput and the route it must give. An empty driver marks a text grid, and only
// then is format compared, so the FORMAT_ARCINFO in rows that name a driver is filler.
struct RouteCase {
  const char* name;
  std::optional<std::string> outputFormat;
  bool cog;
  // The caller's own text format, which beats a text extension: out.grd with FORMAT_ARCINFO gives
  // ArcInfo, while out.Grd with none gives Surfer.
  std::optional<int> textFormat;
  const char* driver;  // "" for a text grid
  int format;          // of a text grid
};

TEST(OutputRoute, OptionsThenTheNameThenTheCallersTextFormat) {
  // The rows run in order of precedence. With cog set, out.tif becomes COG although the caller's
  // text format is Surfer. An output format then beats the name, so out.tif with SURFER is a text
  // grid. A GeoTIFF name in turn beats the caller's text format, and a text extension decides only
  // when nothing else does.
  const RouteCase cases[] = {
      {"out.tif", std::nullopt, true, FORMAT_SURFER, "COG", FORMAT_ARCINFO},
      {"out.TIFF", std::string("gtiff"), true, std::nullopt, "COG", FORMAT_ARCINFO},
      {"d.asc/out.tif", std::string("COG"), true, FORMAT_ARCINFO, "COG", FORMAT_ARCINFO},
      {"out.envi", std::string("ENVI"), false, std::nullopt, "ENVI", FORMAT_ARCINFO},
      {"out.tif", std::string("SURFER"), false, std::nullopt, "", FORMAT_SURFER},
      {"out.grd", std::string("ArcInfo"), false, FORMAT_SURFER, "", FORMAT_ARCINFO},
      {"out.asc", std::string("GTiff"), false, FORMAT_ARCINFO, "GTiff", FORMAT_ARCINFO},
      {"out.TIFF", std::nullopt, false, FORMAT_SURFER, "GTiff", FORMAT_ARCINFO},
      {"dir.x/out.Tif", std::nullopt, false, std::nullopt, "GTiff", FORMAT_ARCINFO},
      {"out.grd", std::nullopt, false, FORMAT_ARCINFO, "", FORMAT_ARCINFO},
      {"out", std::nullopt, false, FORMAT_SURFER, "", FORMAT_SURFER},
      {"out.ASC", std::nullopt, false, std::nullopt, "", FORMAT_ARCINFO},
      {"out.Grd", std::nullopt, false, std::nullopt, "", FORMAT_SURFER},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::optional<raster::OutputRoute> route =
        raster::routeOutput(c.name, c.outputFormat, c.cog, c.textFormat, "prog", error);
    // The route is dereferenced below, so a refusal has to end the test here.
    ASSERT_TRUE(route.has_value()) << error;
    EXPECT_EQ(route->driver, c.driver);
    EXPECT_EQ(route->gdal(), *c.driver != '\0');
    // A GDAL route's textFormat is left unchecked, since the table gives no meaningful value for
    // it.
    if (!route->gdal()) {
      EXPECT_EQ(route->textFormat, c.format);
    }
    EXPECT_EQ(error, "");
  }
}

// Dots in a folder's name do not count, so out.tif.d/grid has no extension. An unknown output
// format is refused outright, even where the name out.tif or the caller's text format could have
// settled the route.
TEST(OutputRoute, ANameOrDriverWithoutAFormatIsRefusedWithTheChoices) {
  const std::string choices =
      "; use .asc (ArcInfo), .grd (Surfer), .tif or .tiff (GeoTIFF), or --output-format arcinfo|surfer|DRIVER (a "
      "GDAL driver's short name)";
  std::string error;
  EXPECT_FALSE(raster::routeOutput("out.tif.d/grid", std::nullopt, false, std::nullopt, "prog", error));
  EXPECT_EQ(error, "the output out.tif.d/grid has no format by its name" + choices);
  // Emptied so that the second comparison sees only the second call's message.
  error.clear();
  EXPECT_FALSE(raster::routeOutput("out.tif", std::string("NoSuchDriver"), false, FORMAT_ARCINFO, "prog", error));
  EXPECT_EQ(error, "--output-format NoSuchDriver: not a format prog can write" + choices);
}

// Requests no file can fulfil: a Cloud-Optimized GeoTIFF under another name or
// driver, and drivers that cannot hold Float64 (or Float32) cells.
TEST(OutputRoute, ConflictsAndDriversThatCannotHoldTheCellsAreRefused) {
  // The arguments of a refused call. Its expected message is the pair's second half, a std::string
  // because several are joined from the pieces below.
  struct Refusal {
    const char* name;
    std::optional<std::string> outputFormat;
    bool cog;
    const char* error;
  };
  // The driver's name goes before this piece and its cell types after it, as in "PNG cannot hold
  // Float64 or Float32 cells (it writes Byte UInt16), so the values would be lost".
  const std::string lost = " cannot hold Float64 or Float32 cells (it writes ";
  const std::string convert =
      "), so the values would be lost; write a GeoTIFF and convert it yourself (gdal_translate -ot Byte -scale MIN "
      "MAX 0 255)";
  // The first two rows fail on the name, the next two on the format although x.tif is a proper
  // name. A text format conflicts with cog just as a driver does, whereas gtiff and COG are
  // accepted beside it in the first test.
  const std::vector<std::pair<Refusal, std::string>> cases = {
      {{"x.asc", std::nullopt, true, ""},
       "--cog writes a Cloud-Optimized GeoTIFF, which the output x.asc would not be named as; name it .tif or .tiff"},
      {{"x", std::nullopt, true, ""},
       "--cog writes a Cloud-Optimized GeoTIFF, which the output x would not be named as; name it .tif or .tiff"},
      {{"x.tif", std::string("ENVI"), true, ""}, "--cog writes a Cloud-Optimized GeoTIFF, not ENVI; drop one of them"},
      {{"x.tif", std::string("arcinfo"), true, ""},
       "--cog writes a Cloud-Optimized GeoTIFF, not arcinfo; drop one of them"},
      {{"x.png", std::string("PNG"), false, ""}, "the output x.png: the GDAL driver PNG" + lost + "Byte UInt16" + convert},
      {{"x.jpg", std::string("JPEG"), false, ""}, "the output x.jpg: the GDAL driver JPEG" + lost + "Byte UInt16" + convert},
      {{"x.gif", std::string("GIF"), false, ""}, "the output x.gif: the GDAL driver GIF" + lost + "Byte" + convert},
      {{"x.bmp", std::string("BMP"), false, ""}, "the output x.bmp: the GDAL driver BMP" + lost + "Byte" + convert},
  };
  for (const auto& [c, message] : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(raster::routeOutput(c.name, c.outputFormat, c.cog, std::nullopt, "prog", error));
    EXPECT_EQ(error, message);
  }
  // Drivers with Float32 cells and no Float64 ones keep their values as Float32
  // (AAIGrid writes text of the doubles, NITF Float32).
  for (const char* driver : {"AAIGrid", "NITF", "ENVI"}) {
    std::string error;
    // The extension .out selects no format, so acceptance rests on the driver alone.
    EXPECT_TRUE(raster::routeOutput("x.out", std::string(driver), false, std::nullopt, "prog", error)) << error;
  }
}

// Case is ignored, but the extension must be whole and last: a.gtif, a trailing space, a bare tif
// without a dot and a .tif folder all fail.
TEST(OutputRoute, GeoTiffNamesByTheirLastExtension) {
  for (const char* name : {"a.tif", "a.TIFF", "d.asc/a.Tif", "a.b.tiff"})
    EXPECT_TRUE(raster::isGeoTiffName(name)) << name;
  for (const char* name : {"a.tif.asc", "a.tif/b", "tif", "a.tif ", "a.gtif", ""})
    EXPECT_FALSE(raster::isGeoTiffName(name)) << name;
}

// Names match in any case but in full, so a trailing space is not trimmed. A GDAL driver's name
// gives nullopt, not an error.
TEST(OutputRoute, TextFormatsByName) {
  EXPECT_EQ(raster::textFormatNamed("arcinfo"), FORMAT_ARCINFO);
  EXPECT_EQ(raster::textFormatNamed("ARCINFO"), FORMAT_ARCINFO);
  EXPECT_EQ(raster::textFormatNamed("Surfer"), FORMAT_SURFER);
  EXPECT_EQ(raster::textFormatNamed("GTiff"), std::nullopt);
  EXPECT_EQ(raster::textFormatNamed("arcinfo "), std::nullopt);
}

}  // namespace
