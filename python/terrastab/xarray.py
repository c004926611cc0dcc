"""terrastab on xarray DataArrays, with their georeferencing as rioxarray keeps it.

    import rioxarray
    import terrastab.xarray as tsx

    dem = rioxarray.open_rasterio("dem.tif").squeeze("band", drop=True)
    r = tsx.pipeline(dem, density=1700, friction_angle=35, soil_depth=1, cohesion=2000)
    r.qovert.rio.to_raster("qovert.tif")
    s = dem.terrastab.slope(encoding="degrees")

Every function of terrastab has its namesake here, with the same arguments, taking
and returning 2-D DataArrays: the cell size, corner and coordinate system come from
the DataArray (.rio.transform(), .rio.crs), its nodata from .rio.nodata (the
_FillValue; -9999 or nodata= when it declares none), and each result keeps the
input's coordinates, coordinate system and nodata. A result is named ("slope",
"qovert", ...) and says what it holds as terrastab-ops says it in a raster's band
metadata: long_name and units from terrastab's table of outputs, and the
TERRASTAB_ items (program, version, function, output, parameters) that
.rio.to_raster() writes as the file's metadata. The cells are those of the numpy
functions on the same grid, to the bit.

A DataArray whose rows run south to north (a transform with a positive pixel
height) is computed as its north-up flip and its results flipped back. Rotated or
sheared transforms, cells that are not square, columns that run east to west and
geographic coordinate systems are refused (ValueError), as terrastab.read refuses
such rasters.

Dask-backed DataArrays: slope, curvature, hillshade, aspect and check_sinks go
chunk by chunk with a halo of one cell, qovert, critical_rainfall,
stability_classes, and wetness_index and probability from slope and area grids
chunk by chunk (probability keys its random numbers by each cell's place in the
whole grid): lazily, with the numpy path's bytes whatever the chunks. The others
need the whole grid (fill, area, flow_distance, pipeline, random_classes, and
wetness_index and probability from an elevation grid, calibrate; class_summary,
validate and write read it whole): they compute it at once, with a WholeGridWarning, and give
results chunked as the input; a grid whose work memory would exceed the memory
available is refused with MemoryError before anything is computed. Needs xarray and
rioxarray; dask only for dask-backed arrays.
"""

import collections
import inspect
import math
import os
import warnings

import numpy as np
import rioxarray  # noqa: F401  (the .rio accessor)
import xarray as xr

from . import _terrastab
from ._classes import STABILITY_CLASSES
from ._files import read as _read
from ._files import write as _write
from ._grids import _caller_level, quiet_questions
from ._model import class_summary as _class_summary
from ._model import critical_rainfall as _critical_rainfall
from ._model import validate as _validate
from ._operations import (FlowDistance, Pipeline, SinksRemainWarning, _encoding)
from ._operations import area as _area
from ._operations import check_sinks as _check_sinks
from ._operations import curvature as _curvature
from ._operations import fill as _fill
from ._operations import flow_distance as _flow_distance
from ._operations import pipeline as _pipeline
from ._operations import qovert as _qovert
from ._operations import random_classes as _random_classes
from ._operations import slope as _slope
from ._calibration import Calibration
from ._calibration import calibrate as _calibrate
from ._probability import Probability, _probability
from ._raster import DEFAULT_NODATA, Raster
from ._classes import stability_classes as _stability_classes
from ._relief import aspect as _aspect
from ._relief import hillshade as _hillshade
from ._relief import wetness_index as _wetness_index


class WholeGridWarning(UserWarning):
    """A dask-backed grid was computed whole: the operation needs every cell at once."""


# The work memory of the operations that need the whole grid, in bytes a cell beside
# the float64 input (docs/python.md measures the peaks in sizes of the input).
_WORK_BYTES = {"fill": 8 * 2.2, "area": 8 * 5.0, "flow_distance": 8 * 3.1, "pipeline": 8 * 7.0,
               "random_classes": 8 * 1.0, "wetness_index": 8 * 7.0, "probability": 8 * 12.0,
               "calibrate": 8 * 7.0,
               "class_summary": 1.0, "validate": 8 * 3.0, "write": 8 * 3.8, "check_sinks": 0.0}


# ---- DataArrays taken apart and put together -------------------------------------------

