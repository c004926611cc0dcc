/*
 * Writes a single-band raster through GDAL so that the target name is touched only after the new
 * file is complete. create() or createCopy() picks the driver, reserves a temporary file beside
 * the target and opens a dataset; writeRows() fills it; commit() adds statistics, closes it and
 * renames it, or leaves the renaming to a group of pending outputs. The writer's state lives in
 * one Impl, whose destructor removes the temporary files unless commit() succeeded. mergeStripes()
 * joins several rasters with the same calls, going through an intermediate GeoTIFF for drivers
 * that can only copy.
 */
#include "raster/raster_writer.h"

#include <gdal_priv.h>
#include <cpl_string.h>
#include <ogr_spatialref.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "grid/run_files.h"
#include "grid/temporary_names.h"
#include "raster/band_statistics.h"
#include "raster/gdal_errors.h"
#include "raster/new_file_mode.h"
#include "raster/raster_reader.h"

namespace raster {

namespace {

// The folder of a path ("." when it names none) and its last component.
void splitPath(const std::string& path, std::string& folder, std::string& base) {
  // "out/slope.tif" gives "out" and "slope.tif", "slope.tif" gives "." and "slope.tif", and
  // "/slope.tif" gives "/" and "slope.tif". Callers that join the parts again turn "/" into an
  // empty string first, or the path would begin with two slashes.
  const std::size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// stat follows symbolic links, so a link to a regular file counts as one. A missing or unreachable
// name gives false, like a folder or a device.
bool isRegularFile(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The creation options of a driver for these options.
std::vector<std::string> creationOptions(const WriteOptions& o, const std::string& driver) {
  // threads = 4 gives NUM_THREADS=4; zero or a negative number gives ALL_CPUS.
  const std::string threads = o.threads > 0 ? std::to_string(o.threads) : std::string("ALL_CPUS");
  // Class codes: the floating-point predictor does not apply to bytes.
  if (!o.categories.empty() && driver == "GTiff")
    return {"TILED=YES", "BLOCKXSIZE=512", "BLOCKYSIZE=512", std::string("COMPRESS=") + kGeoTiffCompression,
            "ZSTD_LEVEL=1", "BIGTIFF=IF_SAFER", "NUM_THREADS=" + threads};
  if (driver == "GTiff")
    return {"TILED=YES",   "BLOCKXSIZE=512",   "BLOCKYSIZE=512", std::string("COMPRESS=") + kGeoTiffCompression,
            "ZSTD_LEVEL=1", "PREDICTOR=3",      "BIGTIFF=IF_SAFER", "NUM_THREADS=" + threads};
  if (driver == "COG")
    return {"BLOCKSIZE=512",      std::string("COMPRESS=") + kGeoTiffCompression, "LEVEL=1", "PREDICTOR=FLOATING_POINT",
            "BIGTIFF=IF_SAFER",   "NUM_THREADS=" + threads, "OVERVIEW_RESAMPLING=NEAREST"};
  // The option names above belong to these two drivers; another driver gets an empty list and
  // keeps its own defaults.
  return {};
}

// A new empty file beside the target (so the rename stays in one file system),
// hidden and with the target's extension, which some drivers go by.
RasterResult makeTemporary(const std::string& target, std::string& temp) {
  std::string folder, base;
  splitPath(target, folder, base);
  const std::size_t dot = base.rfind('.');
  // A dot in first place marks a hidden file, not an extension: ".slope" has none, "slope.tif" has
  // ".tif".
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
  std::string pattern = (folder == "/" ? "" : folder) + "/." + base + textfile::temporaryMarker() + "XXXXXX" + ext;
  // mkstemps overwrites the six X in place, so it needs a writable buffer with its own terminating
  // zero. The second argument is the length of what follows the X: 4 for ".tif".
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const int fd = ::mkstemps(path.data(), static_cast<int>(ext.size()));
  if (fd < 0)
    return RasterResult::failure(GRID_CANT_CREATE, target + ": cannot create a file in the folder " + folder + " (" +
                                                       std::strerror(errno) + ")");
  ::fchmod(fd, newFileMode());  // mkstemps makes it private; the raster is not
  ::close(fd);
  // Set only on success: after a failure temp stays empty, and ~Impl has nothing to remove.
  temp = path.data();
  return {};
}

// Removes a temporary raster and every side file a driver made beside it (ENVI's
// .hdr, .aux.xml, ...): the files of the folder whose names start with its name
// without the extension, unique through mkstemps' random part.
void removeTemporary(const std::string& temp, GDALDriver* driver) {
  {
    GdalErrors quiet;
    // The driver goes first, while the main file still exists, because it finds the files of a
    // raster from that file. What it leaves is caught by the plain removal and the search by name
    // below.
    if (driver != nullptr && isRegularFile(temp)) driver->Delete(temp.c_str());
  }
  std::remove(temp.c_str());
  std::string folder, base;
  splitPath(temp, folder, base);
  const std::size_t dot = base.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  if (stem.size() < 8) return;  // never a short, common prefix
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  // The names are collected first and removed after the folder is closed, so the listing does not
  // change while it is being read.
  std::vector<std::string> doomed;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, stem.size(), stem) == 0) doomed.push_back((folder == "/" ? "" : folder) + "/" + name);
  }
  ::closedir(dir);
  for (const std::string& name : doomed)
    if (isRegularFile(name)) std::remove(name.c_str());
}

// Keeps an existing regular file of the target's name as NAME.old and moves the
// finished temporary raster (with its side files) to the target.
RasterResult placeRaster(const std::string& target, const std::string& temp, GDALDriver* driver) {
  GdalErrors errors;
  // create() already asked this, but much time may pass before commit, and something else may have
  // taken the name since. Here the refusal counts as GRID_CANT_CREATE, not as a bad argument.
  if (const std::string refused = refuseSpecialTarget(target, driver->GetDescription()); !refused.empty())
    return RasterResult::failure(GRID_CANT_CREATE, refused);
  // The old file has to step aside before the move. If it cannot, the function stops here with the
  // target still in place.
  if (isRegularFile(target)) {
    const std::string backup = target + ".old";
    if (std::rename(target.c_str(), backup.c_str()) != 0)
      return RasterResult::failure(GRID_CANT_CREATE, target + ": cannot keep the existing file as " + backup + " (" +
                                                         std::strerror(errno) + ")");
  }
  // GDAL's Rename takes the new name first and the old one second. The driver does the move, not
  // std::rename, so that side files follow the raster.
  if (driver->Rename(target.c_str(), temp.c_str()) != CE_None)
    return RasterResult::failure(GRID_CANT_CREATE, target + ": " + errors.text("cannot move the new raster into place"));
  return {};
}

// Holds options in the form GDAL's C-style lists need: an array of char pointers ended by a null
// pointer. The pointers lead into text, so text must not change after construction and the object
// must outlive the call that uses get(). An empty vector gives just the null pointer, a valid
// empty list.
struct OptionList {
  std::vector<std::string> text;
  std::vector<const char*> ptrs;
  explicit OptionList(std::vector<std::string> t) : text(std::move(t)) {
    for (const std::string& s : text) ptrs.push_back(s.c_str());
    ptrs.push_back(nullptr);
  }
  char** get() { return const_cast<char**>(ptrs.data()); }
};

}  // namespace

