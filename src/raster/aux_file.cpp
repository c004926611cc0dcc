/*
 * Builds the XML record that accompanies a text grid and writes it under a temporary name before
 * it takes its final one. The overload given a Grid measures the band's statistics if the options
 * ask for them, then passes them as items to the other overload, which serializes the XML and
 * places it. Neither overload calls auxRefusal, so a caller has to ask it before writing. Failures
 * come back as a RasterResult whose message starts with the side file's name.
 */
#include "raster/aux_file.h"

#include <cpl_conv.h>
#include <cpl_minixml.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "grid/file_replacement.h"
#include "grid/run_files.h"
#include "raster/band_statistics.h"

namespace raster {

namespace {

// Owns the whole tree: destroying the root frees its children too, so nodes hung below it must not
// be freed on their own. A copy would free the same root twice.
struct XmlTree {
  CPLXMLNode* root;
  ~XmlTree() { CPLDestroyXMLNode(root); }
};

void addItems(CPLXMLNode* parent, const std::vector<std::pair<std::string, std::string>>& items) {
  // No items means no Metadata element at all, rather than an empty one.
  if (items.empty()) return;
  CPLXMLNode* metadata = CPLCreateXMLNode(parent, CXT_Element, "Metadata");
  for (const auto& [key, value] : items) {
    CPLXMLNode* mdi = CPLCreateXMLElementAndValue(metadata, "MDI", value.c_str());
    CPLAddXMLAttributeAndValue(mdi, "key", key.c_str());
  }
}

}  // namespace

std::string auxNameFor(const std::string& gridName) { return gridName + ".aux.xml"; }

std::string auxRefusal(const std::string& gridName) {
  // The output itself is checked first, since a pipe or device rules out a side file whatever
  // stands at the side file's name.
  if (const char* kind = textfile::specialFileKind(gridName.c_str()))
    return gridName + " is " + kind + ", not a file a side file could describe";
  const std::string aux = auxNameFor(gridName);
  struct stat st {};
  // lstat looks at a symbolic link itself, so a link counts as not regular even when it points to
  // a regular file. A failing lstat, as for a name that does not exist, is no reason to refuse.
  if (::lstat(aux.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return aux + " exists and is not a regular file";
  return {};
}

std::string auxXml(const WriteOptions& options, const std::vector<std::pair<std::string, std::string>>& bandItems) {
  XmlTree tree{CPLCreateXMLNode(nullptr, CXT_Element, "PAMDataset")};
  addItems(tree.root, options.metadata);
  CPLXMLNode* band = CPLCreateXMLNode(tree.root, CXT_Element, "PAMRasterBand");
  CPLAddXMLAttributeAndValue(band, "band", "1");
  if (!options.description.empty()) CPLCreateXMLElementAndValue(band, "Description", options.description.c_str());
  if (!options.unit.empty()) CPLCreateXMLElementAndValue(band, "UnitType", options.unit.c_str());
  addItems(band, bandItems);
  char* text = CPLSerializeXMLTree(tree.root);
  // The serialized text is GDAL's own allocation: it is copied into the string and then released
  // with CPLFree, not delete or free.
  std::string xml = text != nullptr ? text : "";
  CPLFree(text);
  return xml;
}

RasterResult writeAuxFile(const std::string& gridName, const Grid& grid, int field, bool southFirst,
                          const WriteOptions& options, textfile::PendingOutputs* group) {
  const std::string aux = auxNameFor(gridName);
  std::vector<std::pair<std::string, std::string>> bandItems;
  if (options.statistics) {
    // Measured north row first, as a raster of the grid would be.
    const int rows = grid.nrows(), cols = grid.ncols();
    // The cells are measured as doubles, without rounding to Float32 first.
    BandStatistics stats(rows, grid.nodata, false);
    const double* cells = grid.data(field);
    for (int r = 0; r < rows; ++r) {
      // Row r counts from the north, and from is where that row lies in the Grid. With 3 rows
      // stored south first, r = 0 reads row 2 and r = 2 reads row 0. The summary combines rows in
      // order, so both storage orders give the same digits.
      const int from = southFirst ? rows - 1 - r : r;
      stats.addRows(r, 1, cols, cells + static_cast<std::size_t>(from) * static_cast<std::size_t>(cols));
    }
    bandItems = BandStatistics::items(stats.summary());
  }
  return writeAuxFile(gridName, options, bandItems, group);
}

RasterResult writeAuxFile(const std::string& gridName, const WriteOptions& options,
                          const std::vector<std::pair<std::string, std::string>>& bandItems,
                          textfile::PendingOutputs* group) {
  const std::string aux = auxNameFor(gridName);
  const std::string xml = auxXml(options, bandItems);
  // Held by a shared pointer because a group may need the replacement after this call has
  // returned.
  auto next = std::make_shared<textfile::Replacement>(aux.c_str());
  if (!next->created())
    return RasterResult::failure(GRID_CANT_CREATE, aux + ": cannot create it (" + std::strerror(errno) + ")");
  next->sink().put(xml);
  if (next->finish() != textfile::Replacement::Outcome::Done)
    return RasterResult::failure(GRID_CANT_CREATE, aux + ": cannot write it (" + std::strerror(errno) + ")");
  // Captures the name by value, so that the message can still be built if the group calls this
  // after the local string is gone.
  const auto failed = [aux](textfile::Replacement::Outcome o, const textfile::Replacement&) {
    return o == textfile::Replacement::Outcome::BackupFailed
               ? aux + ": cannot keep the existing file as " + aux + ".old"
               : aux + ": cannot move it into place (" + std::strerror(errno) + ")";
  };
  if (group != nullptr) {
    // With a group the success returned here covers writing the temporary file; a later failure to
    // place it is worded by failed.
    textfile::placeWithGroup(next, aux + ".old", *group, failed);
    return {};
  }
  const textfile::Replacement::Outcome placed = next->place(aux + ".old");
  if (placed != textfile::Replacement::Outcome::Done) return RasterResult::failure(GRID_CANT_CREATE, failed(placed, *next));
  return {};
}

}  // namespace raster