class _Grid:
    """A 2-D DataArray as the computations take it: its values north row first (a
    numpy or dask array), the frame of a Raster, and what its results keep."""

    def __init__(self, da, what, cellsize=None, nodata=None):
        if not isinstance(da, xr.DataArray):
            raise TypeError(f"{what} must be an xarray DataArray, not {type(da).__name__} (terrastab's own functions "
                            f"take Rasters and numpy arrays)")
        if da.ndim != 2:
            raise ValueError(f"{what} must be a 2-D DataArray (y, x), not {da.ndim}-D with dimensions {da.dims}: "
                             f"select one band first (da.sel(band=1) or da.squeeze('band', drop=True))")
        try:
            y, x = da.rio.y_dim, da.rio.x_dim
        except Exception as error:  # rioxarray's MissingSpatialDimensionError and kin
            raise ValueError(f"{what} has no spatial dimensions rioxarray knows ({error}); name them x and y, or "
                             f"da.rio.set_spatial_dims(x_dim=..., y_dim=...)") from None
        if da.dims != (y, x):
            raise ValueError(f"{what} has dimensions {da.dims}: the rows must be the first ({y!r}, {x!r}); "
                             f"da.transpose({y!r}, {x!r})")
        grid_mapping = da.coords.get(da.rio.grid_mapping) if da.rio.grid_mapping in da.coords else None
        has_transform = grid_mapping is not None and "GeoTransform" in grid_mapping.attrs
        if not has_transform and (x not in da.coords or y not in da.coords):
            raise ValueError(f"{what} has neither {x} and {y} coordinates nor a transform: give it coordinates, or "
                             f"da.rio.write_transform(affine)")
        try:
            t = da.rio.transform()
        except Exception as error:
            raise ValueError(f"{what}: its transform cannot be told from its coordinates ({error})") from None
        if t.b != 0.0 or t.d != 0.0:
            raise ValueError(f"{what} has a rotated or sheared transform (terms {t.b!r} and {t.d!r}): the grid must be "
                             f"north up; reproject it first (da.rio.reproject)")
        if not t.a > 0.0:
            raise ValueError(f"{what}: its columns do not run west to east (cell width {t.a!r}); flip them first "
                             f"(da.isel({x}=slice(None, None, -1)))")
        if t.e == 0.0 or not math.isfinite(t.e):
            raise ValueError(f"{what}: its transform has a pixel height of {t.e!r}")
        if abs(t.a - abs(t.e)) > 1e-9 * t.a:
            raise ValueError(f"{what}: the cells are not square ({t.a!r} by {abs(t.e)!r}); the model needs one cell "
                             f"size: resample it first (da.rio.reproject(da.rio.crs, resolution=...))")
        crs = da.rio.crs
        if crs is not None and crs.is_geographic:
            raise ValueError(f"{what} is in geographic coordinates ({crs}): cell sizes in degrees make slopes "
                             f"meaningless; reproject it first (da.rio.reproject('EPSG:...'))")
        self.da, self.what, self.crs = da, what, crs
        self.south_up = t.e > 0.0
        rows = da.shape[0]
        self.cellsize = t.a
        self.xllcorner = t.c
        # As terrastab.read places a GeoTIFF: the corner from the north edge and the
        # cell width.
        self.yllcorner = t.f if self.south_up else t.f - rows * t.a
        if cellsize is not None and float(cellsize) != self.cellsize:
            raise ValueError(f"{what} has cell size {self.cellsize!r} from its transform; cellsize= is for plain arrays")
        declared = da.rio.nodata
        self.encoded_nodata = da.rio.encoded_nodata
        if declared is None:
            self.nodata = DEFAULT_NODATA if nodata is None else float(nodata)
        else:
            self.nodata = float(declared)
            if nodata is not None and not _same(float(nodata), self.nodata):
                raise ValueError(f"{what} declares nodata {self.nodata!r} (.rio.nodata); nodata= is for arrays that "
                                 f"declare none")
        values = da.data
        self.lazy = _is_dask(values)
        if self.lazy:
            values = values.astype(np.float64)
        else:
            values = np.asarray(values)
        self.values = values[::-1] if self.south_up else values

    def raster(self, values=None, nodata=None):
        """A Raster of the north-up values (or `values`, a tile) in this grid's frame."""
        v = self.values if values is None else values
        if _is_dask(v):
            v = v.compute()
        return Raster(v, self.cellsize, xllcorner=self.xllcorner, yllcorner=self.yllcorner,
                      nodata=self.nodata if nodata is None else nodata)

    def probe(self, nodata=None):
        """A one-cell Raster of nodata in this frame: the numpy function run on it checks
        every argument and asks its questions once, before a chunked computation."""
        nd = self.nodata if nodata is None else nodata
        return Raster(np.full((1, 1), nd), self.cellsize, xllcorner=self.xllcorner, yllcorner=self.yllcorner,
                      nodata=nd)

    def same_cells(self, other):
        """Refuses a second grid that does not cover this grid's cells."""
        if other.da.shape != self.da.shape:
            raise ValueError(f"{other.what} has {other.da.shape[0]} x {other.da.shape[1]} cells where the first grid "
                             f"has {self.da.shape[0]} x {self.da.shape[1]}")
        if other.da.rio.transform() != self.da.rio.transform():
            raise ValueError(f"{other.what} has another transform than the first grid ({other.da.rio.transform()!r} "
                             f"against {self.da.rio.transform()!r})")
        if self.crs is not None and other.crs is not None and self.crs != other.crs:
            raise ValueError(f"{other.what} has another coordinate system than the first grid")

    def result(self, values, name, kind, command, made, dtype_nodata=None, encoding=0, percent=""):
        """A DataArray of north-up `values` with this grid's coordinates, nodata and
        coordinate system, named, with the meaning and making of an output kind."""
        if self.south_up:
            values = values[::-1]
        if not _is_dask(values) and self.lazy:
            values = _dask_array().from_array(values, chunks=self.da.data.chunks)
        out = xr.DataArray(values, coords=self.da.coords, dims=self.da.dims, name=name)
        out.attrs.update(_meaning_attrs(kind, command, made, encoding, percent))
        if dtype_nodata is not None:
            out.rio.write_nodata(dtype_nodata, encoded=False, inplace=True)
        elif self.encoded_nodata is not None:
            out.rio.write_nodata(self.encoded_nodata, encoded=True, inplace=True)
        else:
            out.rio.write_nodata(self.nodata, encoded=False, inplace=True)
        return out


def _same(a, b):
    return a == b or (a != a and b != b)


