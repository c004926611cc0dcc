#include "cli/map_colours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "grid/grid.h"

namespace {

// A value that can be drawn: valid and finite (an infinite value has no place on a ramp).
bool drawable(double v, double nodata) { return validValue(v, nodata) && std::isfinite(v); }

struct Stop {
  double at;
  Rgba colour;
};
using Ramp = std::vector<Stop>;

// Low ground green, through pale yellow and brown, to near-white summits.
const Ramp kElevationRamp = {{0.00, {0x1a, 0x7a, 0x3a, 0xff}},
                             {0.25, {0x7f, 0xbf, 0x5a, 0xff}},
                             {0.50, {0xe8, 0xe0, 0x8a, 0xff}},
                             {0.75, {0xb0, 0x7a, 0x45, 0xff}},
                             {1.00, {0xf2, 0xef, 0xe9, 0xff}}};
// Gentle slopes pale yellow, steep ones dark red.
const Ramp kSlopeRamp = {{0.00, {0xff, 0xff, 0xcc, 0xff}},
                         {0.25, {0xfe, 0xd9, 0x76, 0xff}},
                         {0.50, {0xfd, 0x8d, 0x3c, 0xff}},
                         {0.75, {0xe3, 0x1a, 0x1c, 0xff}},
                         {1.00, {0x80, 0x00, 0x26, 0xff}}};
// A probability, from pale yellow (0) through orange to dark red (1).
const Ramp kProbabilityRamp = {{0.00, {0xff, 0xff, 0xcc, 0xff}},
                               {0.25, {0xfe, 0xb2, 0x4c, 0xff}},
                               {0.50, {0xfd, 0x8d, 0x3c, 0xff}},
                               {0.75, {0xe3, 0x1a, 0x1c, 0xff}},
                               {1.00, {0x80, 0x00, 0x26, 0xff}}};
// Dry (low index) pale yellow-green to wet (high index) dark blue.
const Ramp kWetnessRamp = {{0.00, {0xff, 0xff, 0xd9, 0xff}},
                           {0.25, {0xc7, 0xe9, 0xb4, 0xff}},
                           {0.50, {0x41, 0xb6, 0xc4, 0xff}},
                           {0.75, {0x22, 0x5e, 0xa8, 0xff}},
                           {1.00, {0x08, 0x1d, 0x58, 0xff}}};
// Small areas pale, the channels' large ones dark blue.
const Ramp kAreaRamp = {{0.00, {0xf7, 0xfb, 0xff, 0xff}},
                        {0.33, {0x9e, 0xca, 0xe1, 0xff}},
                        {0.66, {0x31, 0x82, 0xbd, 0xff}},
                        {1.00, {0x08, 0x30, 0x6b, 0xff}}};
// Convex ground (negative) brown, level white, hollows (positive) blue-green.
const Ramp kCurvatureRamp = {{0.00, {0x8c, 0x51, 0x0a, 0xff}},
                             {0.25, {0xd8, 0xb3, 0x65, 0xff}},
                             {0.50, {0xf5, 0xf5, 0xf5, 0xff}},
                             {0.75, {0x5a, 0xb4, 0xac, 0xff}},
                             {1.00, {0x01, 0x66, 0x5e, 0xff}}};
// Round the compass, the same colour at 0 and 360 degrees.
const Ramp kAspectRamp = {{0.00, {0xd7, 0x30, 0x27, 0xff}},
                          {0.25, {0xfe, 0xe0, 0x8b, 0xff}},
                          {0.50, {0x66, 0xbd, 0x63, 0xff}},
                          {0.75, {0x45, 0x75, 0xb4, 0xff}},
                          {1.00, {0xd7, 0x30, 0x27, 0xff}}};
const Ramp kGreyRamp = {{0.00, {0x00, 0x00, 0x00, 0xff}}, {1.00, {0xff, 0xff, 0xff, 0xff}}};
// Any other quantity: dark violet through teal to yellow.
const Ramp kGenericRamp = {{0.00, {0x44, 0x01, 0x54, 0xff}},
                           {0.25, {0x3b, 0x52, 0x8b, 0xff}},
                           {0.50, {0x21, 0x90, 0x8d, 0xff}},
                           {0.75, {0x5d, 0xc9, 0x63, 0xff}},
                           {1.00, {0xfd, 0xe7, 0x25, 0xff}}};
// Rainfall classes from the least rainfall (red) to the most (blue).
const Ramp kRainfallRamp = {{0.00, {0xd7, 0x30, 0x27, 0xff}},
                            {0.25, {0xfc, 0x8d, 0x59, 0xff}},
                            {0.50, {0xfe, 0xe0, 0x90, 0xff}},
                            {0.75, {0x91, 0xbf, 0xdb, 0xff}},
                            {1.00, {0x45, 0x75, 0xb4, 0xff}}};
// Distinct colours for the codes of a class grid without a colour table.
constexpr Rgba kPalette[] = {{0x1f, 0x77, 0xb4, 0xff}, {0xff, 0x7f, 0x0e, 0xff}, {0x2c, 0xa0, 0x2c, 0xff},
                             {0xd6, 0x27, 0x28, 0xff}, {0x94, 0x67, 0xbd, 0xff}, {0x8c, 0x56, 0x4b, 0xff},
                             {0xe3, 0x77, 0xc2, 0xff}, {0x7f, 0x7f, 0x7f, 0xff}, {0xbc, 0xbd, 0x22, 0xff},
                             {0x17, 0xbe, 0xcf, 0xff}};
constexpr Rgba kFlatGrey = {0xbd, 0xbd, 0xbd, 0xff};
// A class map lists at most this many codes; a grid of more is no class grid.
constexpr std::size_t kMostClasses = 64;

Rgba rampAt(const Ramp& ramp, double t) {
  t = std::clamp(t, 0.0, 1.0);
  std::size_t k = 1;
  while (k + 1 < ramp.size() && t > ramp[k].at) ++k;
  const Stop& a = ramp[k - 1];
  const Stop& b = ramp[k];
  const double f = (t - a.at) / (b.at - a.at);
  auto mix = [f](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * f));
  };
  return {mix(a.colour.r, b.colour.r), mix(a.colour.g, b.colour.g), mix(a.colour.b, b.colour.b), 0xff};
}

