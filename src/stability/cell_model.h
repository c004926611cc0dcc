#pragma once
// The critical-rainfall cell models of the infinite-slope stability model, written
// once for every caller:
//
//   cohesionless: q/T = (sin t / a) * (rs / rw) * (1 - tan t / tan phi)
//   cohesive:     q/T = (sin t / a) * [C / (rw g z cos^2 t tan phi) + (rs / rw) (1 - tan t / tan phi)]
//
// The result is log10(q/T), kUnstable for a cell that fails even when dry and
// kStable for one that holds even when saturated. The models take the cell's
// trigonometry (tan t, cos^2 t, sin t / a) and the soil's derived quantities apart,
// so that a caller that varies the soil many times over one cell forms the cell's
// part once, and one that sweeps a grid with one soil forms the soil's part once;
// either way every double is formed by the same expression in the written order
// (the build forbids contraction), so all callers agree to the last bit.
#include <cmath>
#include <cstddef>

#include "grid/grid.h"

namespace cellmodel {

constexpr double kWaterDensity = 1000.0;
constexpr double kGravity = 9.81;
constexpr double kUnstable = -10.0;
constexpr double kStable = 10.0;

// The soil's quantities, formed once per parameter set.
struct Soil {
  double rs;       // density / rho_w
  double rw;       // rho_w / density
  double tanPhi;   // tan(frictionAngle * D)
  double weight;   // (density * g) * soilDepth, cohesive model only
  double cohesion;
};

// The pieces of a Soil, for a caller that varies some inputs and keeps the others.
inline void setDensity(Soil& s, double density) {
  s.rs = density / kWaterDensity;
  s.rw = kWaterDensity / density;
}
inline void setFrictionAngle(Soil& s, double frictionAngle) { s.tanPhi = std::tan(frictionAngle * encoding::kDegToRad); }
inline void setWeight(Soil& s, double density, double soilDepth) { s.weight = (density * kGravity) * soilDepth; }

inline Soil makeSoil(double density, double frictionAngle, double soilDepth, double cohesion) {
  Soil s;
  setDensity(s, density);
  setFrictionAngle(s, frictionAngle);
  setWeight(s, density, soilDepth);
  s.cohesion = cohesion;
  return s;
}

// The models' own validity rule for the soil: anything else gives nodata.
inline bool soilValid(double density, double frictionAngle) { return density > 0.0 && frictionAngle > 0.0; }

// cos t * cos t, as the cohesive model forms it.
inline double cosSquared(double theta) { return std::cos(theta) * std::cos(theta); }

// Where a cell stands under one soil: it fails even when dry, it holds even when
// saturated, or it has a critical ratio q/T, whose logarithm the models return.
enum class CellState { Unstable, Stable, Ratio };

// `sinOverArea` yields sin(t) / a; it is asked only for a cell that is neither
// unconditionally unstable nor unconditionally stable, so a grid-wide loop need
// not form it for the others.
template <class SinOverArea>
CellState cohesionlessState(double tanTheta, SinOverArea sinOverArea, const Soil& soil, double& ratio) {
  if (!(soil.tanPhi > tanTheta)) return CellState::Unstable;
  if (soil.tanPhi * (1.0 - soil.rw) > tanTheta) return CellState::Stable;
  ratio = (1.0 - tanTheta / soil.tanPhi) * (sinOverArea() * soil.rs);
  return CellState::Ratio;
}

template <class SinOverArea>
CellState cohesiveState(double tanTheta, double cos2, SinOverArea sinOverArea, const Soil& soil, double& ratio) {
  const double k = soil.cohesion / (cos2 * soil.weight);
  if (!(k + soil.tanPhi > tanTheta)) return CellState::Unstable;
  if (soil.tanPhi * (1.0 - soil.rw) + k > tanTheta) return CellState::Stable;
  ratio = (soil.cohesion / (soil.tanPhi * (cos2 * soil.weight)) + (1.0 - tanTheta / soil.tanPhi)) *
          (sinOverArea() * soil.rs);
  return CellState::Ratio;
}

// cohesiveState and cohesionlessState for n soils of one cell at once (soil j of
// rs[j], rw[j], tanPhi[j], weight[j], cohesion[j]): the same expressions in the same
// order, so the same doubles, written without branches so that the loop runs on
// the vector units. state[j] is 0 (Unstable), 1 (Stable) or 2 (Ratio); ratio[j]
// is q/T where the state is Ratio, and whatever the expression gives elsewhere.
constexpr double kUnstableCode = 0.0, kStableCode = 1.0, kRatioCode = 2.0;

inline CellState stateOfCode(double code) {
  return code == kUnstableCode ? CellState::Unstable : (code == kStableCode ? CellState::Stable : CellState::Ratio);
}

// (Each comparison is made for every sample and picks between values already
// formed: a form the compiler turns into the vector units' selects.)
inline void cohesiveStates(double tanTheta, double cos2, double sinOverArea, const double* rs, const double* rw,
                           const double* tanPhi, const double* weight, const double* cohesion, std::size_t n,
                           double* state, double* ratio) {
  for (std::size_t j = 0; j < n; ++j) {
    const double k = cohesion[j] / (cos2 * weight[j]);
    const double ifNotUnstable = tanPhi[j] * (1.0 - rw[j]) + k > tanTheta ? kStableCode : kRatioCode;
    state[j] = k + tanPhi[j] > tanTheta ? ifNotUnstable : kUnstableCode;
    ratio[j] = (cohesion[j] / (tanPhi[j] * (cos2 * weight[j])) + (1.0 - tanTheta / tanPhi[j])) * (sinOverArea * rs[j]);
  }
}

inline void cohesionlessStates(double tanTheta, double sinOverArea, const double* rs, const double* rw,
                               const double* tanPhi, std::size_t n, double* state, double* ratio) {
  for (std::size_t j = 0; j < n; ++j) {
    const double ifNotUnstable = tanPhi[j] * (1.0 - rw[j]) > tanTheta ? kStableCode : kRatioCode;
    state[j] = tanPhi[j] > tanTheta ? ifNotUnstable : kUnstableCode;
    ratio[j] = (1.0 - tanTheta / tanPhi[j]) * (sinOverArea * rs[j]);
  }
}

// log10(q/T), kUnstable or kStable.
inline double logOf(CellState state, double ratio) {
  if (state == CellState::Unstable) return kUnstable;
  if (state == CellState::Stable) return kStable;
  return std::log10(ratio);
}

template <class SinOverArea>
double cohesionless(double tanTheta, SinOverArea sinOverArea, const Soil& soil) {
  double ratio = 0.0;
  const CellState state = cohesionlessState(tanTheta, sinOverArea, soil, ratio);
  return logOf(state, ratio);
}

template <class SinOverArea>
double cohesive(double tanTheta, double cos2, SinOverArea sinOverArea, const Soil& soil) {
  double ratio = 0.0;
  const CellState state = cohesiveState(tanTheta, cos2, sinOverArea, soil, ratio);
  return logOf(state, ratio);
}

}  // namespace cellmodel