def _is_dask(values):
    return type(values).__module__.startswith("dask.")


def _dask_array():
    try:
        import dask.array
    except ImportError:  # pragma: no cover - a dask array cannot exist without dask
        raise ImportError("dask-backed DataArrays need the dask package") from None
    return dask.array


def _text(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, xr.DataArray):
        return f"grid {value.name}" if value.name is not None else "grid"
    if isinstance(value, (tuple, list)):
        return ",".join(_text(v) for v in value)
    return str(value)


def _made(function, arguments):
    """(name, value text, given) of the parameters of a call of `function` that make
    its results (not cellsize, nodata, threads, progress or verbose); None values left
    out."""
    signature = inspect.signature(function)
    made = []
    for name, value in arguments.items():
        if value is None or name in ("cellsize", "nodata", "threads", "progress", "verbose"):
            continue
        default = signature.parameters[name].default
        given = not (default is not inspect.Parameter.empty and not isinstance(value, xr.DataArray)
                     and type(value) is type(default) and value == default)
        made.append((name, _text(value), given))
    return made


def _meaning_attrs(kind, command, made, encoding=0, percent=""):
    """long_name, units and the TERRASTAB_ items of an output, as terrastab-ops writes
    them into a raster's band and metadata."""
    key, description, unit = _terrastab.output_meaning(kind, encoding, percent)
    attrs = {"long_name": description}
    if unit:
        attrs["units"] = unit
    attrs.update(_terrastab.provenance_items(command, key, made))
    return attrs


def _grid_value(first, value, what, allow_text=False):
    """A soil value: a number or text as it is, a DataArray as a _Grid over the first
    grid's cells."""
    if isinstance(value, xr.DataArray):
        g = _Grid(value, f"the {what} grid")
        first.same_cells(g)
        return g
    if isinstance(value, np.ndarray) or hasattr(value, "__array__") and not np.isscalar(value):
        raise TypeError(f"{what}: give a number{', a distribution text' if allow_text else ''} or a DataArray of the "
                        f"first grid's cells, not {type(value).__name__}")
    return value


# ---- chunk by chunk --------------------------------------------------------------------

_META = np.empty((0, 0), dtype=np.float64)


def _neighbourhood(g, function, kwargs):
    """function(Raster, **kwargs).data of the whole grid: on a dask array chunk by
    chunk with one cell of halo, the grid's edge padded with nodata, which the 3 x 3
    window reads outside the grid as well, so every cell gets the whole grid's bytes."""
    if not g.lazy:
        return function(g.raster(), **kwargs).data
    function(g.probe(), **kwargs)  # the arguments checked, and questioned, once

    def tile(block):
        with quiet_questions():
            return function(g.raster(np.ascontiguousarray(block, dtype=np.float64)), **kwargs).data

    return _dask_array().map_overlap(tile, g.values, depth=1, boundary=g.nodata, trim=True, dtype=np.float64,
                                     meta=_META)


def _per_cell(g, grids, call, dtype=np.float64):
    """The outputs of call(first Raster, {name: Raster or value}, (row, column) of the
    first cell), a list of north-up arrays of the first grid's shape. On dask arrays
    each chunk is computed alone, the other grids' chunks made the same; `grids` maps
    argument names to _Grids, numbers or text."""
    lazy = g.lazy or any(isinstance(v, _Grid) and v.lazy for v in grids.values())
    if not lazy:
        return call(g.raster(), {k: v.raster() if isinstance(v, _Grid) else v for k, v in grids.items()}, (0, 0))
    probes = {k: v.probe() if isinstance(v, _Grid) else v for k, v in grids.items()}
    count = len(call(g.probe(), probes, (0, 0)))  # the arguments checked, and questioned, once
    darr = _dask_array()
    first = g.values if g.lazy else darr.from_array(g.values, chunks="auto")
    if first.dtype != np.float64:
        first = first.astype(np.float64)
    names = [k for k, v in grids.items() if isinstance(v, _Grid)]
    others = []
    for k in names:
        v = grids[k].values
        v = v.rechunk(first.chunks) if _is_dask(v) else darr.from_array(v, chunks=first.chunks)
        others.append(v.astype(np.float64))

    def tile(block, *blocks, block_info=None):
        (r0, _), (c0, _) = block_info[0]["array-location"]
        rasters = {k: v for k, v in grids.items() if not isinstance(v, _Grid)}
        for k, b in zip(names, blocks):
            rasters[k] = g.raster(np.ascontiguousarray(b, dtype=np.float64), nodata=grids[k].nodata)
        with quiet_questions():
            outs = call(g.raster(np.ascontiguousarray(block, dtype=np.float64)), rasters, (r0, c0))
        return outs[0] if count == 1 else np.stack(outs)

    if count == 1:
        return [darr.map_blocks(tile, first, *others, dtype=dtype, meta=np.empty((0, 0), dtype=dtype))]
    stacked = darr.map_blocks(tile, first, *others, new_axis=0, chunks=((count,),) + first.chunks, dtype=dtype,
                              meta=np.empty((0, 0, 0), dtype=dtype))
    return [stacked[k] for k in range(count)]


# ---- the whole grid --------------------------------------------------------------------

