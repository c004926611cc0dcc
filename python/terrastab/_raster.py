"""The Raster: a grid of doubles with its place on the ground."""

import math

import numpy as np

from . import _terrastab

# The nodata value of ArcInfo grids whose header names none.
DEFAULT_NODATA = -9999.0


def _positive_finite(value, name):
    try:
        v = float(value)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be a number, not {value!r}") from None
    if not (math.isfinite(v) and v > 0.0):
        raise ValueError(f"{name} must be a finite number greater than 0, not {value!r}")
    return v


def _finite(value, name):
    try:
        v = float(value)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be a number, not {value!r}") from None
    if not math.isfinite(v):
        raise ValueError(f"{name} must be a finite number, not {value!r}")
    return v


def as_float64_grid(values, what="the grid"):
    """values as a 2-D C-contiguous float64 array: the array itself when it is one,
    otherwise one converted copy."""
    try:
        array = np.asarray(values)
        if array.dtype != np.float64 or not array.flags.c_contiguous:
            if np.iscomplexobj(array):
                raise ValueError(f"{what} holds complex numbers")
            array = np.ascontiguousarray(array, dtype=np.float64)
    except (TypeError, ValueError) as error:
        raise ValueError(f"{what} cannot be read as an array of numbers: {error}") from None
    if array.ndim != 2:
        raise ValueError(f"{what} must be a 2-D array (rows, columns), not {array.ndim}-D")
    return array


class Raster:
    """A grid of float64 values with its georeferencing.

    ``data`` is a 2-D numpy array whose row 0 is the northern row and column 0 the
    western column. The cells are ``cellsize`` wide (``xcellsize`` and ``ycellsize``
    when they differ, as in some Surfer grids) and the lower-left corner of the grid
    lies at (``xllcorner``, ``yllcorner``) in map units. ``nodata`` is always set
    (default -9999); a cell is nodata when it equals that value or is NaN. ``crs`` is
    the coordinate system as WKT text, or None when unknown; it may be given as WKT,
    "EPSG:<code>" or a PROJ string (kept as WKT), and text GDAL does not understand
    as a coordinate system raises ValueError at once.

    Build one from an array and a cell size, or from a GDAL geotransform::

        Raster(z, cellsize=10.0, xllcorner=500000.0, yllcorner=4100000.0)
        Raster(z, geotransform=(500000.0, 10.0, 0.0, 4100500.0, 0.0, -10.0), crs=wkt)

    A float64 C-contiguous array is kept as it is (no copy); any other array is
    converted once.
    """

    __slots__ = ("data", "xllcorner", "yllcorner", "xcellsize", "ycellsize", "_cellsize", "nodata", "crs")

    def __init__(self, data, cellsize=None, *, xllcorner=0.0, yllcorner=0.0, nodata=DEFAULT_NODATA, crs=None,
                 geotransform=None, xcellsize=None, ycellsize=None):
        self.data = as_float64_grid(data)
        if geotransform is not None:
            if cellsize is not None or xcellsize is not None or ycellsize is not None:
                raise ValueError("give either a geotransform or cell sizes, not both")
            x0, dx, rx, y0, ry, dy = (float(v) for v in geotransform)
            if rx != 0.0 or ry != 0.0:
                raise ValueError("a rotated or sheared geotransform cannot be used: the grid must be north up")
            if dy >= 0.0:
                raise ValueError("a geotransform must have a negative pixel height (row 0 = north)")
            xcellsize, ycellsize = dx, -dy
            cellsize = dx if dx == -dy else (dx - dy) / 2.0
            xllcorner = x0
            yllcorner = y0 - self.data.shape[0] * ycellsize
        if cellsize is None:
            raise ValueError("a cell size is needed: give cellsize= (map units per cell)")
        self._cellsize = _positive_finite(cellsize, "cellsize")
        self.xcellsize = _positive_finite(self._cellsize if xcellsize is None else xcellsize, "xcellsize")
        self.ycellsize = _positive_finite(self._cellsize if ycellsize is None else ycellsize, "ycellsize")
        self.xllcorner = _finite(xllcorner, "xllcorner")
        self.yllcorner = _finite(yllcorner, "yllcorner")
        try:
            self.nodata = float(nodata)
        except (TypeError, ValueError):
            raise ValueError(f"nodata must be a number, not {nodata!r}") from None
        if crs is not None and not isinstance(crs, str):
            raise ValueError("crs must be text (WKT, 'EPSG:<code>', a PROJ string) or None")
        # Checked here, not when a file is written: WKT GDAL reads stays as given,
        # "EPSG:n" and PROJ strings become their WKT.
        self.crs = _terrastab.crs_wkt(crs) if crs else None

    @property
    def cellsize(self):
        """The cell size in map units (the mean of the x and y sizes when they differ)."""
        return self._cellsize

    @property
    def shape(self):
        """(rows, columns)."""
        return self.data.shape

    @property
    def geotransform(self):
        """The GDAL geotransform: (west, cell width, 0, north, 0, -cell height)."""
        return (self.xllcorner, self.xcellsize, 0.0, self.yllcorner + self.data.shape[0] * self.ycellsize, 0.0,
                -self.ycellsize)

    @property
    def extent(self):
        """(west, east, south, north) in map units, as matplotlib's imshow takes it."""
        rows, cols = self.data.shape
        return (self.xllcorner, self.xllcorner + cols * self.xcellsize, self.yllcorner,
                self.yllcorner + rows * self.ycellsize)

    def valid(self):
        """A boolean array: True where the cell holds data (not nodata, not NaN)."""
        return (self.data == self.data) & (self.data != self.nodata)

    def like(self, data):
        """A Raster of `data` with this Raster's georeferencing, nodata and crs."""
        return Raster(data, self._cellsize, xllcorner=self.xllcorner, yllcorner=self.yllcorner, nodata=self.nodata,
                      crs=self.crs, xcellsize=self.xcellsize, ycellsize=self.ycellsize)

    def same_frame(self, other):
        """True when `other` covers the same cells: shape, corner, cell sizes and nodata."""
        return (self.data.shape == other.data.shape and self.xllcorner == other.xllcorner
                and self.yllcorner == other.yllcorner and self.xcellsize == other.xcellsize
                and self.ycellsize == other.ycellsize and self._cellsize == other._cellsize
                and (self.nodata == other.nodata or (self.nodata != self.nodata and other.nodata != other.nodata)))

    def __array__(self, dtype=None):
        return self.data if dtype is None else self.data.astype(dtype, copy=False)

    def __repr__(self):
        rows, cols = self.data.shape
        crs = "None" if self.crs is None else repr(self.crs[:40] + ("..." if len(self.crs) > 40 else ""))
        return (f"Raster({rows} x {cols}, cellsize={self._cellsize!r}, xllcorner={self.xllcorner!r}, "
                f"yllcorner={self.yllcorner!r}, nodata={self.nodata!r}, crs={crs})")