const Ramp& rampOf(MapKind kind) {
  switch (kind) {
    case MapKind::Elevation: return kElevationRamp;
    case MapKind::Slope: return kSlopeRamp;
    case MapKind::Aspect: return kAspectRamp;
    case MapKind::Curvature: return kCurvatureRamp;
    case MapKind::Area: return kAreaRamp;
    case MapKind::Probability: return kProbabilityRamp;
    case MapKind::Wetness: return kWetnessRamp;
    case MapKind::Hillshade: return kGreyRamp;
    default: return kGenericRamp;
  }
}

// The light is the project's hillshade's default: from 45 degrees above the horizon.
constexpr double kLightUp = 0.70710678118654752;

// Scales a colour by the shade (cos of the angle between the ground's normal and
// the light, 0..1); level ground keeps its colour exactly, lit slopes brighten
// and slopes facing away darken. `ambient` is the share of light that every cell
// receives, which keeps the colours of shaded slopes recognisable.
Rgba shaded(Rgba colour, double shade, double ambient) {
  const double factor = (ambient + (1.0 - ambient) * shade) / (ambient + (1.0 - ambient) * kLightUp);
  auto scaleChannel = [factor](std::uint8_t x) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(x * factor), 0L, 255L));
  };
  return {scaleChannel(colour.r), scaleChannel(colour.g), scaleChannel(colour.b), colour.a};
}

// Round bounds (1, 2 and 5 times a power of ten; or 1 and 3; or the powers alone,
// whichever is the finest to give at most six) within (lo, hi]; at least one.
std::vector<double> rainfallBounds(double lo, double hi) {
  static const std::vector<std::vector<double>> kMultiples = {{1.0, 2.0, 5.0}, {1.0, 3.0}, {1.0}};
  const int first = static_cast<int>(std::floor(std::log10(lo))), last = static_cast<int>(std::ceil(std::log10(hi)));
  std::vector<double> bounds;
  for (const std::vector<double>& multiples : kMultiples) {
    bounds.clear();
    for (int e = first; e <= last; ++e)
      for (double m : multiples) {
        const double v = m * std::pow(10.0, e);
        if (v > lo && v <= hi) bounds.push_back(v);
      }
    if (bounds.size() <= 6) break;
  }
  if (bounds.size() > 6) {  // many decades: every other power
    std::vector<double> sparse;
    for (std::size_t k = 0; k < bounds.size(); k += 2) sparse.push_back(bounds[k]);
    bounds = std::move(sparse);
  }
  if (bounds.empty()) {
    // Every value within one step: the round bound just above the lowest.
    const double power = std::pow(10.0, std::floor(std::log10(lo)));
    double b = 10.0 * power;
    for (double m : {2.0, 5.0})
      if (m * power > lo) {
        b = m * power;
        break;
      }
    bounds.push_back(b);
  }
  return bounds;
}

