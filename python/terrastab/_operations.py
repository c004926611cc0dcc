"""The terrain and stability computations on Rasters and arrays.

Each function computes what the terrastab-ops subcommand of the same name computes,
to the last bit, without files: the same core steps in the same order, with the same
argument types (the soil parameters and the first sink method's increment are taken
as the 32-bit floats that the C operations take).
"""

import collections
import warnings

from . import _terrastab
from ._grids import (as_input, as_raster, check_model_value, frame_of, property_grid, question_model_scale, result,
                     second_input)

_ENCODINGS = {"radians": 0, "tangent": 1, "sine": 2, "cosine": 3, "degrees": 4, "scaled-tangent": 5,
              "scaled-sine": 6, "scaled-cosine": 7}
_FILL_METHODS = {"raise": 1, "raise2": 2, "priority-flood": 3}
# The pipelines' sink step: the first method's raise fill or the priority flood
# (the in-memory interface's FillMethod codes).
_PIPELINE_FILLS = {"raise": 0, "priority-flood": 2}
# flow-distance's sink step: the second method's raise fill or the priority flood.
_FLOW_FILLS = {"raise": 1, "priority-flood": 2}
_INT16 = (-32768, 32767)
_INT32 = (-2147483648, 2147483647)


class SinksRemainWarning(UserWarning):
    """The elevation used for the contributing area still held sinks."""


FlowDistance = collections.namedtuple("FlowDistance", "filled direction distance")
FlowDistance.__doc__ = """Results of flow_distance: the sink-free elevation (second sink method), the flow
direction of each cell (0 east, 1 south-east, 2 south, ... 7 north-east, -1 none) and the distance along
those directions to an outlet, in map units."""

Pipeline = collections.namedtuple("Pipeline", "filled slope area qovert sinks_remain")
Pipeline.__doc__ = """Results of pipeline: the sink-free elevation, the slope (radians), the specific
catchment area, log10(q/T), and whether the filled elevation still held sinks."""


def _either_form(dem, slope, area, encoding, fill, cellsize, nodata):
    """The terrain inputs of a run that takes an elevation grid or slope and area
    grids: (first Raster, the area's array or None, the slope's encoding code, the
    fill's code)."""
    fill_code = _PIPELINE_FILLS.get(fill)
    if fill_code is None:
        raise ValueError(f"unknown fill method {fill!r}: use one of {', '.join(_PIPELINE_FILLS)}")
    if slope is not None:
        first = as_input(slope, cellsize, nodata, "the slope grid")
        second = second_input(first, area, cellsize, nodata, "the area grid")
        return first, second.data, _encoding(encoding), fill_code
    return as_input(dem, cellsize, nodata, "the elevation grid"), None, 0, fill_code


def _encoding(value):
    if isinstance(value, str):
        code = _ENCODINGS.get(value.lower())
        if code is None:
            raise ValueError(f"unknown slope encoding {value!r}: use one of {', '.join(_ENCODINGS)} or 0 to 7")
        return code
    if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= 7:
        raise ValueError(f"unknown slope encoding {value!r}: use one of {', '.join(_ENCODINGS)} or 0 to 7")
    return value


def _whole(value, name, bounds):
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        raise ValueError(f"{name} must be a whole number, not {value!r}")
    v = value.__index__()
    if not bounds[0] <= v <= bounds[1]:
        raise ValueError(f"{name} {v} is outside {bounds[0]} to {bounds[1]}")
    return v


# What a negative max_passes is told, as terrastab-ops and terrastab-mpi tell a
# negative --max-passes: the sink routines read it as "no limit", and the passes of
# the second method would then never end.
_MAX_PASSES_RULE = "the maximum number of passes must be 0 or more"


def _passes(value, bounds):
    v = _whole(value, "max_passes", (-(2**63), 2**63))
    if v < 0:
        raise ValueError(f"max_passes: {v}: {_MAX_PASSES_RULE}")
    if v > bounds[1]:
        raise ValueError(f"max_passes {v} is outside 0 to {bounds[1]}")
    return v


def _number(value, name):
    if isinstance(value, bool):
        raise ValueError(f"{name} must be a number, not {value!r}")
    try:
        return float(value)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be a number, not {value!r}") from None


def _threads(value):
    return _whole(value, "threads", (0, 1024))


def _verbose(value):
    return _whole(value, "verbose", (0, 3))