// What one raster needs from create() to commit(). temp is empty until the temporary file exists,
// and dataset is null again once commit() has closed it, which is how the other methods recognise
// a finished writer. driver is a borrowed pointer: GDAL's driver manager owns it.
struct RasterWriter::Impl {
  std::string target;
  std::string temp;
  std::string driverName;
  WriteOptions options;
  RasterGeo geo;
  GDALDriver* driver = nullptr;  // the file's driver
  bool copyAtCommit = false;     // written into memory, copied to the file at commit
  GDALDatasetUniquePtr dataset;  // the file, or the memory raster
  std::optional<BandStatistics> statistics;  // of the cells written
  // True once the temporary files are no longer this object's business: moved to the target, or
  // handed to the pending group.
  bool committed = false;

  ~Impl() {
    // A raster abandoned half written is deleted, not finished: closing would
    // otherwise have the driver write every block never written (all of a huge one).
    if (!committed && dataset) dataset->MarkSuppressOnClose();
    // Closing comes before removing, since a driver may still write the file or its side files
    // while it closes.
    dataset.reset();
    if (!committed && !temp.empty()) removeTemporary(temp, driver);
  }
};

// The special members are defaulted here, where Impl is complete, because unique_ptr needs the
// full type to delete it. A moved-from writer has no Impl and answers "not created"; assigning
// over a writer abandons the raster it was making.
RasterWriter::RasterWriter() = default;
RasterWriter::~RasterWriter() = default;
RasterWriter::RasterWriter(RasterWriter&&) noexcept = default;
RasterWriter& RasterWriter::operator=(RasterWriter&&) noexcept = default;

