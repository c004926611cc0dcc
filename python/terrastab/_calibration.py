"""Soil parameter sets scored against a landslide inventory on one terrain
(terrastab-ops calibrate)."""

import collections
import io
import os
import warnings

import numpy as np

from . import _terrastab
from ._grids import _caller_level, check_model_value, frame_of, property_grid, question_model_scale, result
from ._operations import SinksRemainWarning, _either_form, _number, _threads, _verbose, _whole, _with_progress

_OBJECTIVES = {"auc": 0, "tss": 1, "tss-best": 2}
_PARAMETERS = ("density", "friction_angle", "soil_depth", "cohesion")
# The table's columns after the set (and zone) and the parameters, as terrastab-ops
# calibrate --table writes them: six numbers, then four counts.
SCORE_COLUMNS = ("auc", "tss", "tss_best", "tss_best_threshold", "landslide_share_unstable", "area_share_unstable",
                 "valid_cells", "landslide_cells", "unstable_cells", "unstable_landslide_cells")
_MAX_SETS = 10_000_000

Spread = collections.namedtuple("Spread", "mean sd min max")
Spread.__doc__ = """The objective over the cross-validation's folds: mean, standard deviation (n - 1),
smallest and largest."""


def _cell_text(value):
    """A cell of the CSV as terrastab-ops writes it: counts as integers, other
    numbers as %.15g ("nan" whatever its sign)."""
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    v = float(value)
    return "nan" if v != v else "%.15g" % v


class Calibration:
    """Results of calibrate().

    table        every set (per zone) as a dict of numpy columns, in the order and
                 under the names of terrastab-ops calibrate --table: set (from 1),
                 zone (with zones), the parameters given as numbers or searched, then
                 SCORE_COLUMNS
    best         the best set of each zone (one row without zones) as a dict of
                 numpy columns: zone (with zones), set, parameters, scores
    best_soil    the best set as keyword arguments of qovert() and pipeline()
                 (a parameter given as a grid is that grid); with zones a dict of
                 them by zone
    folds        with cross_validate: per fold a dict of numpy columns fold, cells,
                 landslide_cells, best_set (from 1), the parameters, training,
                 held_out (the objective of the best set on the training cells and
                 on the held-out block); else None
    spread       with cross_validate: {"training": Spread, "held_out": Spread}; else None
    best_map     the best set's log10(q/T) Raster (per zone with zones; cells outside
                 every zone are nodata), or None with best_map=False
    filled, slope, area, sinks_remain   from an elevation grid, as probability() gives them
    objective, inventory_on_nodata, cells_outside_zones
    """

    def __init__(self, **fields):
        self.__dict__.update(fields)

    def __repr__(self):
        n = len(self.table["set"])
        return f"Calibration({n} rows, ranked by {self.objective}, best {self.best_soil!r})"

    def table_csv(self):
        """The table as terrastab-ops calibrate --table writes it (the same text)."""
        out = io.StringIO()
        names = list(self.table)
        out.write(",".join(names) + "\n")
        for row in zip(*(self.table[k].tolist() if self.table[k].dtype.kind in "iu" else self.table[k]
                         for k in names)):
            out.write(",".join(_cell_text(v) for v in row) + "\n")
        return out.getvalue()

    def write_table(self, path):
        """Writes table_csv() to the file `path`."""
        with open(os.fspath(path), "w", encoding="utf-8", newline="") as f:
            f.write(self.table_csv())


def _search_value(first, value, name, latin_hypercube, invalid_as_nodata):
    """A soil parameter for the extension: a number, (cells, nodata) of a grid, or
    [MIN, MAX, STEP] / [MIN, MAX]; ranges checked as terrastab-ops checks them."""
    # Two or three plain numbers are a range: a grid has rows.
    if isinstance(value, (tuple, list)) and 2 <= len(value) <= 3 and all(
            not hasattr(v, "__len__") for v in value):
        numbers = [_number(v, name) for v in value]
        for end in numbers[:2]:
            check_model_value(name, end)
        low, high = numbers[0], numbers[1]
        if low > high:
            raise ValueError(f"{name}={value!r}: the minimum {low!r} lies above the maximum {high!r}")
        if len(numbers) == 3:
            if not numbers[2] > 0.0 or numbers[2] == float("inf"):
                raise ValueError(f"{name}={value!r}: the step is not a number above 0")
            if latin_hypercube:
                raise ValueError(f"{name}={value!r}: a Latin hypercube (search='lhs:N') samples ranges (MIN, MAX), "
                                 "without a step")
        elif not latin_hypercube:
            raise ValueError(f"{name}={value!r}: a range without a step is sampled by a Latin hypercube: give "
                             "search='lhs:N' (or a step, (MIN, MAX, STEP), for a grid search)")
        return numbers
    grid = property_grid(first, value, name)
    if grid is None:
        return check_model_value(name, _number(value, name))
    return check_model_value(name, grid, invalid_as_nodata)