class _Bar:
    """progress=True: a tqdm bar per step of the computation, labelled with the
    step's name ("fill", "slope", "area", "q/T", ...) and left at 100 % when the
    step has ended, as terrastab-ops draws its progress lines."""

    def __init__(self, tqdm):
        self._tqdm = tqdm
        self._bar = None

    def step(self, name):
        self.close()
        self._bar = self._tqdm(total=100, desc=name, bar_format="{l_bar}{bar}| {elapsed}", leave=True)

    def __call__(self, fraction):
        if self._bar is None:
            return
        if fraction >= 0.0:
            self._bar.n = int(round(fraction * 100.0))
        self._bar.refresh()

    def close(self):
        if self._bar is not None:
            self._bar.close()
            self._bar = None


def _with_progress(progress, call):
    """Runs call(callable or None) with the progress reporter that `progress` asks for."""
    if progress is None or progress is False:
        return call(None)
    if progress is True:
        try:
            from tqdm import tqdm
        except ImportError:
            warnings.warn("progress=True shows a bar only when the tqdm package is installed; computing without "
                          "one", RuntimeWarning, stacklevel=3)
            return call(None)
        bar = _Bar(tqdm)
        try:
            return call(bar)
        finally:
            bar.close()
    if not callable(progress):
        raise ValueError(f"progress must be None, True or a callable taking the fraction done, not {progress!r}")
    return call(progress)


def slope(dem, *, encoding="radians", cellsize=None, nodata=None, threads=0, verbose=0):
    """Slope of an elevation grid (terrastab-ops slope, do_Slope).

    Arguments:
      dem        elevation grid: a Raster, or a 2-D array with cellsize= (map units)
                 and optionally nodata= (default -9999)
      encoding   how slopes are given: "radians" (default), "tangent", "sine",
                 "cosine", "degrees", "scaled-tangent", "scaled-sine",
                 "scaled-cosine" (the tangent, sine or cosine times 57.2957795131),
                 or the codes 0 to 7
      threads    threads for the whole-grid loop (0: the library's default); the
                 result is the same for any number
      verbose    report level of the core's messages, as terrastab-ops --verbose: 0
                 (default) errors only, 1 the steps, 2 also progress lines, 3 also a
                 line per sink found; they arrive as records of the logging logger
                 "terrastab" (steps INFO, progress lines DEBUG, errors ERROR), never on
                 standard error

    Returns a Raster of slopes with the elevation's georeferencing; the first and
    last rows and columns, and cells next to nodata, are nodata.

    Example:
      >>> s = terrastab.slope(terrastab.read("dem.asc"), encoding="degrees")
    """
    raster = as_input(dem, cellsize, nodata, "the elevation grid")
    code = _encoding(encoding)
    return result(raster, _terrastab.slope(raster.data, frame_of(raster), code, _threads(threads),
                                                _verbose(verbose)))


def curvature(dem, *, cellsize=None, nodata=None, threads=0, verbose=0):
    """Curvature of an elevation grid, positive in hollows (terrastab-ops curvature,
    do_Curvature).

    Arguments:
      dem        elevation grid: a Raster, or a 2-D array with cellsize= (map units)
                 and optionally nodata= (default -9999)
      threads    threads for the whole-grid loop (0: the library's default)
      verbose    report level of the core's messages, as terrastab-ops --verbose: 0
                 (default) errors only, 1 the steps, 2 also progress lines, 3 also a
                 line per sink found; they arrive as records of the logging logger
                 "terrastab" (steps INFO, progress lines DEBUG, errors ERROR), never on
                 standard error

    Returns a Raster of curvatures (1 / map units) with the elevation's
    georeferencing.

    Example:
      >>> c = terrastab.curvature(terrastab.read("dem.asc"))
    """
    raster = as_input(dem, cellsize, nodata, "the elevation grid")
    return result(raster, _terrastab.curvature(raster.data, frame_of(raster), _threads(threads),
                                                    _verbose(verbose)))


