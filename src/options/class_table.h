#pragma once
// What the classes subcommand of the command-line programs shows and writes: the
// categories of the class raster and the summary table of the seven classes.
#include <vector>

#include "model/stability_classes.h"
#include "options/result_table.h"
#include "raster/raster_writer.h"

namespace options {

// The categories of the class raster: code 0 for cells that are not valid, then
// the classes from the least stable.
std::vector<raster::Category> classCategories();

// code, class, values, cells, area, share of each class.
ResultTable classSummaryTable(const model::ClassSummary& s);

}  // namespace options