std::string boundText(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// The 98th percentile of |v| over the drawn cells: curvature's few extreme cells
// would leave the rest of a map one colour.
double typicalMagnitude(const Grid& grid, int field) {
  std::vector<double> m;
  const double* v = grid.data(field);
  for (std::size_t k = 0, n = grid.cellCount(); k < n; ++k)
    if (drawable(v[k], grid.nodata)) m.push_back(std::fabs(v[k]));
  if (m.empty()) return 0.0;
  const std::size_t at = std::min(m.size() - 1, static_cast<std::size_t>(0.98 * static_cast<double>(m.size())));
  std::nth_element(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(at), m.end());
  return m[at];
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

std::optional<MapKind> kindOfOutput(const std::string& k) {
  static const std::map<std::string, MapKind> kKinds = {
      {"filled-elevation", MapKind::Elevation},
      {"slope", MapKind::Slope},
      {"curvature", MapKind::Curvature},
      {"specific-catchment-area", MapKind::Area},
      {"contributing-area", MapKind::Area},
      {"flow-direction", MapKind::Classes},
      {"flow-distance", MapKind::Generic},
      {"log10-q-over-t", MapKind::QoverT},
      {"critical-rainfall", MapKind::Rainfall},
      {"critical-rainfall-quantile", MapKind::Rainfall},
      {"stability-class", MapKind::Classes},
      {"random-class", MapKind::Classes},
      {"probability-of-failure", MapKind::Probability},
      {"probability-of-saturation", MapKind::Probability},
      {"mean-relative-wetness", MapKind::Probability},
      {"reliability-index", MapKind::Generic},
      {"hillshade", MapKind::Hillshade},
      {"aspect", MapKind::Aspect},
      {"topographic-wetness-index", MapKind::Wetness},
  };
  const auto it = kKinds.find(k);
  if (it == kKinds.end()) return std::nullopt;
  return it->second;
}

std::vector<ClassEntry> flowDirectionClasses() {
  static const char* kNames[] = {"east", "south-east", "south", "south-west", "west", "north-west", "north",
                                 "north-east"};
  std::vector<ClassEntry> classes;
  classes.push_back({-1.0, kFlatGrey, "none (outlet or flat)"});
  for (int d = 0; d < 8; ++d) classes.push_back({static_cast<double>(d), rampAt(kAspectRamp, (d + 2) % 8 / 8.0), kNames[d]});
  return classes;
}

CellColours cellColours(MapKind kind, const Grid& grid, int field, const std::vector<ClassTableEntry>& classTable,
                        std::optional<double> flatValue) {
  CellColours c;
  c.kind = kind;
  const double nodata = grid.nodata;
  const double* v = grid.data(field);
  const std::size_t n = grid.cellCount();
  switch (kind) {
    case MapKind::QoverT: {
      const auto& table = model::stabilityClassTable();
      for (int k = 0; k < model::kStabilityClasses; ++k)
        c.classes.push_back({static_cast<double>(k), stabilityColour(k), table[static_cast<std::size_t>(k)].name});
      return c;
    }
    case MapKind::Classes: {
      // The codes present, in order; named and coloured by the table where it has them.
      std::vector<double> codes;
      for (std::size_t k = 0; k < n && codes.size() <= kMostClasses; ++k)
        if (drawable(v[k], nodata) && std::find(codes.begin(), codes.end(), v[k]) == codes.end())
          codes.push_back(v[k]);
      // A table's named entries are listed even where no cell holds them, so maps of
      // one classification have one legend.
      for (std::size_t k = 0; k < classTable.size(); ++k)
        if (classTable[k].colour.a != 0 && !classTable[k].name.empty() &&
            std::find(codes.begin(), codes.end(), static_cast<double>(k)) == codes.end())
          codes.push_back(static_cast<double>(k));
      std::sort(codes.begin(), codes.end());
      if (codes.size() > kMostClasses) codes.resize(kMostClasses);
      std::size_t unnamed = 0;
      for (double code : codes) {
        ClassEntry e{code, kPalette[unnamed % std::size(kPalette)], "class " + boundText(code)};
        const bool inTable = code >= 0.0 && code == std::floor(code) && code < static_cast<double>(classTable.size());
        if (inTable) {
          const ClassTableEntry& t = classTable[static_cast<std::size_t>(code)];
          e.colour = t.colour;
          if (!t.name.empty()) e.name = t.name;
        } else {
          ++unnamed;
        }
        c.classes.push_back(e);
      }
      return c;
    }
    case MapKind::Rainfall: {
      c.dry = {0.0, stabilityColour(0), "fails when dry (0)"};
      c.saturated = {0.0, stabilityColour(model::kStabilityClasses - 1), "stable when saturated (infinite)"};
      double lo = 0.0, hi = 0.0;
      bool any = false;
      for (std::size_t k = 0; k < n; ++k)
        if (drawable(v[k], nodata) && v[k] > 0.0) {
          lo = any ? std::min(lo, v[k]) : v[k];
          hi = any ? std::max(hi, v[k]) : v[k];
          any = true;
        }
      if (!any) lo = hi = 1.0;
      c.bounds = rainfallBounds(lo, hi);
      const std::size_t classes = c.bounds.size() + 1;
      for (std::size_t k = 0; k < classes; ++k) {
        std::string name;
        if (k == 0) name = "below " + boundText(c.bounds[0]);
        else if (k + 1 == classes) name = boundText(c.bounds[k - 1]) + " and above";
        else name = boundText(c.bounds[k - 1]) + " to " + boundText(c.bounds[k]);
        c.classes.push_back({static_cast<double>(k),
                             rampAt(kRainfallRamp, static_cast<double>(k) / static_cast<double>(classes - 1)), name});
      }
      return c;
    }
    default: break;
  }
  const ValueRange range = drawableRange(grid, field);
  c.lo = range.min;
  c.hi = range.max;
  switch (kind) {
    case MapKind::Aspect:
      c.lo = 0.0;
      c.hi = 360.0;
      c.flatValue = flatValue ? flatValue : std::optional<double>(-1.0);
      break;
    case MapKind::Probability:
      c.lo = 0.0;
      c.hi = 1.0;
      break;
    case MapKind::Curvature: {
      const double m = typicalMagnitude(grid, field);
      c.lo = -m;
      c.hi = m;
      break;
    }
    case MapKind::Area: {
      // Areas span decades: log10 of the positive values.
      double lo = 0.0;
      bool any = false;
      for (std::size_t k = 0; k < n; ++k)
        if (drawable(v[k], nodata) && v[k] > 0.0) {
          lo = any ? std::min(lo, v[k]) : v[k];
          any = true;
        }
      c.logarithmic = any && range.max > lo;
      if (c.logarithmic) c.lo = lo;
      break;
    }
    default: break;
  }
  const Ramp& ramp = rampOf(kind);
  constexpr int kSamples = 160;
  for (int k = 0; k < kSamples; ++k) c.ramp.push_back(rampAt(ramp, (k + 0.5) / kSamples));
  return c;
}

Rgba CellColours::colourOf(double x, double nodata) const {
  if (!validValue(x, nodata)) return {};
  switch (kind) {
    case MapKind::QoverT:
      if (!std::isfinite(x)) return {};
      return classes[static_cast<std::size_t>(model::stabilityClass(x))].colour;
    case MapKind::Classes:
      for (const ClassEntry& e : classes)
        if (e.code == x) return e.colour;
      return {};
    case MapKind::Rainfall: {
      if (x == 0.0) return dry.colour;
      if (x == HUGE_VAL) return saturated.colour;
      if (!std::isfinite(x) || x < 0.0) return {};
      const std::size_t k = static_cast<std::size_t>(std::upper_bound(bounds.begin(), bounds.end(), x) - bounds.begin());
      return classes[k].colour;
    }
    default: break;
  }
  if (!std::isfinite(x)) return {};
  if (flatValue && (x == *flatValue || x < 0.0 || x > 360.0)) return kFlatGrey;
  double t = 0.5;
  if (logarithmic) t = x > 0.0 ? (std::log10(x) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) : 0.0;
  else if (hi > lo) t = (x - lo) / (hi - lo);
  return rampAt(rampOf(kind), t);
}

double northWestLight(bool southFirst) {
  // A grid stored south row first is mirrored north to south: the light from the
  // north-west (315 degrees) comes from its south-west (225 degrees).
  return southFirst ? 225.0 : 315.0;
}

Image renderCells(const Grid& grid, int field, const CellColours& colours, int shadeField, bool southFirst) {
  const int ncols = grid.ncols(), nrows = grid.nrows();
  const double ambient = colours.kind == MapKind::QoverT || colours.kind == MapKind::Classes ||
                                 colours.kind == MapKind::Rainfall
                             ? 0.5
                             : 0.35;
  Image image;
  image.width = ncols;
  image.height = nrows;
  image.rgba.resize(grid.cellCount() * 4);
  const double* v = grid.data(field);
  const double* shade = shadeField >= 0 ? grid.data(shadeField) : nullptr;
  for (int y = 0; y < nrows; ++y) {
    const int r = southFirst ? nrows - 1 - y : y;
    std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(ncols) * 4;
    for (int c = 0; c < ncols; ++c, out += 4) {
      const std::size_t k = grid.index(c, r);
      Rgba colour = colours.colourOf(v[k], grid.nodata);
      if (colour.a == 0) continue;  // stays transparent
      // The hillshade's brightness 1 + 254 cos(i) back to cos(i); a cell without
      // one (the relief's edge and nodata) counts as level ground.
      if (shade != nullptr && drawable(shade[k], grid.nodata))
        colour = shaded(colour, (shade[k] - 1.0) / 254.0, ambient);
      out[0] = colour.r;
      out[1] = colour.g;
      out[2] = colour.b;
      out[3] = colour.a;
    }
  }
  return image;
}