void limitBlockCache(std::int64_t bytes) {
  ensureGdalDrivers();
  GDALSetCacheMax64(bytes);
}

// False for an unknown driver as well as for one that can only copy; driverCanWrite() tells the
// two apart.
bool driverWritesRows(const std::string& name) {
  ensureGdalDrivers();
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(name.c_str());
  return d != nullptr && d->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr;
}

bool driverCanWrite(const std::string& name) {
  ensureGdalDrivers();
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(name.c_str());
  // GDAL keeps vector and raster drivers in one list, and a vector driver can also announce that
  // it creates files, so the raster capability is asked for separately.
  if (d == nullptr || d->GetMetadataItem(GDAL_DCAP_RASTER) == nullptr) return false;
  return d->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr || d->GetMetadataItem(GDAL_DCAP_CREATECOPY) != nullptr;
}

std::optional<std::string> cellTypeRefusal(const std::string& driver) {
  ensureGdalDrivers();
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(driver.c_str());
  if (d == nullptr) return std::nullopt;
  const char* types = d->GetMetadataItem(GDAL_DMD_CREATIONDATATYPES);
  if (types == nullptr || *types == '\0') return std::nullopt;
  // The list is split at spaces and compared word by word, so "CFloat64", a complex type, does not
  // pass for "Float64". "Byte UInt16" is refused; "Byte Float32" is accepted.
  const CPLStringList list(CSLTokenizeString2(types, " ", 0));
  if (list.FindString("Float64") >= 0 || list.FindString("Float32") >= 0) return std::nullopt;
  return "the GDAL driver " + driver + " cannot hold Float64 or Float32 cells (it writes " + types +
         "), so the values would be lost; write a GeoTIFF and convert it yourself (gdal_translate -ot Byte -scale "
         "MIN MAX 0 255)";
}

// Makes every check that needs no file, so a refusal leaves nothing on disk. It also fills in
// impl.driver before a temporary file exists, because ~Impl needs the driver to remove one.
RasterResult RasterWriter::start(const std::string& target, const WriteOptions& options, Impl& impl) {
  ensureGdalDrivers();
  impl.target = target;
  impl.options = options;
  impl.driverName = options.cog ? "COG" : options.driver;
  GdalErrors errors;
  impl.driver = GetGDALDriverManager()->GetDriverByName(impl.driverName.c_str());
  if (impl.driver == nullptr || !driverCanWrite(impl.driverName))
    return RasterResult::failure(GRID_BAD_ARGUMENT, target + ": GDAL has no raster driver '" + impl.driverName +
                                                        "' that writes files");
  if (const std::string refused = refuseSpecialTarget(target, impl.driverName); !refused.empty())
    return RasterResult::failure(GRID_BAD_ARGUMENT, refused);
  // A class raster has Byte cells, so a driver without floating-point types is acceptable for it.
  if (options.categories.empty())
    if (const std::optional<std::string> why = cellTypeRefusal(impl.driverName))
      return RasterResult::failure(GRID_BAD_ARGUMENT, target + ": " + *why);
  return {};
}

std::string refuseSpecialTarget(const std::string& target, const std::string& driver) {
  const char* kind = textfile::specialFileKind(target.c_str());
  // Callers take the empty string as consent, so each must test empty() before using the text.
  if (kind == nullptr) return {};
  return target + ": " + kind + ", not a regular file: GDAL's " + driver +
         " driver writes files only, and would replace it (name a file, or write a text format into it)";
}

