/*
 * Keeps the names, descriptions and units of the outputs in one constant table and turns them,
 * with a run's parameters, into metadata items. outputMeaning looks up a row; the slope, quantile
 * and arithmetic variants start from that row and change only its description or unit, so the kind
 * stays the table's key. provenanceItems then joins a meaning with a Provenance, from which drop
 * must already have removed the parameters that do not apply.
 */
#include "raster/output_meaning.h"

#include <cctype>
#include <vector>

#ifndef TERRASTAB_VERSION_TEXT
// Used when the build defines no version, so the version item is still written.
#define TERRASTAB_VERSION_TEXT "unknown"
#endif

namespace raster {

namespace {

// Plain character pointers let the table be a compile-time constant; meaningOf copies them into
// strings that callers may change.
struct Row {
  OutputKind kind;
  const char* key;
  const char* description;
  const char* unit;
};

// Lengths are in the grids' length unit, which the models take as metres.
constexpr Row kTable[] = {
    {OutputKind::FilledElevation, "filled-elevation", "filled elevation", "metre"},
    {OutputKind::Slope, "slope", "slope", "radian"},
    {OutputKind::Curvature, "curvature", "curvature, positive in hollows", "m-1"},
    {OutputKind::SpecificArea, "specific-catchment-area", "specific catchment area", "m"},
    {OutputKind::ContributingArea, "contributing-area", "contributing area", "m2"},
    {OutputKind::FlowDirection, "flow-direction", "flow direction (0 east, 1 south-east, ... 7 north-east, -1 none)",
     ""},
    {OutputKind::FlowDistance, "flow-distance", "flow distance to an outlet", "m"},
    {OutputKind::QOverT, "log10-q-over-t", "log10 q/T", "log10(m-1)"},
    {OutputKind::CriticalRainfall, "critical-rainfall", "critical rainfall", "mm/day"},
    {OutputKind::StabilityClass, "stability-class", "stability class", ""},
    {OutputKind::RandomClass, "random-class", "random class", ""},
    {OutputKind::ProbabilityOfFailure, "probability-of-failure", "probability of failure", "1"},
    {OutputKind::ProbabilityOfSaturation, "probability-of-saturation", "probability of saturation", "1"},
    {OutputKind::MeanWetness, "mean-relative-wetness", "mean relative wetness", "1"},
    {OutputKind::ReliabilityIndex, "reliability-index", "reliability index (FOSM)", "1"},
    {OutputKind::RainfallQuantile, "critical-rainfall-quantile", "critical rainfall, mm/day, quantile", "mm/day"},
    {OutputKind::CellArithmetic, "cell-arithmetic", "cell-by-cell result", ""},
    {OutputKind::Converted, "converted", "converted grid", ""},
    {OutputKind::Hillshade, "hillshade", "hillshade, 1 (away from the light) to 255", "1"},
    {OutputKind::Aspect, "aspect", "aspect, degrees clockwise from north", "degree"},
    {OutputKind::WetnessIndex, "topographic-wetness-index", "topographic wetness index ln(a / tan(slope))", "ln(m)"},
};

OutputMeaning meaningOf(const Row& row) { return {row.key, row.description, row.unit}; }

}  // namespace

// A kind without a row gives an empty meaning, for which provenanceItems writes no
// TERRASTAB_OUTPUT item.
OutputMeaning outputMeaning(OutputKind kind) {
  for (const Row& row : kTable)
    if (row.kind == kind) return meaningOf(row);
  return {};
}

// The row's own text, in radians, serves encoding 0. Encoding 4 changes only the unit, and the
// other known ones also name the function in the description.
OutputMeaning slopeMeaning(int encoding) {
  OutputMeaning m = outputMeaning(OutputKind::Slope);
  switch (encoding) {
    case 0: break;
    case 1: m.description = "slope (tangent)"; m.unit = "1"; break;
    case 2: m.description = "slope (sine)"; m.unit = "1"; break;
    case 3: m.description = "slope (cosine)"; m.unit = "1"; break;
    case 4: m.unit = "degree"; break;
    case 5: m.description = "slope (tangent x 57.2957795131)"; m.unit = "1"; break;
    case 6: m.description = "slope (sine x 57.2957795131)"; m.unit = "1"; break;
    case 7: m.description = "slope (cosine x 57.2957795131)"; m.unit = "1"; break;
    // The unit of an unknown encoding is not known either, so it is cleared rather than left as
    // radian.
    default: m.unit.clear(); break;
  }
  return m;
}

// The percentage goes in as written: "97.5" gives "critical rainfall, mm/day, 97.5% quantile".
OutputMeaning quantileMeaning(const std::string& percent) {
  OutputMeaning m = outputMeaning(OutputKind::RainfallQuantile);
  m.description = "critical rainfall, mm/day, " + percent + "% quantile";
  return m;
}

// An operator other than these four keeps the table's general description. The unit stays empty in
// every case, since the units of the operands are not known here.
OutputMeaning arithmeticMeaning(char op) {
  OutputMeaning m = outputMeaning(OutputKind::CellArithmetic);
  switch (op) {
    case '+': m.description = "sum (first + second)"; break;
    case '-': m.description = "difference (first - second)"; break;
    case '*': m.description = "product (first x second)"; break;
    case '/': m.description = "quotient (first / second)"; break;
    default: break;
  }
  return m;
}

// Rows keep the order of the table.
std::vector<std::pair<OutputKind, OutputMeaning>> outputTable() {
  std::vector<std::pair<OutputKind, OutputMeaning>> rows;
  for (const Row& row : kTable) rows.emplace_back(row.kind, meaningOf(row));
  return rows;
}

std::string terrastabVersion() { return TERRASTAB_VERSION_TEXT; }

// For example, "friction-angle" gives TERRASTAB_PARAMETER_FRICTION_ANGLE. Names that differ only
// in case or punctuation share a key.
std::string parameterKey(const std::string& name) {
  std::string key = "TERRASTAB_PARAMETER_";
  for (const char c : name) {
    // isalnum and toupper are undefined for negative values, which a plain char can hold for bytes
    // above 127.
    const auto u = static_cast<unsigned char>(c);
    key += std::isalnum(u) ? static_cast<char>(std::toupper(u)) : '_';
  }
  return key;
}

// Program and version come first, then the command and kind if they are set, then the parameters
// in their own order.
std::vector<std::pair<std::string, std::string>> provenanceItems(const Provenance& made, const OutputMeaning& meaning) {
  std::vector<std::pair<std::string, std::string>> items;
  if (made.program.empty()) return items;
  items.emplace_back("TERRASTAB_PROGRAM", made.program);
  items.emplace_back("TERRASTAB_VERSION", terrastabVersion());
  if (!made.command.empty()) items.emplace_back("TERRASTAB_COMMAND", made.command);
  if (!meaning.kind.empty()) items.emplace_back("TERRASTAB_OUTPUT", meaning.kind);
  std::string defaults;
  for (const Parameter& p : made.parameters) {
    items.emplace_back(parameterKey(p.name), p.value);
    // Defaulted parameters still get their own item above; this list only tells them apart. If
    // "fill" and "increment" were not given, it becomes "fill increment".
    if (!p.given) defaults += (defaults.empty() ? "" : " ") + p.name;
  }
  if (!defaults.empty()) items.emplace_back("TERRASTAB_DEFAULTS", defaults);
  return items;
}

// Removes every parameter whose name matches exactly, which also keeps it out of the defaults
// list. Names that match nothing are ignored.
void Provenance::drop(const std::vector<std::string>& names) {
  std::erase_if(parameters, [&](const Parameter& p) {
    for (const std::string& n : names)
      if (p.name == n) return true;
    return false;
  });
}

}  // namespace raster
