"""terrastab.read and terrastab.write: grid files in and out."""

import os

import numpy as np

from . import _terrastab
from ._grids import as_raster, frame_of
from ._raster import Raster

ARCINFO, SURFER = 0, 1
# Surfer's blanking value, the nodata of every Surfer grid.
SURFER_BLANK = 1.70141e38
_ARCINFO_KEYWORDS = (b"ncols", b"nrows", b"xllcorner", b"xllcenter", b"yllcorner", b"yllcenter", b"cellsize",
                     b"nodata_value")
_WRITERS = {".asc": ARCINFO, ".grd": SURFER}


def _text_format(path):
    """ARCINFO or SURFER when the file starts as that text grid does, else None."""
    try:
        with open(path, "rb") as f:
            head = f.read(64).lstrip()
    except IsADirectoryError:
        raise OSError(f"cannot open the grid file {path}: it is a folder") from None
    if head.startswith(b"DSAA"):
        return SURFER
    first = head.split(None, 1)[0].lower() if head else b""
    if first in _ARCINFO_KEYWORDS:
        return ARCINFO
    return None


def _side_file(path):
    return os.path.splitext(path)[0] + ".prj"


def _read_crs(path):
    try:
        with open(_side_file(path), encoding="utf-8", errors="replace") as f:
            text = f.read().strip()
    except OSError:
        return None
    return text or None


def read(path, band=1):
    """Read a grid file into a Raster.

    Arguments:
      path   an ArcInfo ASCII grid (.asc) or a Surfer ASCII grid (.grd), recognised
             by its content, read by terrastab's own readers
      band   band number (1 for text grids, which have one band)

    Returns a Raster whose row 0 is the northern row (a Surfer grid's rows are
    turned over, its blanking value is its nodata). The coordinate system comes from
    a .prj file beside the grid, when there is one.

    Raises OSError when the file cannot be opened or is not a well-formed grid,
    ValueError for a band that the file lacks.
    """
    path = os.fspath(path)
    if isinstance(path, bytes):
        path = os.fsdecode(path)
    band = int(band)
    fmt = _text_format(path)
    if fmt is None:
        raise OSError(f"{path} is not an ArcInfo or Surfer text grid")
    if band != 1:
        raise ValueError(f"{path} is a text grid with one band; band {band} does not exist")
    values, frame = _terrastab.read_text(path, fmt)
    if fmt == SURFER:
        values = np.ascontiguousarray(values[::-1])
    return Raster(values, frame.cellsize, xllcorner=frame.xllcorner, yllcorner=frame.yllcorner,
                  nodata=frame.nodata, crs=_read_crs(path), xcellsize=frame.xcellsize, ycellsize=frame.ycellsize)


def write(path, raster, *, cellsize=None, nodata=None):
    """Write a Raster (or a 2-D array with cellsize=) to a grid file chosen by extension.

    Arguments:
      path      .asc: ArcInfo ASCII grid; .grd: Surfer ASCII grid (rows turned over so
                that the file's first row is the southern one, nodata cells written as
                the blanking value 1.70141e38)
      raster    a Raster, or a 2-D array with cellsize= (and nodata=, default -9999)

    Values are written with 8 significant digits and header numbers with 15, byte
    for byte as terrastab-ops writes them. An existing file of the name is kept as
    NAME.old. A Raster with a coordinate system gets a .prj file beside the grid.

    Raises ValueError for an extension that names no format, OSError when the file
    cannot be written (a partial file is removed).
    """
    path = os.fspath(path)
    if isinstance(path, bytes):
        path = os.fsdecode(path)
    raster = as_raster(raster, cellsize, nodata, "the grid to write")
    ext = os.path.splitext(path)[1].lower()
    if ext not in _WRITERS:
        raise ValueError(f"cannot tell the format of {path!r} from its extension: use .asc (ArcInfo ASCII) or "
                         f".grd (Surfer ASCII)")
    fmt = _WRITERS[ext]
    values = raster.data
    frame = frame_of(raster)
    if fmt == SURFER:
        values = np.array(values[::-1], dtype=np.float64, order="C")
        values[~((values == values) & (values != raster.nodata))] = SURFER_BLANK
        frame = _terrastab.GridFrame(raster.xllcorner, raster.yllcorner, raster.cellsize, raster.xcellsize,
                                     raster.ycellsize, SURFER_BLANK)
    _terrastab.write_text(path, values, frame, fmt)
    if raster.crs is not None:
        with open(_side_file(path), "w", encoding="utf-8") as f:
            f.write(raster.crs + "\n")