def check_sinks(dem, *, cellsize=None, nodata=None, threads=0, verbose=0):
    """Number of sinks of an elevation grid (terrastab-ops check-sinks -v -1,
    do_CheckSinks with a counting report level).

    A sink is a valid cell whose eight neighbours are all valid and none lower.

    Arguments:
      dem        elevation grid: a Raster, or a 2-D array with cellsize= (map units)
                 and optionally nodata= (default -9999)
      verbose    report level of the core's messages, as terrastab-ops --verbose: 0
                 (default) errors only, 1 the steps, 2 also progress lines, 3 also a
                 line per sink found; they arrive as records of the logging logger
                 "terrastab" (steps INFO, progress lines DEBUG, errors ERROR), never on
                 standard error

    Returns the number of sinks (0: the grid has none).

    Example:
      >>> if terrastab.check_sinks(dem): dem = terrastab.fill(dem)
    """
    raster = as_input(dem, cellsize, nodata, "the elevation grid")
    return _terrastab.count_sinks(raster.data, frame_of(raster), _threads(threads), _verbose(verbose))


def fill(dem, *, method="raise", increment=0.01, max_passes=100, cellsize=None, nodata=None, threads=0,
         progress=None, verbose=0):
    """Raise the sinks of an elevation grid (terrastab-ops remove-sinks, do_RemoveSinks;
    remove-sinks2, do_RemoveSinks2; or by priority flood).

    Arguments:
      dem          elevation grid: a Raster, or a 2-D array with cellsize= (map
                   units) and optionally nodata= (default -9999)
      method       "raise" (default): each sink is raised to its lowest neighbour
                   plus the increment and its neighbours are filled around it, in
                   passes until a pass meets no sink; "raise2": the same with the
                   second sink test, which lets sinks on the edge or next to nodata
                   drain (such a sink drops to nodata plus the increment);
                   "priority-flood": every depression filled in one sweep from
                   the outlets upward (the edge and cells next to nodata), each
                   filled cell an increment above its lowest neighbour, at a cost
                   that does not grow with the depth of the depressions
      increment    fill increment, elevation units (> 0, default 0.01); "raise"
                   takes it as a 32-bit float, as remove-sinks does
      max_passes   most passes over the grid, 0 or more (default 100; "raise": at
                   most 32767; "priority-flood" makes one sweep and ignores it)
      progress     None (default); a callable, called now and then (at most every
                   50 ms) with the fraction done of the current step (0 to 1;
                   negative while filling around one sink, where it cannot tell);
                   an exception it raises stops the computation and is raised
                   here; True: a tqdm bar per step, labelled with its name and
                   left at 100 % when it ends (a warning and no bar without
                   tqdm); a callable with a step(name) method hears each step's
                   name as it begins
      verbose      report level of the core's messages, as terrastab-ops --verbose: 0
                   (default) errors only, 1 the steps, 2 also progress lines, 3 also a
                   line per sink found; they arrive as records of the logging logger
                   "terrastab" (steps INFO, progress lines DEBUG, errors ERROR), never
                   on standard error

    Returns the sink-free elevation as a Raster. Ctrl-C stops a long fill with
    KeyboardInterrupt and no result.

    Raises ValueError for an increment that is not a finite number > 0, one too
    small to change the elevations, a negative max_passes (with any method), or (with
    "raise2") a nodata value that does not lie below every elevation.

    Example:
      >>> filled = terrastab.fill(terrastab.read("dem.asc"), increment=0.01)
    """
    raster = as_input(dem, cellsize, nodata, "the elevation grid")
    code = _FILL_METHODS.get(method)
    if code is None:
        raise ValueError(f"unknown fill method {method!r}: use one of {', '.join(_FILL_METHODS)}")
    z = _number(increment, "increment")
    passes = _passes(max_passes, _INT16 if code == 1 else _INT32)
    n, v = _threads(threads), _verbose(verbose)
    return result(raster, _with_progress(progress, lambda p: _terrastab.fill(raster.data, frame_of(raster), code, z,
                                                                              passes, n, p, v)))


