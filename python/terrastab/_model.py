"""What a landslide modeller needs beyond the log10(q/T) grid: the critical rainfall,
the areas of the stability classes and the check against a landslide inventory.
Each computes what terrastab-ops computes (--rainfall-output, classes --summary,
validate), to the last bit."""

import collections
import os
import warnings

import numpy as np

from . import _terrastab
from ._classes import STABILITY_CLASSES
from ._grids import as_raster, check_model_value, frame_of, property_grid, question_qovert, result

ClassArea = collections.namedtuple("ClassArea", "code name range cells area share")
ClassArea.__doc__ = """One row of class_summary(): the class code (1 to 7), name and values, its valid cells,
their area in map units squared and their share of the valid cells."""

ClassReport = collections.namedtuple("ClassReport", "code name range cells landslide_cells density inventory_share")
ClassReport.__doc__ = """One row of Validation.report: the class code, name and values, its valid cells, the
landslide cells among them, their density (landslide cells / cells) and their share of the inventory."""

Validation = collections.namedtuple("Validation",
                                    "auc valid_cells landslide_cells inventory_on_nodata report curve")
Validation.__doc__ = """Results of validate(): the AUC (NaN without landslide cells or other valid cells), the
counts of valid cells, of landslide cells on them and of inventory cells on nodata, the per-class report
(ClassReport rows) and the success-rate curve (a dict of numpy arrays: threshold, cells, landslide_cells,
false_positive_rate, true_positive_rate, area_share)."""


def critical_rainfall(qovert, transmissivity, *, cellsize=None, nodata=None):
    """The steady-state critical rainfall q = T * (q/T) in mm/day (terrastab-ops
    --transmissivity T --rainfall-output FILE).

    Arguments:
      qovert          log10(q/T) grid: a Raster, or a 2-D array with cellsize= (and nodata=)
      transmissivity  soil transmissivity T in m2/day: a number, or a grid of the
                      q/T grid's cells (a Raster, or a 2-D array whose nodata is the
                      q/T grid's), not rounded

    Returns a Raster in mm/day: 0 where the slope fails even when dry (-10), +inf
    where it holds even when saturated (+10: no rainfall makes it fail), nodata
    where log10(q/T) or T is nodata.

    Raises ValueError for a transmissivity (or a cell of its grid) that is not a
    finite number above 0, and warns (UserWarning) of one outside 0.001 to 10000
    m2/day, most likely another unit.
    """
    first = as_raster(qovert, cellsize, nodata, "the log10(q/T) grid")
    grid = property_grid(first, transmissivity, "transmissivity")
    t = check_model_value("transmissivity", float(transmissivity) if grid is None else grid)
    return result(first, _terrastab.critical_rainfall(first.data, frame_of(first), t))


def _vector_mask(first, path):
    """The landslide cells of a vector inventory on the q/T grid's cells; features
    that cannot be placed are named in a warning, as terrastab-ops names them."""
    mask, _outside, no_geometry, empty, out_of_range = _terrastab.vector_inventory(
        path, first.data.shape[0], first.data.shape[1], frame_of(first), first.crs)
    unplaced = no_geometry + empty + out_of_range
    if unplaced:
        warnings.warn(f"{path}: {unplaced} features left out ({no_geometry} without a geometry, {empty} with an "
                      f"empty geometry, {out_of_range} with a coordinate out of range)", UserWarning, stacklevel=3)
    return mask


def class_summary(qovert, *, cellsize=None, nodata=None):
    """The cells, area (map units squared) and share of the valid cells of each of
    the seven stability classes (terrastab-ops classes --summary).

    Returns seven ClassArea rows, from code 1 (unconditionally unstable) to 7
    (unconditionally stable); the codes are those of stability_classes().

    Warns (UserWarning) when the grid's values cannot be log10(q/T) (an elevation,
    a slope), as terrastab-ops classes does.
    """
    first = as_raster(qovert, cellsize, nodata, "the log10(q/T) grid")
    question_qovert(first, "the log10(q/T) grid")
    cells, valid, cell_area = _terrastab.class_summary(first.data, frame_of(first))
    return [ClassArea(c.code, c.name, c.range, n, float(n) * cell_area, n / valid if valid else float("nan"))
            for c, n in zip(STABILITY_CLASSES, cells)]


def validate(qovert, inventory, *, curve_step=0.0, cellsize=None, nodata=None):
    """The log10(q/T) grid checked against a landslide inventory (terrastab-ops validate).

    Arguments:
      qovert      log10(q/T) grid: a Raster, or a 2-D array with cellsize= (and nodata=)
      inventory   landslide cells: a Raster of the same cells (valid non-zero cells
                  are landslide cells), a 2-D array of the grid's shape (non-zero,
                  not NaN, not the q/T grid's nodata value: a landslide cell), or the
                  path of a file: a vector file OGR opens (GeoPackage, shapefile,
                  GeoJSON, ...; polygons and lines burnt on the grid's cells as
                  terrastab-ops validate burns them, a point marks its cell, features
                  in another coordinate system transformed to the grid's) or a raster
                  mask read as read() reads it
      curve_step  leave out curve points closer than this to the last kept one in
                  both rates (0: one point per distinct value); never changes the AUC

    The AUC is the probability that a landslide cell has a lower log10(q/T) than
    another valid cell, ties counting one half (Mann-Whitney), counted exactly.

    Returns a Validation. Raises ValueError "the AUC cannot be defined: ..." when no
    landslide cell lies on a valid cell, or when every valid cell is one. Warns
    (UserWarning) when the grid's values cannot be log10(q/T).
    """
    first = as_raster(qovert, cellsize, nodata, "the log10(q/T) grid")
    question_qovert(first, "the log10(q/T) grid")
    if isinstance(inventory, (str, os.PathLike)):
        path = os.fspath(inventory)
        if _terrastab.is_vector_file(path):
            mask = _vector_mask(first, path)
        else:
            from ._files import read
            inventory = read(path)
    if not isinstance(inventory, (str, os.PathLike)):
        grid = property_grid(first, inventory, "inventory")
        if grid is None:
            raise ValueError("the inventory must be a Raster, a 2-D array of the log10(q/T) grid's cells or the path "
                             "of a vector or raster file")
        cells, cells_nodata = grid
        mask = np.ascontiguousarray((cells == cells) & (cells != cells_nodata) & (cells != 0.0), dtype=np.uint8)
    step = float(curve_step)
    auc, valid, slides, on_nodata, classes, curve = _terrastab.validate(first.data, first.nodata, mask, step)
    report = [ClassReport(c.code, c.name, c.range, n, l, l / n if n else float("nan"),
                          l / slides if slides else float("nan"))
              for c, (n, l) in zip(STABILITY_CLASSES, classes)]
    names = ("threshold", "cells", "landslide_cells", "false_positive_rate", "true_positive_rate", "area_share")
    return Validation(auc, valid, slides, on_nodata, report, dict(zip(names, curve)))