def _mask_grid(first, value, name):
    """An inventory or zone grid as (cells, nodata) of the first grid's cells; a
    vector or raster file for the inventory."""
    if name == "inventory" and isinstance(value, (str, os.PathLike)):
        path = os.fspath(value)
        if _terrastab.is_vector_file(path):
            from ._model import _vector_mask
            mask = _vector_mask(first, path)
            return np.ascontiguousarray(mask, dtype=np.float64), first.nodata
        from ._files import read
        value = read(path)
    grid = property_grid(first, value, name)
    if grid is None:
        what = ("a Raster, a 2-D array of the first grid's cells or the path of a vector or raster file"
                if name == "inventory" else "a Raster or a 2-D array of the first grid's cells")
        raise ValueError(f"{name} must be {what}")
    return grid


def _columns(rows, names):
    """A dict of numpy columns from rows of values: integer columns for counts."""
    cols = {}
    for k, name in enumerate(names):
        values = [r[k] for r in rows]
        whole = name in ("set", "zone", "fold", "best_set", "cells") or name in SCORE_COLUMNS[6:]
        cols[name] = np.array(values, dtype=np.int64 if whole else np.float64)
    return cols


def calibrate(dem=None, *, slope=None, area=None, inventory, density, friction_angle, soil_depth=None, cohesion=None,
              search="grid", seed=None, objective="auc", zones=None, cross_validate=None, best_map=True,
              encoding="radians", fill="raise", increment=0.01, keep_sinks=False, cellsize=None, nodata=None,
              threads=0, progress=None, verbose=0, invalid_as_nodata=False):
    """Soil parameter sets scored against a landslide inventory on one terrain
    (terrastab-ops calibrate).

    Give an elevation grid (the pipeline's sink step, slope and area run once, as in
    pipeline()) or slope= and area= grids. Each set runs the q/T model (the cohesive
    one with soil_depth and cohesion) and is scored on the same cells: the AUC
    (counted exactly), the TSS of the two unstable classes (log10 q/T below -3.1),
    the best TSS over every threshold, and the shares of the landslide cells and of
    the area in the unstable classes.

    Arguments:
      inventory   landslide cells: a Raster or array of the first grid's cells (valid
                  non-zero cells are landslide cells) or the path of a vector or
                  raster file, as validate() takes it
      density, friction_angle, soil_depth, cohesion
                  each a number, a grid of per-cell values (as in qovert()), a tuple
                  (MIN, MAX, STEP) (grid search over MIN, MIN + STEP, ... up to MAX)
                  or (MIN, MAX) (sampled by search="lhs:N")
      search      "grid" (every combination, density slowest, cohesion fastest) or
                  "lhs:N", a Latin hypercube of N sets keyed by `seed` (default 0)
      objective   "auc" (default), "tss" or "tss-best": ranks the sets (ties: the
                  smaller unstable area share, then the earlier set)
      zones       a grid of whole numbers: each zone searched and scored on its own cells
      cross_validate  K (2 or more) spatial blocks of the inventory: per block the
                  best set on the others, scored on it (not with zones)
      best_map    give the best set's log10(q/T) grid (default True)
      encoding, fill, increment, keep_sinks, cellsize, nodata, threads, progress,
      verbose, invalid_as_nodata   as in probability()

    Returns a Calibration. Raises ValueError for an argument terrastab-ops calibrate
    refuses, an inventory without a landslide cell on a valid cell (or with every
    valid cell one), a zone that is no whole number and a block without landslide
    cells; warns (UserWarning) of inventory cells on cells left out.

    Example:
      >>> c = terrastab.calibrate(slope=s, area=a, inventory=inv, density=1700,
      ...                         friction_angle=(30, 40, 1), soil_depth=1, cohesion=(1000, 3000, 500))
      >>> c.best_soil
      {'density': 1700.0, 'friction_angle': 34.0, 'soil_depth': 1.0, 'cohesion': 2000.0}
    """
    if (slope is None) != (area is None):
        raise ValueError("give slope= and area= together")
    if (dem is None) == (slope is None):
        raise ValueError("give an elevation grid or slope= and area=, not both" if dem is not None
                         else "give an elevation grid or slope= and area=")
    if (soil_depth is None) != (cohesion is None):
        raise ValueError("the cohesive model needs both soil_depth and cohesion (or neither, for the "
                         "cohesionless one)")
    if not isinstance(search, str):
        raise ValueError(f"search={search!r}: use 'grid' or 'lhs:N'")
    latin = search.startswith("lhs:")
    sets = 0
    if latin:
        try:
            sets = int(search[4:])
        except ValueError:
            sets = 0
        if str(sets) != search[4:].strip() or not 1 <= sets <= _MAX_SETS:
            raise ValueError(f"search={search!r}: lhs:N takes a whole number of sets N from 1 to {_MAX_SETS}")
    elif search != "grid":
        raise ValueError(f"search={search!r}: not one of 'grid', 'lhs:N'")
    if seed is not None and not latin:
        raise ValueError("seed keys the Latin hypercube's random numbers: give search='lhs:N'")
    n_seed = 0 if seed is None else _whole(seed, "seed", (0, 2**53 - 1))
    code = _OBJECTIVES.get(objective) if isinstance(objective, str) else None
    if code is None:
        raise ValueError(f"unknown objective {objective!r}: use one of {', '.join(_OBJECTIVES)}")
    folds = 0 if cross_validate is None else _whole(cross_validate, "cross_validate", (2, 1000))
    if folds and zones is not None:
        raise ValueError("cross_validate and zones together are not offered: the blocks are cut over the whole "
                         "grid, and a zone's share of the inventory may lie in fewer blocks than K; cross-validate "
                         "each zone's area on its own")
    first, second, enc, fill_code = _either_form(dem, slope, area, encoding, fill, cellsize, nodata)
    question_model_scale(first, "the first grid")
    bad = bool(invalid_as_nodata)
    given = {"density": density, "friction_angle": friction_angle, "soil_depth": soil_depth, "cohesion": cohesion}
    values = {k: None if v is None else _search_value(first, v, k, latin, bad) for k, v in given.items()}
    if latin and not any(isinstance(v, list) for v in values.values()):
        raise ValueError("search='lhs:N' samples the parameters given as ranges (MIN, MAX), and none is")
    mask = _mask_grid(first, inventory, "inventory")
    zone_grid = None if zones is None else _mask_grid(first, zones, "zones")
    z = _number(increment, "increment")
    n, v = _threads(threads), _verbose(verbose)
    out = _with_progress(progress, lambda p: _terrastab.calibrate(
        first.data, second, frame_of(first), mask, zone_grid, values["density"], values["friction_angle"],
        values["soil_depth"], values["cohesion"], latin, sets, n_seed, code, folds, bool(best_map), enc, fill_code,
        z, bool(keep_sinks), n, p, v, bad))
    (set_values, zone_ids, scores, best, fold_rows, training, held_out, on_nodata, outside, best_grid, filled, s, a,
     sinks) = out

    # The parameters' columns: those given as numbers or searched, as the CLI's tables.
    cohesive = soil_depth is not None
    columns = [p for k, p in enumerate(_PARAMETERS)
               if (cohesive or k < 2) and not isinstance(values[p], tuple)]
    index = {p: k for k, p in enumerate(_PARAMETERS)}
    groups = max(1, len(zone_ids))
    with_zones = len(zone_ids) > 0

    def set_row(s_index):
        return [set_values[s_index][index[p]] for p in columns]

    rows = []
    for g in range(groups):
        for k in range(len(set_values)):
            rows.append([k + 1] + ([zone_ids[g]] if with_zones else []) + set_row(k) + list(scores[k * groups + g]))
    head = ["set"] + (["zone"] if with_zones else []) + columns + list(SCORE_COLUMNS)
    table = _columns(rows, head)
    best_rows = [([zone_ids[g]] if with_zones else []) + [best[g] + 1] + set_row(best[g]) +
                 list(scores[best[g] * groups + g]) for g in range(groups)]
    best_table = _columns(best_rows, (["zone"] if with_zones else []) + ["set"] + columns + list(SCORE_COLUMNS))

    def soil_of(s_index):
        soil = {}
        for p in _PARAMETERS:
            if values[p] is None:
                continue
            soil[p] = given[p] if isinstance(values[p], tuple) else float(set_values[s_index][index[p]])
        return soil

    best_soil = ({int(zone_ids[g]): soil_of(best[g]) for g in range(groups)} if with_zones else soil_of(best[0]))
    folds_table = spread = None
    if fold_rows:
        # The scores' first three entries are the objectives in the order of _OBJECTIVES.
        frows = [[f[0], f[1], f[2], f[3] + 1] + set_row(f[3]) + [f[4][code], f[5][code]]
                 for f in fold_rows]
        folds_table = _columns(frows, ["fold", "cells", "landslide_cells", "best_set"] + columns +
                               ["training", "held_out"])
        spread = {"training": Spread(*training), "held_out": Spread(*held_out)}
    if on_nodata:
        warnings.warn(f"{on_nodata} inventory cells lie on cells left out (nodata terrain, soil or zone)", UserWarning,
                      stacklevel=_caller_level())
    if sinks:
        warnings.warn("the filled elevation grid still holds sinks", SinksRemainWarning, stacklevel=_caller_level())

    def wrap(grid):
        return None if grid is None else result(first, grid)

    return Calibration(table=table, best=best_table, best_soil=best_soil, folds=folds_table, spread=spread,
                       best_map=wrap(best_grid), filled=wrap(filled), slope=wrap(s), area=wrap(a),
                       sinks_remain=sinks, objective=objective, inventory_on_nodata=on_nodata,
                       cells_outside_zones=outside)


__all__ = ["Calibration", "Spread", "SCORE_COLUMNS", "calibrate"]
