#include "cli/map_colours.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "grid/direction.h"
#include "grid/grid.h"

namespace {

// A value that can be drawn: valid and finite (an infinite value has no place on a ramp).
bool drawable(double v, double nodata) { return validValue(v, nodata) && std::isfinite(v); }

struct Stop {
  double at;
  Rgba colour;
};

// Low ground green, through pale yellow and brown, to near-white summits.
constexpr std::array<Stop, 5> kElevationRamp = {{{0.00, {0x1a, 0x7a, 0x3a, 0xff}},
                                                 {0.25, {0x7f, 0xbf, 0x5a, 0xff}},
                                                 {0.50, {0xe8, 0xe0, 0x8a, 0xff}},
                                                 {0.75, {0xb0, 0x7a, 0x45, 0xff}},
                                                 {1.00, {0xf2, 0xef, 0xe9, 0xff}}}};
// Gentle slopes pale yellow, steep ones dark red.
constexpr std::array<Stop, 5> kSlopeRamp = {{{0.00, {0xff, 0xff, 0xcc, 0xff}},
                                             {0.25, {0xfe, 0xd9, 0x76, 0xff}},
                                             {0.50, {0xfd, 0x8d, 0x3c, 0xff}},
                                             {0.75, {0xe3, 0x1a, 0x1c, 0xff}},
                                             {1.00, {0x80, 0x00, 0x26, 0xff}}}};
template <std::size_t N>
Rgba rampAt(const std::array<Stop, N>& ramp, double t) {
  t = std::clamp(t, 0.0, 1.0);
  std::size_t k = 1;
  while (k + 1 < N && t > ramp[k].at) ++k;
  const Stop& a = ramp[k - 1];
  const Stop& b = ramp[k];
  const double f = (t - a.at) / (b.at - a.at);
  auto mix = [f](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * f));
  };
  return {mix(a.colour.r, b.colour.r), mix(a.colour.g, b.colour.g), mix(a.colour.b, b.colour.b), 0xff};
}

// The light comes from the north-west (azimuth 315 degrees), 45 degrees above the
// horizon; as a unit vector in (east, north, up).
constexpr double kLightEast = -0.5;
constexpr double kLightNorth = 0.5;
constexpr double kLightUp = 0.70710678118654752;

// Lambertian brightness (0..1) of the relief at a cell, from central differences
// of its edge neighbours (one-sided where a neighbour cannot be drawn). A cell that
// cannot be drawn itself counts as level ground.
double hillshade(const Grid& g, int c, int r, int field, bool southFirst) {
  const double z = g.cell(c, r, field);
  if (!drawable(z, g.nodata)) return kLightUp;
  // The neighbour in direction d, or z itself where there is none; counts the hits.
  auto neighbour = [&](int d, int& found) {
    const double v = g.cell(dir::offset(c, dir::kDi[d]), dir::offset(r, dir::kDj[d]), field);
    if (!drawable(v, g.nodata)) return z;
    ++found;
    return v;
  };
  constexpr int kEast = 0, kSouth = 2, kWest = 4, kNorth = 6;  // codes of the direction table
  int nx = 0, ny = 0;
  const double east = neighbour(kEast, nx), west = neighbour(kWest, nx);
  const double higherRow = neighbour(kSouth, ny), lowerRow = neighbour(kNorth, ny);
  const double dzEast = nx == 0 ? 0.0 : (east - west) / (nx * g.xcellsize);
  // Row numbers grow southward in ArcInfo files and northward in Surfer files.
  const double dzRow = ny == 0 ? 0.0 : (higherRow - lowerRow) / (ny * g.ycellsize);
  const double dzNorth = southFirst ? dzRow : -dzRow;
  const double length = std::sqrt(dzEast * dzEast + dzNorth * dzNorth + 1.0);
  const double lit = (-dzEast * kLightEast - dzNorth * kLightNorth + kLightUp) / length;
  return std::max(lit, 0.0);
}

