/*
 * Builds the class raster's categories and the summary table from the model's one table of
 * stability classes, so that both give a class the same name and code.
 */
#include "options/class_table.h"

#include <string>

namespace options {

std::vector<raster::Category> classCategories() {
  // One slot more than there are classes: class index k goes to slot k + 1 (index 0 to code 1),
  // and the extra slot is nodata's.
  std::vector<raster::Category> categories(1 + model::kStabilityClasses);
  categories[model::kClassRasterNodata] = {"nodata", 0, 0, 0, 0};
  for (int k = 0; k < model::kStabilityClasses; ++k) {
    const model::StabilityClassInfo& info = model::stabilityClassTable()[static_cast<std::size_t>(k)];
    categories[static_cast<std::size_t>(k) + 1] = {info.name, info.colour.r, info.colour.g, info.colour.b, 255};
  }
  return categories;
}

ResultTable classSummaryTable(const model::ClassSummary& s) {
  ResultTable t;
  t.header = {"code", "class", "values", "cells", "area", "share"};
  for (int k = 0; k < model::kStabilityClasses; ++k) {
    const model::StabilityClassInfo& info = model::stabilityClassTable()[static_cast<std::size_t>(k)];
    // k + 1 is the code classCategories gives the same class; change both together.
    t.rows.push_back({std::to_string(k + 1), info.name, info.range,
                      std::to_string(s.cells[static_cast<std::size_t>(k)]), tableNumber(s.area(k)),
                      tableNumber(s.share(k))});
  }
  return t;
}

}  // namespace options