def area(dem, *, divide=True, check_sinks=False, cellsize=None, nodata=None, threads=0, progress=None,
         verbose=0):
    """Specific catchment area by multiple-flow-direction partition (terrastab-ops
    area, do_Area).

    Arguments:
      dem          elevation grid, best without sinks: a Raster, or a 2-D array with
                   cellsize= (map units) and optionally nodata= (default -9999)
      divide       True (default): the contributing area per unit contour width
                   (map units); False: the contributing area in square map units
                   (area --no-divide)
      check_sinks  check the elevation for sinks first; when it has some, a
                   SinksRemainWarning is issued (the area is computed all the same)
      progress     None (default); a callable, called now and then (at most every
                   50 ms) with the fraction done of the current step (0 to 1;
                   negative while filling around one sink, where it cannot tell);
                   an exception it raises stops the computation and is raised
                   here; True: a tqdm bar per step, labelled with its name and
                   left at 100 % when it ends (a warning and no bar without
                   tqdm); a callable with a step(name) method hears each step's
                   name as it begins
      verbose      report level of the core's messages, as terrastab-ops --verbose: 0
                   (default) errors only, 1 the steps, 2 also progress lines, 3 also a
                   line per sink found; they arrive as records of the logging logger
                   "terrastab" (steps INFO, progress lines DEBUG, errors ERROR), never
                   on standard error

    Returns the area as a Raster with the elevation's georeferencing.

    Example:
      >>> a = terrastab.area(terrastab.fill(dem))
    """
    raster = as_input(dem, cellsize, nodata, "the elevation grid")
    n, v = _threads(threads), _verbose(verbose)
    values, sinks = _with_progress(progress, lambda p: _terrastab.area(raster.data, frame_of(raster), bool(divide),
                                                                       bool(check_sinks), n, p, v))
    if sinks:
        warnings.warn("the elevation grid holds sinks", SinksRemainWarning, stacklevel=2)
    return result(raster, values)


def flow_distance(dem, *, fill="raise", increment=0.01, max_passes=100, cellsize=None, nodata=None, threads=0,
                  progress=None, verbose=0):
    """Flow directions and distance to an outlet (terrastab-ops flow-distance,
    do_FlowDistance).

    Removes the sinks by the second method, then gives each cell the direction of
    steepest descent and the distance along those directions to an outlet.

    Arguments:
      dem          elevation grid: a Raster, or a 2-D array with cellsize= (map
                   units) and optionally nodata= (default -9999)
      fill         the sink removal, as terrastab-ops flow-distance --fill: "raise"
                   (default: the second method's raise fill) or "priority-flood"
                   (the depressions flooded from the outlets, the edge and the cells
                   next to nodata, which keep their elevation)
      increment    fill increment of the sink removal, elevation units (> 0,
                   default 0.01)
      max_passes   most passes of the sink removal (0 or more, default 100)
      progress     None (default); a callable, called now and then (at most every
                   50 ms) with the fraction done of the current step (0 to 1;
                   negative while filling around one sink, where it cannot tell);
                   an exception it raises stops the computation and is raised
                   here; True: a tqdm bar per step, labelled with its name and
                   left at 100 % when it ends (a warning and no bar without
                   tqdm); a callable with a step(name) method hears each step's
                   name as it begins
      verbose      report level of the core's messages, as terrastab-ops --verbose: 0
                   (default) errors only, 1 the steps, 2 also progress lines, 3 also a
                   line per sink found; they arrive as records of the logging logger
                   "terrastab" (steps INFO, progress lines DEBUG, errors ERROR), never
                   on standard error

    Returns FlowDistance(filled, direction, distance), three Rasters: the sink-free
    elevation, the direction (0 east, 1 south-east, 2 south, ... 7 north-east, -1
    none) and the distance to an outlet in map units.

    Raises ValueError as fill(method="raise2") does.

    Example:
      >>> filled, direction, distance = terrastab.flow_distance(dem)
    """
    method = _FLOW_FILLS.get(fill)
    if method is None:
        raise ValueError(f"unknown fill method {fill!r}: use one of {', '.join(_FLOW_FILLS)}")
    raster = as_input(dem, cellsize, nodata, "the elevation grid")
    z = _number(increment, "increment")
    passes = _passes(max_passes, _INT32)
    n, v = _threads(threads), _verbose(verbose)
    filled, direction, distance = _with_progress(
        progress, lambda p: _terrastab.flow_distance(raster.data, frame_of(raster), method, z, passes, n, p, v))
    return FlowDistance(result(raster, filled), result(raster, direction), result(raster, distance))


def _property(first, value, name, invalid_as_nodata=False):
    """A soil property: a number, or (cells, nodata) of a grid of the first grid's cells."""
    grid = property_grid(first, value, name)
    return check_model_value(name, _number(value, name) if grid is None else grid, invalid_as_nodata)


def _soil(first, density, friction_angle, soil_depth, cohesion, invalid_as_nodata=False):
    question_model_scale(first, "the first grid")
    d = _property(first, density, "density", invalid_as_nodata)
    f = _property(first, friction_angle, "friction_angle", invalid_as_nodata)
    if (soil_depth is None) != (cohesion is None):
        raise ValueError("the cohesive model needs both soil_depth and cohesion (or neither, for the "
                         "cohesionless one)")
    if soil_depth is None:
        return d, f, None, None
    return (d, f, _property(first, soil_depth, "soil_depth", invalid_as_nodata),
            _property(first, cohesion, "cohesion", invalid_as_nodata))


