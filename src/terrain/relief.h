#pragma once
// The terrain layers shown beside a stability map: the shaded relief and the aspect
// of an elevation field, and the topographic wetness index of a slope and a
// specific-catchment-area field.
//
// Hillshade and aspect take Horn's gradient of each cell's 3 x 3 window, the one
// gdaldem takes:
//   dz/dx = ((ne + 2 e + se) - (nw + 2 w + sw)) / (8 xcellsize)   rise eastward
//   dz/dy = ((nw + 2 n + ne) - (sw + 2 s + se)) / (8 ycellsize)   rise northward
// A cell whose window is not all valid (a nodata or NaN neighbour, or a neighbour
// outside the grid: the outer rows and columns) is nodata, as slope's cells are and
// as gdaldem leaves them without -compute_edges.
class Grid;

inline constexpr const char* kComputingHillshade = "Computing hillshade ...\n";
inline constexpr const char* kComputingAspect = "Computing aspect ...\n";
inline constexpr const char* kComputingWetness = "Computing wetness index ...\n";

struct HillshadeOptions {
  double azimuth = 315.0;   // degrees clockwise from north, where the light comes from
  double altitude = 45.0;   // degrees above the horizon
  double zFactor = 1.0;     // vertical exaggeration (elevation units per map unit)
  bool multidirectional = false;  // light from 225, 270, 315 and 360 degrees, weighted by the aspect
};

// The brightness of a lit surface on gdaldem's scale, unrounded: 1 + 254 cos(i),
// i the angle between the surface's normal and the light; 1 where the surface
// faces away from the light (cos(i) <= 0), 255 facing it. The multidirectional
// form is gdaldem -multidirectional's: the four lights' brightness weighted by
// sin^2(aspect - azimuth), 1 + 254 sin(altitude) on a flat cell; the azimuth is
// not used.
// Why the options cannot be used (an altitude outside 0 to 90 degrees, a z factor
// not above 0, a value that is not finite), or null.
const char* hillshadeRefusal(const HillshadeOptions& options);
void computeHillshade(Grid& grid, int sourceField, int outputField, const HillshadeOptions& options, int verbose);

// The direction the surface faces, downslope: degrees clockwise from north in
// [0, 360) (0 north, 90 east). A flat cell (both gradients 0) gets flatValue.
void computeAspect(Grid& grid, int sourceField, int outputField, double flatValue, int verbose);
inline constexpr double kAspectFlatValue = -1.0;

// The topographic wetness index ln(a / tan(beta)), a the specific catchment area
// and beta the slope angle (slopeAngle of the slope value in `encoding`): nodata
// where the slope or the area is nodata, where tan(beta) is not above 0 (a flat
// cell, whose index is unbounded), where a is not above 0, and where the result is
// not finite.
double wetnessIndex(double slope, double area, int encoding, double nodata);
void computeWetnessIndex(Grid& grid, int slopeField, int areaField, int outputField, int encoding, int verbose);
