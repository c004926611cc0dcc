// What a written grid says of itself (the table of outputs: band description,
// unit, the record of how it was made) and the coordinate systems GDAL takes, for
// the front ends that write their own files.
#include <exception>
#include <optional>
#include <string>

#include "raster/crs_text.h"
#include "raster/output_meaning.h"
#include "terrastab/grid_files.h"

namespace terrastab {

std::optional<std::string> coordinateSystemWkt(const std::string& text, std::string& why) {
  try {
    return raster::crsAsWkt(text, why);
  } catch (const std::exception& e) {
    why = e.what();
    return std::nullopt;
  }
}

std::vector<std::string> outputKinds() {
  std::vector<std::string> kinds;
  for (const auto& [k, m] : raster::outputTable()) kinds.push_back(m.kind);
  return kinds;
}

std::optional<OutputKind> outputKind(const std::string& kind, int encoding, const std::string& percent) {
  raster::OutputMeaning meaning;
  for (const auto& [k, m] : raster::outputTable())
    if (m.kind == kind) meaning = m;
  if (meaning.empty()) return std::nullopt;
  if (kind == "slope") meaning = raster::slopeMeaning(encoding);
  if (kind == "critical-rainfall-quantile" && !percent.empty()) meaning = raster::quantileMeaning(percent);
  return OutputKind{meaning.kind, meaning.description, meaning.unit};
}

std::vector<std::pair<std::string, std::string>> provenanceItems(const std::string& command, const std::string& kind,
                                                                 const std::vector<ProvenanceParameter>& parameters) {
  raster::Provenance made{"terrastab", command, {}};
  for (const ProvenanceParameter& p : parameters) made.parameters.push_back({p.name, p.value, p.given});
  raster::OutputMeaning meaning;
  meaning.kind = kind;
  return raster::provenanceItems(made, meaning);
}

}  // namespace terrastab