def qovert(slope, area, *, density, friction_angle, soil_depth=None, cohesion=None, encoding="radians",
           cellsize=None, nodata=None, threads=0, verbose=0, invalid_as_nodata=False):
    """log10(q/T) from slope and area grids (terrastab-ops qovert, do_QoverT; with
    soil_depth and cohesion: qovert-cohesive, do_Tarvex).

    Per cell the base-10 logarithm of the critical ratio of steady recharge q to
    soil transmissivity T at which the soil fails; -10 where it fails even when
    dry, +10 where it holds even when saturated, nodata where an input is nodata.

    Arguments:
      slope           slope grid: a Raster, or a 2-D array with cellsize= (and
                      nodata=)
      area            specific catchment area grid, covering the same cells
      density         soil bulk density, kg/m3 (water: 1000); required
      friction_angle  soil friction angle, degrees; required
      soil_depth      soil depth, metres (the grids' length unit); with cohesion:
                      the cohesive model
      cohesion        soil cohesion, N/m2
      encoding        how the slope grid's values are read: "radians" (default),
                      "tangent", "sine", "cosine", "degrees", a scaled form, or 0 to 7

    Each soil property is a number or a grid of per-cell values: a Raster of the
    slope grid's cells (its own nodata value), or a 2-D array of its shape (nodata:
    the slope grid's value, or NaN). A nodata property gives a nodata cell; a grid
    of one value gives the doubles of that number (terrastab-ops takes the same
    grids for --density, --friction-angle, --soil-depth and --cohesion).

    The soil numbers and grid values are taken as 32-bit floats, as the C
    operations take them. A grid with cells outside the property's physical domain
    (a negative depth, a friction angle of 90) raises ValueError naming the count
    and the first; with invalid_as_nodata=True those cells become nodata instead
    (a UserWarning counts them), as terrastab-ops --invalid-as-nodata.
      verbose         report level of the core's messages, as terrastab-ops --verbose: 0
                      (default) errors only, 1 the steps, 2 also progress lines, 3 also
                      a line per sink found; they arrive as records of the logging
                      logger "terrastab" (steps INFO, progress lines DEBUG, errors
                      ERROR), never on standard error

    Returns the log10(q/T) Raster with the slope grid's georeferencing.

    Raises ValueError when the area grid covers other cells than the slope grid.

    Example:
      >>> q = terrastab.qovert(s, a, density=1700, friction_angle=35, soil_depth=1, cohesion=2000)
    """
    first = as_input(slope, cellsize, nodata, "the slope grid")
    second = second_input(first, area, cellsize, nodata, "the area grid")
    d, f, h, c = _soil(first, density, friction_angle, soil_depth, cohesion, invalid_as_nodata)
    values = _terrastab.qovert(first.data, second.data, frame_of(first), _encoding(encoding), d, f, h, c,
                               _threads(threads), _verbose(verbose), bool(invalid_as_nodata))
    return result(first, values)


