"""terrastab.read and terrastab.write: grid files in and out."""

import os

from . import _terrastab
from ._grids import as_raster, frame_of
from ._raster import Raster

ARCINFO, SURFER, GDAL = 0, 1, -1
_WRITERS = {".asc": ARCINFO, ".grd": SURFER, ".tif": GDAL, ".tiff": GDAL}


def _path(path):
    path = os.fspath(path)
    return os.fsdecode(path) if isinstance(path, bytes) else path


def read(path, band=1, nodata=None):
    """Read one band of a grid file into a Raster.

    Arguments:
      path   an ArcInfo ASCII grid or a Surfer ASCII grid (recognised by content,
             read by terrastab's own readers), or any raster GDAL opens (GeoTIFF,
             Cloud-Optimized GeoTIFF, ...)
      band   band number, from 1 (text grids have one band)
      nodata a value whose cells are missing whatever the file declares (a frame
             of -9999 written without its nodata tag; NaN: the NaN cells), as
             terrastab-ops' --nodata; they hold the Raster's nodata value

    Returns a Raster whose row 0 is the northern row (a Surfer grid's rows are
    turned over, its blanking value is its nodata). The coordinate system comes from
    the raster, or from a .prj file beside a text grid. Values are read as GDAL
    means them: a band with a scale and offset gives raw * scale + offset (its nodata
    value scaled alike), and a band without a nodata value whose mask band hides
    cells has those cells as nodata. A band without a nodata value gets -9999 (or
    another value that no valid cell holds).

    Raises OSError when the file cannot be opened or is not a well-formed grid or a
    raster terrastab can use (rotated, south-up, non-square cells, geographic
    coordinates, also from a .prj beside a text grid, complex numbers), ValueError
    for a band that the file lacks.
    """
    declared = None
    if nodata is not None:
        try:
            declared = float(nodata)
        except (TypeError, ValueError):
            raise ValueError(f"nodata must be a number, not {nodata!r}") from None
    values, frame, wkt = _terrastab.read_grid(_path(path), int(band))
    if declared is not None:
        values[values != values if declared != declared else values == declared] = frame.nodata
    return Raster(values, frame.cellsize, xllcorner=frame.xllcorner, yllcorner=frame.yllcorner,
                  nodata=frame.nodata, crs=wkt, xcellsize=frame.xcellsize, ycellsize=frame.ycellsize)


def write(path, raster, *, driver=None, float32=False, cog=False, cellsize=None, nodata=None, kind=None,
          parameters=None, aux=True):
    """Write a Raster (or a 2-D array with cellsize=) to a grid file, chosen by
    extension as terrastab-ops chooses it.

    Arguments:
      path      .asc: ArcInfo ASCII grid; .grd: Surfer ASCII grid (its first row the
                southern one, nodata cells as the blanking value 1.70141e38);
                .tif or .tiff: GeoTIFF (tiled, lossless compression, Float64)
      raster    a Raster, or a 2-D array with cellsize= (and nodata=, default -9999)
      driver    a GDAL driver's short name ("GTiff", "HFA", ...), whatever the
                extension
      float32   GeoTIFF and other GDAL rasters: Float32 cells (half the size)
      cog       a Cloud-Optimized GeoTIFF (with overviews)
      kind      what the grid holds, a key of terrastab's table of outputs ("slope",
                "critical-rainfall", ... docs/formats.md): the band's description and
                unit come from it
      parameters  a dict of how the grid was made ({"density": 1700, ...}), written
                as TERRASTAB_PARAMETER_<NAME> items beside TERRASTAB_PROGRAM=terrastab
      aux       text grids: NAME.aux.xml beside the file with the description, unit,
                statistics and metadata, which GDAL reads (False: none)

    Every file written says it was written by terrastab (TERRASTAB_PROGRAM, _VERSION,
    TERRASTAB_COMMAND=write) and carries the statistics of its finite cells.

    Text grids are written byte for byte as terrastab-ops writes them (values with 8
    significant digits); a Raster with a coordinate system gets a .prj file beside a
    text grid, and its coordinate system inside a GDAL raster. An existing file of the
    name is kept as NAME.old; a failed write leaves no partial file.

    Raises ValueError, before anything is written, for an extension that names no
    format, an unknown driver, a driver that cannot hold Float64 or Float32 cells
    (PNG, JPEG, GIF, ...), or cog=True with a driver other than GTiff/COG or a name
    that is not .tif or .tiff; OSError when the file cannot be written.
    """
    path = _path(path)
    raster = as_raster(raster, cellsize, nodata, "the grid to write")
    if driver is None:
        fmt = GDAL if cog else _WRITERS.get(os.path.splitext(path)[1].lower())
        if fmt is None:
            raise ValueError(f"cannot tell the format of {path!r} from its extension: use .asc (ArcInfo ASCII), "
                             f".grd (Surfer ASCII), .tif or .tiff (GeoTIFF), or name a GDAL driver with driver=")
    else:
        fmt = GDAL
    pairs = [(str(k), str(v)) for k, v in (parameters or {}).items()]
    _terrastab.write_grid(path, raster.data, frame_of(raster), raster.crs or "", fmt, driver or "", bool(float32),
                          bool(cog), kind or "", pairs, bool(aux))
