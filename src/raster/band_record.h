#pragma once
// What a raster says of one of its bands, for a map to draw it as what it is: the
// band's description and unit, the dataset's metadata items (terrastab's
// TERRASTAB_OUTPUT and TERRASTAB_PARAMETER_ items, output_meaning.h) and the colour
// table with its category names. Read through GDAL, which also reads them from
// NAME.aux.xml beside a text grid.
#include <map>
#include <string>
#include <vector>

#include "raster/raster_writer.h"

namespace raster {

struct BandRecord {
  bool read = false;  // GDAL opened the file
  std::string description;
  std::string unit;
  std::map<std::string, std::string> items;  // the dataset's default metadata domain
  std::vector<Category> categories;          // entry k for code k; empty: no colour table
  // The item's value, or empty.
  std::string item(const std::string& key) const {
    const auto it = items.find(key);
    return it == items.end() ? std::string() : it->second;
  }
};

// The record of band `band` (1-based) of `name`. Nothing is read from a file that
// is not a regular file (a FIFO or device is read once, by the grid's reader) or
// that GDAL does not open: read stays false, and the map guesses.
BandRecord readBandRecord(const std::string& name, int band);

}  // namespace raster