RasterResult RasterWriter::create(const std::string& target, const RasterGeo& geo, const WriteOptions& options) {
  // A raster still in progress is abandoned first. The new state is built in a local Impl and
  // moved into the writer at the very end, so any earlier return removes the temporary file and
  // leaves the writer "not created".
  impl_.reset();
  auto impl = std::make_unique<Impl>();
  impl->geo = geo;
  if (RasterResult started = start(target, options, *impl); !started.ok()) return started;
  GdalErrors errors;
  if (geo.width <= 0 || geo.height <= 0)
    return RasterResult::failure(GRID_CANT_CREATE, target + ": a raster needs at least one cell (the grid has " +
                                                       std::to_string(geo.width) + " x " +
                                                       std::to_string(geo.height) + ")");

  RasterResult res = makeTemporary(target, impl->temp);
  if (!res.ok()) return res;

  // Categories win over float32: with both set, the cells are Byte.
  const GDALDataType type =
      !options.categories.empty() ? GDT_Byte : (options.float32 ? GDT_Float32 : GDT_Float64);
  // A driver without Create gets its cells through GDAL's in-memory driver. That holds the whole
  // raster: 4000 x 4000 Float64 cells take 128,000,000 bytes. The creation options belong to the
  // final driver, so they are held back here and passed at commit.
  impl->copyAtCommit = impl->driver->GetMetadataItem(GDAL_DCAP_CREATE) == nullptr;
  GDALDriver* maker = impl->driver;
  std::string makeName = impl->temp;
  OptionList create(creationOptions(options, impl->driverName));
  if (impl->copyAtCommit) {
    maker = GetGDALDriverManager()->GetDriverByName("MEM");
    makeName = "";
  }
  impl->dataset.reset(maker->Create(makeName.c_str(), geo.width, geo.height, 1, type,
                                    impl->copyAtCommit ? nullptr : create.get()));
  if (!impl->dataset)
    return RasterResult::failure(GRID_CANT_CREATE, target + ": " + errors.text("GDAL cannot create the raster"));
  if (geo.hasTransform) {
    double t[6];
    std::copy(geo.transform.begin(), geo.transform.end(), t);
    impl->dataset->SetGeoTransform(t);
  }
  if (!geo.wkt.empty()) {
    OGRSpatialReference srs;
    if (srs.importFromWkt(geo.wkt.c_str()) == OGRERR_NONE) impl->dataset->SetSpatialRef(&srs);
  }
  if (geo.nodata) impl->dataset->GetRasterBand(1)->SetNoDataValue(*geo.nodata);
  if (!options.description.empty()) impl->dataset->GetRasterBand(1)->SetDescription(options.description.c_str());
  if (!options.unit.empty()) impl->dataset->GetRasterBand(1)->SetUnitType(options.unit.c_str());
  for (const auto& [key, value] : options.metadata) impl->dataset->SetMetadataItem(key.c_str(), value.c_str());
  // The last argument repeats the choice of type above: true only when the band really holds
  // Float32 cells, which categories rule out.
  if (options.statistics) impl->statistics.emplace(geo.height, geo.nodata, options.float32 && options.categories.empty());
  if (!options.categories.empty()) {
    GDALRasterBand* band = impl->dataset->GetRasterBand(1);
    GDALColorTable table;
    CPLStringList names;
    // The position in the list is the cell code, in the colour table and the names alike: the
    // third category describes cells of value 2. Reordering the list changes what existing codes
    // mean.
    for (std::size_t k = 0; k < options.categories.size(); ++k) {
      const Category& c = options.categories[k];
      const GDALColorEntry entry{c.r, c.g, c.b, c.alpha};
      table.SetColorEntry(static_cast<int>(k), &entry);
      names.AddString(c.name.c_str());
    }
    band->SetColorTable(&table);
    band->SetColorInterpretation(GCI_PaletteIndex);
    band->SetCategoryNames(names.List());
  }
  // The setters above return codes that nobody tests; an error that GDAL reported in any of them
  // is caught here.
  if (errors.any())
    return RasterResult::failure(GRID_CANT_CREATE, target + ": " + errors.text(""));
  impl_ = std::move(impl);
  return {};
}

