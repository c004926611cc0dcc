/*
 * Collects what a raster file says about one band into a plain record that outlives the GDAL
 * dataset. The file is classified before GDAL touches it, so streams and missing files return the
 * empty record. After a successful open, the texts, metadata items and colours are copied out,
 * because GDAL's pointers end with the dataset.
 */
#include "raster/band_record.h"

#include <gdal_priv.h>

#include <filesystem>
#include <system_error>

#include "raster/gdal_errors.h"
#include "raster/text_grid.h"

namespace raster {

BandRecord readBandRecord(const std::string& name, int band) {
  BandRecord record;
  std::error_code ec;
  const GridSource source = classifyGridFile(name);
  if (source == GridSource::Stream || source == GridSource::Missing) return record;
  // With the error code argument a failed check gives false instead of throwing.
  if (source != GridSource::Gdal && !std::filesystem::is_regular_file(name, ec)) return record;
  ensureGdalDrivers();
  // Declared before the dataset, so it is destroyed after it and also catches errors raised while
  // closing.
  GdalErrors quiet;  // a file GDAL cannot open only loses its record
  const GDALDatasetUniquePtr ds(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!ds || band < 1 || band > ds->GetRasterCount()) return record;
  record.read = true;
  GDALRasterBand* b = ds->GetRasterBand(band);
  if (const char* d = b->GetDescription()) record.description = d;
  if (const char* u = b->GetUnitType()) record.unit = u;
  if (char** md = ds->GetMetadata()) {
    for (char** item = md; *item != nullptr; ++item) {
      char* key = nullptr;
      // Returns a pointer into the item itself but allocates the key, so only the key is freed.
      const char* value = CPLParseNameValue(*item, &key);
      if (key != nullptr && value != nullptr) record.items[key] = value;
      CPLFree(key);
    }
  }
  if (const GDALColorTable* table = b->GetColorTable()) {
    char** names = b->GetCategoryNames();
    const int count = table->GetColorEntryCount();
    for (int k = 0; k < count; ++k) {
      const GDALColorEntry* e = table->GetColorEntry(k);
      Category c;
      c.r = static_cast<unsigned char>(e->c1);
      c.g = static_cast<unsigned char>(e->c2);
      c.b = static_cast<unsigned char>(e->c3);
      c.alpha = static_cast<unsigned char>(e->c4);
      // There may be fewer names than colours; the entries beyond the names keep their colour and
      // get no name.
      if (names != nullptr && k < CSLCount(names)) c.name = names[k];
      record.categories.push_back(c);
    }
  }
  return record;
}

}  // namespace raster