def _available_memory():
    """Bytes of memory the system says are available (MemAvailable), or None."""
    try:
        with open("/proc/meminfo", encoding="ascii") as f:
            for line in f:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    try:
        return os.sysconf("SC_AVPHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    except (ValueError, OSError, AttributeError):
        return None


def _size(n):
    for unit, scale in (("GiB", 2**30), ("MiB", 2**20), ("KiB", 2**10)):
        if n >= scale:
            return f"{n / scale:.1f} {unit}"
    return f"{n:.0f} bytes"


def _whole(g, operation, *others, check=None):
    """The north-up values of g (and of the _Grids in `others`) in memory. A
    dask-backed grid is computed whole, with a WholeGridWarning, after the arguments
    are checked (check(one-cell probe) runs the operation on a cell of nodata) and its
    work memory (the cells times the bytes a cell the operation needs) against the
    memory available."""
    lazy = [x for x in (g,) + others if isinstance(x, _Grid) and x.lazy]
    if lazy:
        if check is not None:
            with quiet_questions():
                check(g.probe())
        rows, cols = g.da.shape
        cells = rows * cols
        per_cell = 8.0 * (1 + len(others)) + _WORK_BYTES[operation]
        needed = cells * per_cell
        available = _available_memory()
        if available is not None and needed > available:
            raise MemoryError(f"{operation} needs the whole grid of {rows} x {cols} cells in memory: about "
                              f"{_size(needed)} ({per_cell:.0f} bytes a cell), and {_size(available)} are "
                              f"available; compute it on a smaller window (da.isel) or a coarser grid")
        warnings.warn(f"{operation} needs the whole grid: the dask-backed {rows} x {cols} cells are computed at once "
                      f"(about {_size(needed)})", WholeGridWarning, stacklevel=_caller_level())
    for x in (g,) + others:
        if isinstance(x, _Grid) and x.lazy:
            x.values = x.values.compute()
    return g


# ---- the functions ---------------------------------------------------------------------

def read(path, band=1):
    """terrastab.read as a DataArray (y, x) with x and y cell-centre coordinates, the
    file's transform, coordinate system and nodata (.rio.transform(), .rio.crs,
    .rio.nodata)."""
    r = _read(path, band)
    return _data_array(r)


def _data_array(r):
    from affine import Affine

    rows, cols = r.data.shape
    top = r.yllcorner + rows * r.ycellsize
    x = r.xllcorner + (np.arange(cols) + 0.5) * r.xcellsize
    y = top - (np.arange(rows) + 0.5) * r.ycellsize
    da = xr.DataArray(r.data, coords={"y": y, "x": x}, dims=("y", "x"))
    if r.crs is not None:
        da = da.rio.write_crs(r.crs)
    da = da.rio.write_transform(Affine(r.xcellsize, 0.0, r.xllcorner, 0.0, -r.ycellsize, top))
    return da.rio.write_nodata(r.nodata, encoded=False)


def write(path, raster, *, driver=None, float32=False, cog=False, cellsize=None, nodata=None, kind=None,
          parameters=None, aux=True):
    """terrastab.write of a DataArray: the file has its transform, coordinate system
    and nodata. kind= and parameters= default to what the DataArray's attributes say
    (TERRASTAB_OUTPUT, TERRASTAB_PARAMETER_<NAME>), so a result of this module is
    written with its meaning and making."""
    g = _Grid(raster, "the grid to write", cellsize, nodata)
    if kind is None:
        kind = raster.attrs.get("TERRASTAB_OUTPUT")
    if parameters is None:
        prefix = "TERRASTAB_PARAMETER_"
        parameters = {k[len(prefix):].lower(): v for k, v in raster.attrs.items() if k.startswith(prefix)} or None
    _whole(g, "write")
    r = g.raster()
    r.crs = None if g.crs is None else _terrastab.crs_wkt(g.crs.to_wkt())
    _write(path, r, driver=driver, float32=float32, cog=cog, kind=kind, parameters=parameters, aux=aux)


def slope(dem, *, encoding="radians", cellsize=None, nodata=None, threads=0, verbose=0):
    """terrastab.slope of a DataArray (chunk by chunk on dask arrays)."""
    g = _Grid(dem, "the elevation grid", cellsize, nodata)
    values = _neighbourhood(g, _slope, dict(encoding=encoding, threads=threads, verbose=verbose))
    return g.result(values, "slope", "slope", "slope", _made(slope, dict(encoding=encoding)),
                    encoding=_encoding(encoding))


def curvature(dem, *, cellsize=None, nodata=None, threads=0, verbose=0):
    """terrastab.curvature of a DataArray (chunk by chunk on dask arrays)."""
    g = _Grid(dem, "the elevation grid", cellsize, nodata)
    values = _neighbourhood(g, _curvature, dict(threads=threads, verbose=verbose))
    return g.result(values, "curvature", "curvature", "curvature", [])


def hillshade(dem, *, azimuth=315.0, altitude=45.0, z_factor=1.0, multidirectional=False, cellsize=None,
              nodata=None, threads=0, verbose=0):
    """terrastab.hillshade of a DataArray (chunk by chunk on dask arrays)."""
    g = _Grid(dem, "the elevation grid", cellsize, nodata)
    kwargs = dict(azimuth=azimuth, altitude=altitude, z_factor=z_factor, multidirectional=multidirectional)
    values = _neighbourhood(g, _hillshade, dict(kwargs, threads=threads, verbose=verbose))
    return g.result(values, "hillshade", "hillshade", "hillshade", _made(hillshade, kwargs))


def aspect(dem, *, flat_value=-1.0, cellsize=None, nodata=None, threads=0, verbose=0):
    """terrastab.aspect of a DataArray (chunk by chunk on dask arrays)."""
    g = _Grid(dem, "the elevation grid", cellsize, nodata)
    values = _neighbourhood(g, _aspect, dict(flat_value=flat_value, threads=threads, verbose=verbose))
    return g.result(values, "aspect", "aspect", "aspect", _made(aspect, dict(flat_value=flat_value)))


def check_sinks(dem, *, cellsize=None, nodata=None, threads=0, verbose=0):
    """terrastab.check_sinks of a DataArray. A dask array is counted chunk by chunk
    with one cell of halo (a sink needs its eight neighbours), except with verbose=3,
    whose line for each sink names its place in the whole grid."""
    g = _Grid(dem, "the elevation grid", cellsize, nodata)
    kwargs = dict(threads=threads, verbose=verbose)
    if not g.lazy or verbose == 3:
        return _check_sinks(_whole(g, "check_sinks").raster(), **kwargs)
    _check_sinks(g.probe(), **kwargs)
    darr = _dask_array()

    def count(block):
        # The halo cells lie on the block's edge, where no cell is a sink, so each
        # block counts the sinks of its own cells.
        with quiet_questions():
            n = _check_sinks(g.raster(np.ascontiguousarray(block, dtype=np.float64)), **kwargs)
        return np.full((1, 1), n, dtype=np.int64)

    padded = darr.overlap.overlap(g.values, depth=1, boundary=g.nodata)
    counts = padded.map_blocks(count, chunks=((1,) * len(padded.chunks[0]), (1,) * len(padded.chunks[1])),
                               dtype=np.int64, meta=np.empty((0, 0), dtype=np.int64))
    return int(counts.sum().compute())


def fill(dem, *, method="raise", increment=0.01, max_passes=100, cellsize=None, nodata=None, threads=0,
         progress=None, verbose=0):
    """terrastab.fill of a DataArray (the whole grid: a dask array is computed whole)."""
    kwargs = dict(method=method, increment=increment, max_passes=max_passes, threads=threads, verbose=verbose)
    g = _whole(_Grid(dem, "the elevation grid", cellsize, nodata), "fill", check=lambda p: _fill(p, **kwargs))
    r = _fill(g.raster(), progress=progress, **kwargs)
    made = _made(fill, dict(method=method, increment=increment, max_passes=max_passes))
    return g.result(r.data, "filled", "filled-elevation", "fill", made)


def area(dem, *, divide=True, check_sinks=False, cellsize=None, nodata=None, threads=0, progress=None, verbose=0):
    """terrastab.area of a DataArray (the whole grid: a dask array is computed whole)."""
    kwargs = dict(divide=divide, check_sinks=check_sinks, threads=threads, verbose=verbose)
    g = _whole(_Grid(dem, "the elevation grid", cellsize, nodata), "area", check=lambda p: _area(p, **kwargs))
    r = _area(g.raster(), progress=progress, **kwargs)
    kind = "specific-catchment-area" if divide else "contributing-area"
    return g.result(r.data, "area", kind, "area", _made(area, dict(divide=divide)))


def flow_distance(dem, *, fill="raise", increment=0.01, max_passes=100, cellsize=None, nodata=None, threads=0,
                  progress=None, verbose=0):
    """terrastab.flow_distance of a DataArray (the whole grid: a dask array is computed
    whole): FlowDistance(filled, direction, distance) of DataArrays."""
    kwargs = dict(fill=fill, increment=increment, max_passes=max_passes, threads=threads, verbose=verbose)
    g = _whole(_Grid(dem, "the elevation grid", cellsize, nodata), "flow_distance",
               check=lambda p: _flow_distance(p, **kwargs))
    r = _flow_distance(g.raster(), progress=progress, **kwargs)
    made = _made(flow_distance, dict(fill=fill, increment=increment, max_passes=max_passes))
    return FlowDistance(g.result(r.filled.data, "filled", "filled-elevation", "flow_distance", made),
                        g.result(r.direction.data, "direction", "flow-direction", "flow_distance", made),
                        g.result(r.distance.data, "distance", "flow-distance", "flow_distance", made))


_SOIL = ("density", "friction_angle", "soil_depth", "cohesion")


def qovert(slope, area, *, density, friction_angle, soil_depth=None, cohesion=None, encoding="radians",
           cellsize=None, nodata=None, threads=0, verbose=0, invalid_as_nodata=False):
    """terrastab.qovert of DataArrays (chunk by chunk on dask arrays); each soil
    property a number or a DataArray of the slope grid's cells."""
    g = _Grid(slope, "the slope grid", cellsize, nodata)
    a = _Grid(area, "the area grid", cellsize, nodata)
    g.same_cells(a)
    soil = dict(density=density, friction_angle=friction_angle, soil_depth=soil_depth, cohesion=cohesion)
    grids = {"area": a}
    grids.update({k: _grid_value(g, v, k) for k, v in soil.items()})

    def call(first, values, origin):
        kw = {k: values[k] for k in _SOIL}
        return [_qovert(first, values["area"], encoding=encoding, threads=threads, verbose=verbose,
                        invalid_as_nodata=invalid_as_nodata, **kw).data]

    (values,) = _per_cell(g, grids, call)
    made = _made(qovert, dict(soil, encoding=encoding, invalid_as_nodata=invalid_as_nodata))
    return g.result(values, "qovert", "log10-q-over-t", "qovert", made)


def pipeline(dem, *, density, friction_angle, soil_depth=None, cohesion=None, fill="raise", increment=0.01,
             keep_sinks=False, cellsize=None, nodata=None, threads=0, progress=None, verbose=0,
             invalid_as_nodata=False):
    """terrastab.pipeline of a DataArray (the whole grid: a dask array is computed
    whole): Pipeline(filled, slope, area, qovert, sinks_remain), four DataArrays and
    whether the filled elevation still held sinks (a SinksRemainWarning too)."""
    g = _Grid(dem, "the elevation grid", cellsize, nodata)
    soil = dict(density=density, friction_angle=friction_angle, soil_depth=soil_depth, cohesion=cohesion)
    grids = {k: _grid_value(g, v, k) for k, v in soil.items()}
    kwargs = dict(fill=fill, increment=increment, keep_sinks=keep_sinks, threads=threads, verbose=verbose,
                  invalid_as_nodata=invalid_as_nodata)
    probes = {k: v.probe() if isinstance(v, _Grid) else v for k, v in grids.items()}
    _whole(g, "pipeline", *grids.values(), check=lambda p: _pipeline(p, **kwargs, **probes))
    values = {k: v.raster() if isinstance(v, _Grid) else v for k, v in grids.items()}
    r = _pipeline(g.raster(), progress=progress, **kwargs, **values)
    made = _made(pipeline, dict(soil, fill=fill, increment=increment, keep_sinks=keep_sinks,
                                invalid_as_nodata=invalid_as_nodata))
    return Pipeline(g.result(r.filled.data, "filled", "filled-elevation", "pipeline", made),
                    g.result(r.slope.data, "slope", "slope", "pipeline", made),
                    g.result(r.area.data, "area", "specific-catchment-area", "pipeline", made),
                    g.result(r.qovert.data, "qovert", "log10-q-over-t", "pipeline", made), r.sinks_remain)


def wetness_index(dem=None, *, slope=None, area=None, encoding="radians", fill="raise", increment=0.01,
                  keep_sinks=False, cellsize=None, nodata=None, threads=0, progress=None, verbose=0):
    """terrastab.wetness_index of DataArrays: from slope= and area= chunk by chunk on
    dask arrays, from an elevation grid on the whole grid (computed whole)."""
    if ((dem is None) == (slope is None) or (slope is not None and area is None)
            or (dem is not None and (area is not None or encoding != "radians"))):
        # terrastab's own refusal, word for word (raised before a grid is read).
        _wetness_index(dem, slope=slope, area=area, encoding=encoding)
    if dem is not None:
        kwargs = dict(fill=fill, increment=increment, keep_sinks=keep_sinks, threads=threads, verbose=verbose)
        g = _whole(_Grid(dem, "the elevation grid", cellsize, nodata), "wetness_index",
                   check=lambda p: _wetness_index(p, **kwargs))
        w = _wetness_index(g.raster(), progress=progress, **kwargs)
        made = _made(wetness_index, dict(fill=fill, increment=increment, keep_sinks=keep_sinks))
        return g.result(w.data, "wetness_index", "topographic-wetness-index", "wetness_index", made)
    g = _Grid(slope, "the slope grid", cellsize, nodata)
    a = _Grid(area, "the area grid", cellsize, nodata)
    g.same_cells(a)

    def call(first, values, origin):
        return [_wetness_index(slope=first, area=values["area"], encoding=encoding, threads=threads,
                               verbose=verbose).data]

    (values,) = _per_cell(g, {"area": a}, call)
    return g.result(values, "wetness_index", "topographic-wetness-index", "wetness_index",
                    _made(wetness_index, dict(encoding=encoding)))


def random_classes(grid, *, count, classes, seed=None, cellsize=None, nodata=None, verbose=0):
    """terrastab.random_classes of a DataArray (the whole grid: a dask array is
    computed whole)."""
    kwargs = dict(count=count, classes=classes, seed=seed, verbose=verbose)
    g = _whole(_Grid(grid, "the grid", cellsize, nodata), "random_classes",
               check=lambda p: _random_classes(p, **dict(kwargs, seed=0)))
    r = _random_classes(g.raster(), **kwargs)
    return g.result(r.data, "random_class", "random-class", "random_classes",
                    _made(random_classes, dict(count=count, classes=classes, seed=seed)))


def critical_rainfall(qovert, transmissivity, *, cellsize=None, nodata=None):
    """terrastab.critical_rainfall of a DataArray (chunk by chunk on dask arrays); the
    transmissivity a number or a DataArray of the q/T grid's cells."""
    g = _Grid(qovert, "the log10(q/T) grid", cellsize, nodata)
    grids = {"transmissivity": _grid_value(g, transmissivity, "transmissivity")}

    def call(first, values, origin):
        return [_critical_rainfall(first, values["transmissivity"]).data]

    (values,) = _per_cell(g, grids, call)
    return g.result(values, "critical_rainfall", "critical-rainfall", "critical_rainfall",
                    _made(critical_rainfall, dict(transmissivity=transmissivity)))


def stability_classes(qovert, *, nodata=None):
    """terrastab.stability_classes of a DataArray (chunk by chunk on dask arrays): a
    uint8 DataArray of class codes 1 to 7 (flag_values, flag_meanings), 0 (its
    nodata) where log10(q/T) is nodata."""
    g = _Grid(qovert, "the log10(q/T) grid", None, nodata)

    def call(first, values, origin):
        return [_stability_classes(first)]

    (values,) = _per_cell(g, {}, call, dtype=np.uint8)
    out = g.result(values, "stability_class", "stability-class", "stability_classes", [], dtype_nodata=0)
    out.attrs["flag_values"] = [c.code for c in STABILITY_CLASSES]
    out.attrs["flag_meanings"] = " ".join(c.name.replace(" ", "_") for c in STABILITY_CLASSES)
    return out


def class_summary(qovert, *, cellsize=None, nodata=None):
    """terrastab.class_summary of a DataArray (a dask array is read whole)."""
    g = _whole(_Grid(qovert, "the log10(q/T) grid", cellsize, nodata), "class_summary")
    return _class_summary(g.raster())


def validate(qovert, inventory, *, curve_step=0.0, cellsize=None, nodata=None):
    """terrastab.validate of a DataArray (a dask array is read whole); the inventory a
    DataArray of the same cells or a file's path."""
    g = _Grid(qovert, "the log10(q/T) grid", cellsize, nodata)
    if isinstance(inventory, xr.DataArray):
        inv = _Grid(inventory, "the inventory")
        g.same_cells(inv)
        _whole(g, "validate", inv)
        inventory = Raster(inv.values, g.cellsize, xllcorner=g.xllcorner, yllcorner=g.yllcorner, nodata=inv.nodata)
    else:
        _whole(g, "validate")
    first = g.raster()
    if g.crs is not None:
        first.crs = _terrastab.crs_wkt(g.crs.to_wkt())
    return _validate(first, inventory, curve_step=curve_step)


def probability(dem=None, *, slope=None, area=None, density, friction_angle, soil_depth=None, cohesion=None,
                transmissivity, recharge, method="monte-carlo", samples=None, seed=None, quantiles=(),
                encoding="radians", fill="raise", increment=0.01, keep_sinks=False, cellsize=None, nodata=None,
                threads=0, progress=None, verbose=0, invalid_as_nodata=False):
    """terrastab.probability of DataArrays: Probability(...) of DataArrays. From slope=
    and area= chunk by chunk on dask arrays, each chunk drawing the random numbers of
    its cells' places in the whole grid; from an elevation grid on the whole grid
    (computed whole). Each value a number, a distribution text or a DataArray of the
    first grid's cells."""
    values = dict(density=density, friction_angle=friction_angle, soil_depth=soil_depth, cohesion=cohesion,
                  transmissivity=transmissivity, recharge=recharge)
    options = dict(method=method, samples=samples, seed=seed, quantiles=quantiles, encoding=encoding, fill=fill,
                   increment=increment, keep_sinks=keep_sinks, cellsize=None, nodata=None, threads=threads,
                   progress=progress, verbose=verbose, invalid_as_nodata=invalid_as_nodata)
    if (slope is None) != (area is None) or (dem is None) == (slope is None):
        _probability((0, 0), dem, slope=slope, area=area, **values, **options)  # terrastab's own refusal
    first = _Grid(dem if dem is not None else slope, "the elevation grid" if dem is not None else "the slope grid",
                  cellsize, nodata)
    grids = {k: _grid_value(first, v, k, allow_text=True) for k, v in values.items()}
    if area is not None:
        grids["area"] = _Grid(area, "the area grid", cellsize, nodata)
        first.same_cells(grids["area"])

    def call(first_raster, given, origin):
        kw = {k: given[k] for k in values}
        if dem is not None:
            p = _probability(origin, first_raster, slope=None, area=None, **kw, **options)
        else:
            p = _probability(origin, None, slope=first_raster, area=given["area"], **kw, **options)
        return _probability_grids(p)

    if dem is not None:
        probes = {k: v.probe() if isinstance(v, _Grid) else v for k, v in grids.items()}
        _whole(first, "probability", *[v for v in grids.values() if isinstance(v, _Grid)],
               check=lambda probe: _probability((0, 0), probe, slope=None, area=None,
                                                **{k: probes[k] for k in values}, **dict(options, progress=None)))
        given = {k: v.raster() if isinstance(v, _Grid) else v for k, v in grids.items()}
        p = _probability((0, 0), first.raster(), slope=None, area=None, **{k: given[k] for k in values}, **options)
        outs = _probability_grids(p)
        sinks = p.sinks_remain
    else:
        outs = _per_cell(first, grids, call)
        sinks = False
    return _probability_result(first, outs, method, quantiles, dem is not None and not keep_sinks,
                               dem is not None, sinks,
                               _made(probability, dict(values, method=method, samples=samples, seed=seed,
                                                       quantiles=tuple(quantiles or ()), encoding=encoding,
                                                       invalid_as_nodata=invalid_as_nodata)))


def calibrate(dem=None, *, slope=None, area=None, inventory, density, friction_angle, soil_depth=None, cohesion=None,
              search="grid", seed=None, objective="auc", zones=None, cross_validate=None, best_map=True,
              encoding="radians", fill="raise", increment=0.01, keep_sinks=False, cellsize=None, nodata=None,
              threads=0, progress=None, verbose=0, invalid_as_nodata=False):
    """terrastab.calibrate of DataArrays (the whole grid: every set is scored on every
    cell, and a dask array is computed whole): a Calibration whose best_map, filled,
    slope and area are DataArrays. The inventory, the zones and soil grids are
    DataArrays of the first grid's cells (the inventory also a file's path); ranges
    are tuples, as for terrastab.calibrate."""
    values = dict(density=density, friction_angle=friction_angle, soil_depth=soil_depth, cohesion=cohesion)
    options = dict(search=search, seed=seed, objective=objective, cross_validate=cross_validate, best_map=best_map,
                   encoding=encoding, fill=fill, increment=increment, keep_sinks=keep_sinks, threads=threads,
                   progress=progress, verbose=verbose, invalid_as_nodata=invalid_as_nodata)
    if (slope is None) != (area is None) or (dem is None) == (slope is None):
        _calibrate(dem, slope=slope, area=area, inventory=inventory, **values, **options)  # terrastab's own refusal
    first = _Grid(dem if dem is not None else slope, "the elevation grid" if dem is not None else "the slope grid",
                  cellsize, nodata)
    grids = {k: _grid_value(first, v, k) for k, v in values.items()}
    for name, value in (("area", area), ("inventory", inventory), ("zones", zones)):
        if isinstance(value, xr.DataArray):
            grids[name] = _Grid(value, f"the {name} grid", cellsize if name == "area" else None,
                                nodata if name == "area" else None)
            first.same_cells(grids[name])
        elif value is not None and name != "inventory":
            raise TypeError(f"{name}: give a DataArray of the first grid's cells, not {type(value).__name__}")
        else:
            grids[name] = value
    _whole(first, "calibrate", *[v for v in grids.values() if isinstance(v, _Grid)])
    given = {k: v.raster() if isinstance(v, _Grid) else v for k, v in grids.items()}
    terrain = first.raster()
    if first.crs is not None:  # a vector inventory's features are placed by it
        terrain.crs = _terrastab.crs_wkt(first.crs.to_wkt())
    c = _calibrate(terrain if dem is not None else None, slope=terrain if dem is None else None, **given,
                   **options)
    made = _made(calibrate, dict(values, search=search, seed=seed, objective=objective, zones=zones,
                                 cross_validate=cross_validate, encoding=encoding,
                                 invalid_as_nodata=invalid_as_nodata))
    for name, kind in (("best_map", "log10-q-over-t"), ("filled", "filled-elevation"), ("slope", "slope"),
                       ("area", "specific-catchment-area")):
        r = getattr(c, name)
        if r is not None:
            setattr(c, name, first.result(r.data, "qovert" if name == "best_map" else name, kind, "calibrate", made))
    return c


def _probability_grids(p):
    """The arrays of a Probability in a fixed order, the absent left out."""
    grids = [p.failure, p.saturation, p.wetness, *p.quantiles, p.reliability, p.filled, p.slope, p.area]
    return [r.data for r in grids if r is not None]


def _probability_result(g, outs, method, quantiles, filled, terrain, sinks, made):
    outs = list(outs)
    take = outs.pop
    outs.reverse()

    def next_grid(name, kind, percent=""):
        return g.result(take(), name, kind, "probability", made, percent=percent)

    monte_carlo = method == "monte-carlo"
    failure = next_grid("failure", "probability-of-failure")
    saturation = next_grid("saturation", "probability-of-saturation") if monte_carlo else None
    wetness = next_grid("wetness", "mean-relative-wetness") if monte_carlo else None
    qs = tuple(next_grid(f"quantile_{_text(q)}", "critical-rainfall-quantile", percent=_text(q))
               for q in (quantiles or ())) if monte_carlo else ()
    reliability = None if monte_carlo else next_grid("reliability", "reliability-index")
    f = next_grid("filled", "filled-elevation") if filled else None
    s = next_grid("slope", "slope") if terrain else None
    a = next_grid("area", "specific-catchment-area") if terrain else None
    return Probability(failure, saturation, wetness, qs, reliability, f, s, a, sinks)


# ---- the accessor ----------------------------------------------------------------------

def _accessor_method(function, first_after=0):
    if first_after:
        def method(self, path, *args, **kwargs):
            return function(path, self._da, *args, **kwargs)
    else:
        def method(self, *args, **kwargs):
            return function(self._da, *args, **kwargs)
    method.__name__ = function.__name__
    method.__doc__ = f"terrastab.xarray.{function.__name__} of this DataArray.\n\n{function.__doc__}"
    return method


@xr.register_dataarray_accessor("terrastab")
class TerrastabAccessor:
    """dem.terrastab.slope(...), dem.terrastab.pipeline(...): the functions of
    terrastab.xarray with this DataArray as their first grid (for qovert the slope
    grid, for write the grid written: da.terrastab.write(path))."""

    def __init__(self, da):
        self._da = da


_FUNCTIONS = (slope, curvature, hillshade, aspect, check_sinks, fill, area, flow_distance, qovert, pipeline,
              wetness_index, random_classes, critical_rainfall, stability_classes, class_summary, validate,
              probability, calibrate)
for _function in _FUNCTIONS:
    setattr(TerrastabAccessor, _function.__name__, _accessor_method(_function))
TerrastabAccessor.write = _accessor_method(write, first_after=1)
del _function

__all__ = ["read", "write"] + [f.__name__ for f in _FUNCTIONS] + [
    "WholeGridWarning", "Pipeline", "FlowDistance", "Probability", "Calibration", "SinksRemainWarning", "STABILITY_CLASSES"]