// Only opens the source; the copying happens in commit(), so the source file must stay in place
// until then. statistics is left without a value, so commit() computes none for a copy.
RasterResult RasterWriter::createCopy(const std::string& target, const std::string& source,
                                      const WriteOptions& options) {
  impl_.reset();
  auto impl = std::make_unique<Impl>();
  if (RasterResult started = start(target, options, *impl); !started.ok()) return started;
  GdalErrors errors;
  RasterResult res = makeTemporary(target, impl->temp);
  if (!res.ok()) return res;
  // Set even for a driver that has Create, because the dataset is the source, not the output.
  impl->copyAtCommit = true;
  impl->dataset.reset(GDALDataset::Open(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!impl->dataset)
    return RasterResult::failure(GRID_CANT_CREATE, target + ": " + errors.text("GDAL cannot open " + source));
  impl_ = std::move(impl);
  return {};
}

RasterResult RasterWriter::writeRows(int first, int count, const double* rows) {
  if (!impl_ || !impl_->dataset) return RasterResult::failure(GRID_CANT_CREATE, "raster writer: not created");
  Impl& w = *impl_;
  // With 1000 rows, first = 900 and count = 100 fit exactly, while count = 101 is refused. A count
  // of zero passes, even with first = 1000, and writes nothing.
  if (first < 0 || count < 0 || first + count > w.geo.height)
    return RasterResult::failure(GRID_BAD_ARGUMENT, w.target + ": rows " + std::to_string(first) + " to " +
                                                        std::to_string(first + count - 1) + " lie outside its " +
                                                        std::to_string(w.geo.height) + " rows");
  if (count == 0) return {};
  GdalErrors errors;
  // RasterIO has one buffer parameter for reading and writing, hence the const_cast; with GF_Write
  // it only reads the rows. GDAL converts the doubles to the type of the band, and the two zeros
  // mean cells and rows packed without gaps.
  const CPLErr e = w.dataset->GetRasterBand(1)->RasterIO(GF_Write, 0, first, w.geo.width, count,
                                                         const_cast<double*>(rows), w.geo.width, count, GDT_Float64,
                                                         0, 0, nullptr);
  if (e != CE_None || errors.any())
    return RasterResult::failure(GRID_CANT_CREATE, w.target + ": " + errors.text("GDAL could not write its cells"));
  // Counted only after GDAL took the rows, and from the caller's doubles, before their conversion
  // to the band's type.
  if (w.statistics) w.statistics->addRows(first, count, w.geo.width, rows);
  return {};
}

RasterResult RasterWriter::flush() {
  if (!impl_ || !impl_->dataset) return RasterResult::failure(GRID_CANT_CREATE, "raster writer: not created");
  GdalErrors errors;
  // The argument false says that the dataset stays open for more rows; commit() passes true just
  // before it closes.
  if (impl_->dataset->GetRasterBand(1)->FlushCache(false) != CE_None || errors.any())
    return RasterResult::failure(GRID_CANT_CREATE, impl_->target + ": " + errors.text("GDAL could not write its cells"));
  return {};
}

int RasterWriter::blockRows() const {
  // Zero means no raster is open, so test it before dividing by it. For the tiled GeoTIFF made
  // here the answer is 512.
  if (!impl_ || !impl_->dataset) return 0;
  int x = 0, y = 0;
  impl_->dataset->GetRasterBand(1)->GetBlockSize(&x, &y);
  return y;
}

RasterResult RasterWriter::commit(textfile::PendingOutputs* pending) {
  if (!impl_ || !impl_->dataset) return RasterResult::failure(GRID_CANT_CREATE, "raster writer: not created");
  Impl& w = *impl_;
  GdalErrors errors;
  // The items go onto the band before the dataset is copied or closed, since that is the last
  // moment they can reach the file.
  if (w.statistics) {
    GDALRasterBand* band = w.dataset->GetRasterBand(1);
    for (const auto& [key, value] : BandStatistics::items(w.statistics->summary()))
      band->SetMetadataItem(key.c_str(), value.c_str());
  }
  if (w.copyAtCommit) {
    OptionList copy(creationOptions(w.options, w.driverName));
    // FALSE asks for a copy that need not be exact: the driver may adapt what its format cannot
    // express instead of refusing.
    GDALDatasetUniquePtr out(
        w.driver->CreateCopy(w.temp.c_str(), w.dataset.get(), FALSE, copy.get(), nullptr, nullptr));
    // The source of the copy is released as soon as it has been read, which frees a memory raster
    // before the output is finished.
    w.dataset.reset();
    if (!out || errors.any())
      return RasterResult::failure(GRID_CANT_CREATE, w.target + ": " + errors.text("GDAL could not write it"));
    out->FlushCache(true);
    out.reset();  // closing writes what is left; failures surface through the handler
  } else {
    w.dataset->FlushCache(true);
    w.dataset.reset();
  }
  // Buffered blocks may reach the disk only on closing, so a full disk can show up this late. The
  // target is still untouched, and ~Impl removes the temporary file because committed is false.
  if (errors.any()) return RasterResult::failure(GRID_CANT_CREATE, w.target + ": " + errors.text(""));

  if (pending != nullptr) {
    // The group now owns the temporary files: placed with the run's other outputs,
    // or removed with them.
    const std::string target = w.target, temp = w.temp;
    GDALDriver* driver = w.driver;
    // The functions capture copies, not the Impl, because the group may call them after this
    // writer is gone. The first places the raster and cleans up itself when that fails; the second
    // discards it.
    pending->add(
        [target, temp, driver](std::string& error) {
          const RasterResult placed = placeRaster(target, temp, driver);
          if (!placed.ok()) {
            error = placed.message;
            removeTemporary(temp, driver);
          }
          return placed.ok();
        },
        [temp, driver] { removeTemporary(temp, driver); });
    // Without this, ~Impl would delete the temporary files before the group could place them.
    w.committed = true;
    return {};
  }
  const RasterResult placed = placeRaster(w.target, w.temp, w.driver);
  if (!placed.ok()) return placed;
  w.committed = true;
  return {};
}

namespace {

// Copies the stripes into a new raster from north to south. Every early return destroys the
// uncommitted writer, so a bad stripe leaves the target as it was.
RasterResult mergeInto(const std::vector<std::string>& stripes, const std::string& target, const RasterGeo& geo,
                       const WriteOptions& options, textfile::PendingOutputs* pending) {
  RasterWriter writer;
  RasterResult res = writer.create(target, geo, options);
  if (!res.ok()) return res;
  // The target row where the next stripe starts. Stripes of 512, 512 and 176 rows start at 0, 512
  // and 1024 and end at 1200, which must equal geo.height.
  int row = 0;
  std::vector<double> cells;
  for (const std::string& name : stripes) {
    RasterReader reader;
    if (!(res = reader.open(name, {.band = 1, .allowGeographic = true})).ok()) return res;
    const RasterGeo& g = reader.geo();
    // Stripes that hold too many rows are stopped here before anything is written past the end;
    // too few are noticed after the loop.
    if (g.width != geo.width || row + g.height > geo.height)
      return RasterResult::failure(GRID_HEADER_MISMATCH, name + ": the stripe (" + std::to_string(g.width) + " x " +
                                                             std::to_string(g.height) + " from row " +
                                                             std::to_string(row) + ") does not fit " + target);
    // The factors are widened before the multiplication: 50000 x 50000 is 2,500,000,000 cells,
    // more than a 32-bit int holds. The buffer is reused, so memory follows the largest stripe,
    // not the raster.
    cells.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    if (!(res = reader.readRows(0, g.height, cells.data(), 0.0)).ok()) return res;
    if (!(res = writer.writeRows(row, g.height, cells.data())).ok()) return res;
    row += g.height;
  }
  if (row != geo.height)
    return RasterResult::failure(GRID_HEADER_MISMATCH, target + ": the stripes hold " + std::to_string(row) +
                                                           " of its " + std::to_string(geo.height) + " rows");
  return writer.commit(pending);
}

}  // namespace

RasterResult mergeStripes(const std::vector<std::string>& stripes, const std::string& target, const RasterGeo& geo,
                          const WriteOptions& options, textfile::PendingOutputs* pending) {
  ensureGdalDrivers();
  const std::string driverName = options.cog ? "COG" : options.driver;
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
  // An unknown driver also takes the direct way, so that create() gives its usual refusal.
  if (driver == nullptr || driver->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr)
    return mergeInto(stripes, target, geo, options, pending);
  // A driver that can only copy: the stripes go into a tiled GeoTIFF beside the
  // target, which the driver copies, so the raster is never whole in memory.
  // The description, unit, metadata and statistics go with the cells into the copy.
  WriteOptions tiled = options;
  tiled.driver = "GTiff";
  tiled.cog = false;
  tiled.categories.clear();
  std::string merged;
  RasterResult res = makeTemporary(target + ".merge.tif", merged);
  if (!res.ok()) return res;
  // If the empty file stayed, placing the merged raster would keep it as a needless .old file.
  std::remove(merged.c_str());  // the name only: the merge writes and renames its own
  // No pending group here: the merged file must be in place at once, because createCopy() opens it
  // next.
  res = mergeInto(stripes, merged, geo, tiled, nullptr);
  if (res.ok()) {
    // The inner block closes the writer, and with it the merged file, before that file is deleted.
    // With a pending group this order holds too, since commit() has made the copy by then and only
    // the renaming waits.
    RasterWriter writer;
    res = writer.createCopy(target, merged, options);
    if (res.ok()) res = writer.commit(pending);
  }
  GdalErrors quiet;
  // Runs after success and failure alike; after a failed merge there may be no file, hence the
  // test. res keeps the outcome of the merge or the copy, whatever happens here.
  if (isRegularFile(merged)) GetGDALDriverManager()->GetDriverByName("GTiff")->Delete(merged.c_str());
  std::remove(merged.c_str());
  return res;
}

void describeOutput(WriteOptions& options, const OutputMeaning& meaning, const Provenance& made) {
  // All three fields are replaced, not extended: metadata items the caller set earlier are lost,
  // so add further ones after this call.
  options.description = meaning.description;
  options.unit = meaning.unit;
  options.metadata = provenanceItems(made, meaning);
}

}  // namespace raster
