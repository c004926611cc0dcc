"""The terrain layers shown beside a stability map: hillshade, aspect and the
topographic wetness index, as terrastab-ops hillshade, aspect and wetness-index
compute them."""

import math

from . import _terrastab
import warnings

from ._grids import as_raster, frame_of, result, second_input
from ._operations import (_PIPELINE_FILLS, SinksRemainWarning, _encoding, _number, _threads, _verbose,
                          _with_progress)

def _finite(value, name):
    v = _number(value, name)
    if not math.isfinite(v):
        raise ValueError(f"{name} must be a finite number, not {value!r}")
    return v


def hillshade(dem, *, azimuth=315.0, altitude=45.0, z_factor=1.0, multidirectional=False, cellsize=None,
              nodata=None, threads=0, verbose=0):
    """Shaded relief of an elevation grid (terrastab-ops hillshade): Horn's gradient
    of each cell's 3 x 3 window, as gdaldem hillshade takes it.

    Arguments:
      dem               elevation grid: a Raster, or a 2-D array with cellsize= (map
                        units) and optionally nodata= (default -9999)
      azimuth           direction the light comes from, degrees clockwise from north
      altitude          height of the light above the horizon, 0 to 90 degrees
      z_factor          vertical exaggeration (> 0): the elevations are multiplied by it
      multidirectional  light from 225, 270, 315 and 360 degrees weighted by the
                        aspect (gdaldem -multidirectional); azimuth is not used
      threads           threads for the whole-grid loop (0: the library's default);
                        the result is the same for any number
      verbose           report level of the core's messages (0 to 3), as for slope

    Returns a Raster of 1 + 254 cos(i), i the angle between the surface's normal and
    the light (unrounded: gdaldem rounds it to a byte), 1 where the surface faces
    away from the light; the first and last rows and columns, and cells next to
    nodata, are nodata.

    Raises ValueError for an altitude outside 0 to 90, a z_factor not above 0, an
    azimuth given with multidirectional=True, or a value that is not a finite number.

    Example:
      >>> shade = terrastab.hillshade(terrastab.read("dem.asc"), azimuth=300, altitude=40)
    """
    raster = as_raster(dem, cellsize, nodata, "the elevation grid")
    if multidirectional not in (True, False):
        raise ValueError(f"multidirectional must be True or False, not {multidirectional!r}")
    if multidirectional and azimuth != 315.0:
        raise ValueError("azimuth is not used with multidirectional=True (the four lights are fixed)")
    az = _finite(azimuth, "azimuth")
    alt = _finite(altitude, "altitude")
    if not 0.0 <= alt <= 90.0:
        raise ValueError(f"altitude {altitude!r}: the altitude must be 0 to 90 degrees")
    z = _finite(z_factor, "z_factor")
    if not z > 0.0:
        raise ValueError(f"z_factor {z_factor!r}: the z factor must be above 0")
    return result(raster, _terrastab.hillshade(raster.data, frame_of(raster), az, alt, z, bool(multidirectional),
                                               _threads(threads), _verbose(verbose)))


def aspect(dem, *, flat_value=-1.0, cellsize=None, nodata=None, threads=0, verbose=0):
    """Aspect of an elevation grid (terrastab-ops aspect): the direction the surface
    faces, downhill, in degrees clockwise from north, from Horn's gradient as gdaldem
    aspect takes it.

    Arguments:
      dem          elevation grid: a Raster, or a 2-D array with cellsize= (map units)
                   and optionally nodata= (default -9999)
      flat_value   the value of a flat cell (both gradients 0): -1 unless told; 0
                   gives gdaldem -zero_for_flat's convention
      threads      threads for the whole-grid loop (0: the library's default)
      verbose      report level of the core's messages (0 to 3), as for slope

    Returns a Raster of degrees in [0, 360) (0 north, 90 east); the first and last rows
    and columns, and cells next to nodata, are nodata.

    Example:
      >>> facing = terrastab.aspect(terrastab.read("dem.asc"))
    """
    raster = as_raster(dem, cellsize, nodata, "the elevation grid")
    flat = _number(flat_value, "flat_value")
    return result(raster, _terrastab.aspect(raster.data, frame_of(raster), flat, _threads(threads),
                                            _verbose(verbose)))


def wetness_index(dem=None, *, slope=None, area=None, encoding="radians", fill="raise", increment=0.01,
                  keep_sinks=False, cellsize=None, nodata=None, threads=0, progress=None, verbose=0):
    """Topographic wetness index ln(a / tan(slope)) (terrastab-ops wetness-index), a the
    specific catchment area and slope the slope angle.

    Give either an elevation grid, which goes through the pipelines' sink step
    (fill="raise" or "priority-flood", increment, keep_sinks as for pipeline), slope
    (radians) and area first, or slope= and area= grids (encoding= says how the slope
    grid's values are read, as for qovert).

    Returns the wetness index Raster: nodata where the slope or the area is nodata, on
    flat cells (tan(slope) = 0: the index is unbounded) and where the area is not
    above 0. From an elevation grid a SinksRemainWarning says that the filled
    elevation still held sinks (terrastab-ops' exit status 10).

    Example:
      >>> twi = terrastab.wetness_index(terrastab.read("dem.asc"), fill="priority-flood")
    """
    if (dem is None) == (slope is None):
        raise ValueError("give an elevation grid or slope= and area=, not both")
    if slope is not None:
        if area is None:
            raise ValueError("slope= needs area=")
        first = as_raster(slope, cellsize, nodata, "the slope grid")
        second = second_input(first, area, cellsize, nodata, "the area grid")
        return result(first, _terrastab.wetness_index(first.data, second.data, frame_of(first), _encoding(encoding),
                                                      _threads(threads), _verbose(verbose)))
    if area is not None:
        raise ValueError("area= goes with slope=, not an elevation grid")
    if encoding != "radians":
        raise ValueError("encoding= goes with slope=, not an elevation grid")
    method = _PIPELINE_FILLS.get(fill)
    if method is None:
        raise ValueError(f"unknown fill method {fill!r}: use one of {', '.join(_PIPELINE_FILLS)}")
    raster = as_raster(dem, cellsize, nodata, "the elevation grid")
    z = _number(increment, "increment")
    n, v = _threads(threads), _verbose(verbose)
    _, _, _, w, sinks = _with_progress(
        progress, lambda p: _terrastab.wetness_index_of_elevation(raster.data, frame_of(raster), method, z,
                                                                  bool(keep_sinks), n, p, v))
    if sinks:
        warnings.warn("the filled elevation grid still holds sinks", SinksRemainWarning, stacklevel=2)
    return result(raster, w)