def pipeline(dem, *, density, friction_angle, soil_depth=None, cohesion=None, fill="raise", increment=0.01,
             keep_sinks=False, cellsize=None, nodata=None, threads=0, progress=None, verbose=0,
             invalid_as_nodata=False):
    """Elevation grid to log10(q/T): sinks, slope, area, q/T (terrastab-ops pipeline,
    do_Velkor; with soil_depth and cohesion: pipeline-cohesive, do_VelkorCF).

    Removes the sinks (first method, at most 100 passes), computes the slope in
    radians and the specific catchment area of the sink-free elevation and from them
    log10(q/T), cohesionless or, with soil_depth and cohesion, cohesive.

    Arguments:
      dem             elevation grid: a Raster, or a 2-D array with cellsize= (map
                      units) and optionally nodata= (default -9999)
      density         soil bulk density, kg/m3 (water: 1000); required
      friction_angle  soil friction angle, degrees; required
      soil_depth      soil depth, metres (the grids' length unit); with cohesion:
                      the cohesive model
      cohesion        soil cohesion, N/m2
      fill            the sink step: "raise" (default; the operations' raise fill,
                      at most 100 passes) or "priority-flood" (each filled cell one
                      increment above its lowest neighbour), as terrastab-ops --fill
      increment       fill increment, elevation units: a sink is raised to its lowest
                      neighbour plus this (> 0, default 0.01)
      keep_sinks      skip the sink removal (the elevation is used as it is)
      threads         threads for the whole-grid loops (0: the library's default);
                      the results are the same for any number
      progress        None (default); a callable, called now and then (at most
                      every 50 ms) with the fraction done of the current step (0
                      to 1; negative while filling around one sink); an exception
                      it raises stops the computation and is raised here; True: a
                      tqdm bar per step, labelled with its name and left at 100 %
                      when it ends (a warning and no bar without tqdm); a callable
                      with a step(name) method hears each step's name as it begins

    Ctrl-C stops the computation with KeyboardInterrupt and no result. The
    core's messages go to the logging logger "terrastab".

    Each soil property may be a grid of the elevation grid's cells, as in qovert()
    (invalid_as_nodata too). A cell size above 100 m, where the hillslope model says
    little, is questioned with a UserWarning.
    The soil numbers (and grid values) and the increment are taken as 32-bit floats,
    as the C operations take them.
      verbose         report level of the core's messages, as terrastab-ops --verbose: 0
                      (default) errors only, 1 the steps, 2 also progress lines, 3 also
                      a line per sink found; they arrive as records of the logging
                      logger "terrastab" (steps INFO, progress lines DEBUG, errors
                      ERROR), never on standard error

    Returns Pipeline(filled, slope, area, qovert, sinks_remain): four Rasters with
    the elevation's georeferencing, and True when the filled elevation still held
    sinks (terrastab-ops' exit status 10; a SinksRemainWarning is issued too).

    Raises ValueError for an increment that is not a finite number > 0 or one too
    small to change the elevations, MemoryError when the grids do not fit.

    Example:
      >>> r = terrastab.pipeline(terrastab.read("dem.asc"), density=1700, friction_angle=35,
      ...                        soil_depth=1, cohesion=2000)
      >>> terrastab.write("qovert.asc", r.qovert)
    """
    method = _PIPELINE_FILLS.get(fill)
    if method is None:
        raise ValueError(f"unknown fill method {fill!r}: use one of {', '.join(_PIPELINE_FILLS)}")
    raster = as_input(dem, cellsize, nodata, "the elevation grid")
    d, f, h, c = _soil(raster, density, friction_angle, soil_depth, cohesion, invalid_as_nodata)
    z = _number(increment, "increment")
    n, v = _threads(threads), _verbose(verbose)
    filled, s, a, q, sinks = _with_progress(
        progress, lambda p: _terrastab.pipeline(raster.data, frame_of(raster), method, z, bool(keep_sinks), d, f, h,
                                                c, n, p, v, bool(invalid_as_nodata)))
    if sinks:
        warnings.warn("the filled elevation grid still holds sinks", SinksRemainWarning, stacklevel=2)
    return Pipeline(result(raster, filled), result(raster, s), result(raster, a), result(raster, q), sinks)


def random_classes(grid, *, count, classes, seed=None, cellsize=None, nodata=None, verbose=0):
    """Random classes on chosen valid cells of a grid (terrastab-ops random-classes,
    do_Rangrid).

    Arguments:
      grid      grid whose valid cells may be chosen: a Raster, or a 2-D array with
                cellsize= (and nodata=)
      count     number of distinct valid cells to classify (-32768 to 32767; all
                valid cells when the grid has fewer)
      classes   number of classes (1 to 32767)
      seed      state of the random generator (a 32-bit whole number); None: the
                clock's second, as do_Rangrid uses it (two calls within one second
                give the same grid)
      verbose   report level of the core's messages, as terrastab-ops --verbose: 0
                (default) errors only, 1 the steps, 2 also progress lines, 3 also a line
                per sink found; they arrive as records of the logging logger "terrastab"
                (steps INFO, progress lines DEBUG, errors ERROR), never on standard
                error

    Returns a Raster in which the chosen cells hold a class from 1 to `classes` and
    every other cell is nodata.

    Example:
      >>> c = terrastab.random_classes(dem, count=100, classes=5, seed=42)
    """
    raster = as_raster(grid, cellsize, nodata, "the grid")
    n = _whole(count, "count", _INT16)
    k = _whole(classes, "classes", _INT16)
    stamp = None if seed is None else _whole(seed, "seed", _INT32)
    values = _terrastab.random_classes(raster.data, frame_of(raster), n, k, stamp, _verbose(verbose))
    return result(raster, values)