// Scales a colour by the shade; level ground keeps its colour exactly, lit slopes
// brighten and slopes facing away darken. `ambient` is the share of light that
// every cell receives, which keeps the colours of shaded slopes recognisable.
Rgba shaded(Rgba colour, double shade, double ambient) {
  const double factor = (ambient + (1.0 - ambient) * shade) / (ambient + (1.0 - ambient) * kLightUp);
  auto scaleChannel = [factor](std::uint8_t x) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(x * factor), 0L, 255L));
  };
  return {scaleChannel(colour.r), scaleChannel(colour.g), scaleChannel(colour.b), colour.a};
}

}  // namespace

ValueRange drawableRange(const Grid& g, int field) {
  ValueRange range;
  const double* v = g.data(field);
  const std::size_t n = g.cellCount();
  for (std::size_t k = 0; k < n; ++k) {
    if (!drawable(v[k], g.nodata)) continue;
    if (!range.any) {
      range.min = range.max = v[k];
      range.any = true;
    } else {
      range.min = std::min(range.min, v[k]);
      range.max = std::max(range.max, v[k]);
    }
  }
  return range;
}

Rgba rampColour(MapKind kind, double t) {
  return kind == MapKind::Slope ? rampAt(kSlopeRamp, t) : rampAt(kElevationRamp, t);
}

Rgba stabilityColour(int cls) {
  const model::Colour c = model::stabilityClassTable().at(static_cast<std::size_t>(cls)).colour;
  return {c.r, c.g, c.b, 0xff};
}

MapKind guessMapKind(const Grid& grid, int field) {
  const ValueRange range = drawableRange(grid, field);
  if (!range.any) return MapKind::Elevation;
  // log10(q/T) of a conditionally stable cell is negative in practice (the
  // specific catchment area exceeds the sine of the slope).
  if (range.min >= -10.0 && range.max <= 10.0) {
    bool stability = true;
    const double* v = grid.data(field);
    for (std::size_t k = 0, n = grid.cellCount(); k < n && stability; ++k)
      stability = !drawable(v[k], grid.nodata) || v[k] < 0.0 || v[k] == 10.0;
    if (stability) return MapKind::QoverT;
  }
  if (range.min >= 0.0 && range.max <= 1.5707963267948966) return MapKind::Slope;
  return MapKind::Elevation;
}

Image renderCells(const Grid& grid, int field, MapKind kind, int reliefField, bool southFirst) {
  const int ncols = grid.ncols(), nrows = grid.nrows();
  if (kind == MapKind::Elevation && reliefField < 0) reliefField = field;
  const ValueRange range = drawableRange(grid, field);
  const double span = range.max - range.min;
  const double ambient = kind == MapKind::QoverT ? 0.5 : 0.35;

  // One colour per cell, then each cell becomes a block of pixels.
  std::vector<Rgba> cells(grid.cellCount());
  const double* v = grid.data(field);
  for (int r = 0; r < nrows; ++r) {
    for (int c = 0; c < ncols; ++c) {
      const double x = v[grid.index(c, r)];
      if (!drawable(x, grid.nodata)) continue;  // stays transparent
      Rgba colour;
      switch (kind) {
        case MapKind::QoverT:
          colour = stabilityColour(model::stabilityClass(x));
          break;
        case MapKind::Slope:
          colour = rampAt(kSlopeRamp, span > 0.0 ? (x - range.min) / span : 0.5);
          break;
        case MapKind::Elevation:
          colour = rampAt(kElevationRamp, span > 0.0 ? (x - range.min) / span : 0.5);
          break;
      }
      if (reliefField >= 0) colour = shaded(colour, hillshade(grid, c, r, reliefField, southFirst), ambient);
      cells[grid.index(c, r)] = colour;
    }
  }

  Image image;
  image.width = ncols;
  image.height = nrows;
  image.rgba.resize(grid.cellCount() * 4);
  for (int y = 0; y < nrows; ++y) {
    const int r = southFirst ? nrows - 1 - y : y;
    std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(ncols) * 4;
    for (int c = 0; c < ncols; ++c) {
      const Rgba& colour = cells[grid.index(c, r)];
      *out++ = colour.r;
      *out++ = colour.g;
      *out++ = colour.b;
      *out++ = colour.a;
    }
  }
  return image;
}
