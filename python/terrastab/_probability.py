"""The probability of failure per cell from distributions of the soil inputs and
the recharge (terrastab-ops probability)."""

import collections
import warnings

from . import _terrastab
from ._grids import _caller_level, check_model_value, frame_of, property_grid, question_model_scale, result
from ._operations import SinksRemainWarning, _either_form, _number, _threads, _verbose, _whole, _with_progress

Probability = collections.namedtuple("Probability",
                                     "failure saturation wetness quantiles reliability filled slope area sinks_remain")
Probability.__doc__ = """Results of probability: the probability of failure; with the Monte Carlo method
the probability of saturation, the mean relative wetness and a tuple of critical-rainfall quantile
grids (mm/day, in the order of quantiles=); with fosm the reliability index (the others None). From
an elevation grid also the sink-free elevation (None with keep_sinks), the slope, the specific
catchment area and whether the filled elevation still held sinks."""

_METHODS = ("monte-carlo", "fosm")


def _value(first, value, name, invalid_as_nodata=False):
    """A model input: a number, a text form ("uniform:10:150"), or (cells, nodata)
    of a grid of the first grid's cells."""
    if isinstance(value, str):
        return value
    grid = property_grid(first, value, name)
    return check_model_value(name, _number(value, name) if grid is None else grid, invalid_as_nodata)


def probability(dem=None, *, slope=None, area=None, density, friction_angle, soil_depth=None, cohesion=None,
                transmissivity, recharge, method="monte-carlo", samples=None, seed=None, quantiles=(),
                encoding="radians", fill="raise", increment=0.01, keep_sinks=False, cellsize=None, nodata=None,
                threads=0, progress=None, verbose=0, invalid_as_nodata=False):
    """Probability of failure per cell (terrastab-ops probability).

    A cell fails when the steady recharge reaches its critical rainfall T * (q/T)
    (the cohesive model with soil_depth and cohesion, else the cohesionless one).
    Give an elevation grid (the pipeline's sink step, slope and area run first, as
    in pipeline()) or slope= and area= grids.

    Each of density (kg/m3), friction_angle (degrees), soil_depth (m), cohesion
    (N/m2), transmissivity (m2/day) and recharge (mm/day) is a number, a grid of
    per-cell values (a Raster or array of the first grid's cells, as in qovert()),
    or a distribution in terrastab-ops' text form: "uniform:MIN:MAX",
    "triangular:MIN:MODE:MAX", "normal:MEAN:SD", "lognormal:MEAN:SD" (mean and
    standard deviation of the value itself; normal and lognormal truncated to the
    value's physical range) and, for the recharge, "gumbel:LOCATION:SCALE" (annual
    maxima: the result is an annual probability). Values are taken as given
    (doubles), not rounded to 32-bit floats as qovert() takes its soil.

    Arguments beyond those:
      method      "monte-carlo" (default): `samples` draws per cell (1 to 2^32,
                  default 1000) with the random numbers keyed by `seed` (default 0),
                  the cell's place and the sample, the recharge integrated exactly
                  per draw;
                  "fosm": the first-order second-moment reliability index
      quantiles   Monte Carlo: percentages (0 to 100) of the sampled critical
                  rainfall to give, in mm/day
      encoding    with slope=: how its values are read, as in qovert()
      fill, increment, keep_sinks   from an elevation grid: the sink step, as in
                  pipeline()
      threads, progress, verbose    as in pipeline(); the results are the same bytes
                  for any thread count, and those of terrastab-ops probability
      invalid_as_nodata  grid cells outside their value's physical domain become
                  nodata (a UserWarning counts them) instead of a ValueError

    Returns Probability(failure, saturation, wetness, quantiles, reliability, filled,
    slope, area, sinks_remain): Rasters with the first grid's georeferencing, None
    for what the method does not give.

    Raises ValueError for a malformed distribution, one outside its value's range,
    or an argument the method does not take.

    Example:
      >>> r = terrastab.probability(dem, density=1700, friction_angle="uniform:30:40",
      ...                           soil_depth="uniform:0.5:2", cohesion="triangular:500:2000:5000",
      ...                           transmissivity="uniform:2:20", recharge="uniform:10:150", seed=1)
      >>> terrastab.write("pfail.tif", r.failure)
    """
    # The arguments as given, to the computation of a whole grid (first cell 0, 0).
    return _probability((0, 0), **locals())


def _probability(first_cell, dem, *, slope, area, density, friction_angle, soil_depth, cohesion, transmissivity,
                 recharge, method, samples, seed, quantiles, encoding, fill, increment, keep_sinks, cellsize, nodata,
                 threads, progress, verbose, invalid_as_nodata):
    """probability() of slope and area grids that may be a tile of a larger grid,
    whose first cell is first_cell = (row, column) of it: the random numbers are keyed
    by a cell's place in the whole grid, so a grid computed tile by tile (a chunked
    array) gives the whole grid's bytes."""
    if method not in _METHODS:
        raise ValueError(f"unknown method {method!r}: use one of {', '.join(_METHODS)}")
    fosm = method == "fosm"
    if (slope is None) != (area is None):
        raise ValueError("give slope= and area= together")
    if (dem is None) == (slope is None):
        raise ValueError("give an elevation grid or slope= and area=, not both" if dem is not None
                         else "give an elevation grid or slope= and area=")
    qs = [_number(q, "quantiles") for q in (quantiles if quantiles is not None else ())]
    if fosm and (qs or samples is not None or seed is not None):
        raise ValueError("samples, seed and quantiles are arguments of method='monte-carlo', not fosm")
    n_samples = 1000 if samples is None else _whole(samples, "samples", (1, 2**32))
    n_seed = 0 if seed is None else _whole(seed, "seed", (0, 2**64 - 1))
    first, second, code, fill_code = _either_form(dem, slope, area, encoding, fill, cellsize, nodata)
    if (soil_depth is None) != (cohesion is None):
        raise ValueError("the cohesive model needs both soil_depth and cohesion (or neither, for the "
                         "cohesionless one)")
    question_model_scale(first, "the first grid")
    bad = bool(invalid_as_nodata)
    d = _value(first, density, "density", bad)
    f = _value(first, friction_angle, "friction_angle", bad)
    h = None if soil_depth is None else _value(first, soil_depth, "soil_depth", bad)
    c = None if cohesion is None else _value(first, cohesion, "cohesion", bad)
    t = _value(first, transmissivity, "transmissivity", bad)
    r = _value(first, recharge, "recharge", bad)
    z = _number(increment, "increment")
    n, v = _threads(threads), _verbose(verbose)
    out = _with_progress(progress, lambda p: _terrastab.probability(
        first.data, second, frame_of(first), d, f, h, c, t, r, fosm, n_samples, n_seed, qs, code, fill_code, z,
        bool(keep_sinks), n, p, v, bad, int(first_cell[0]), int(first_cell[1])))
    failure, saturation, wetness, quantile_grids, reliability, filled, s, a, sinks = out

    def wrap(values):
        return None if values is None else result(first, values)

    if sinks:
        warnings.warn("the filled elevation grid still holds sinks", SinksRemainWarning, stacklevel=_caller_level())
    return Probability(wrap(failure), wrap(saturation), wrap(wetness), tuple(wrap(q) for q in quantile_grids),
                       wrap(reliability), wrap(filled), wrap(s), wrap(a), sinks)


__all__ = ["Probability", "probability"]
