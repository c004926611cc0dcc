"""Rasters and plain arrays as the inputs of the computations."""

import contextlib
import os
import sys
import threading
import warnings

import numpy as np

from . import _terrastab
from ._raster import DEFAULT_NODATA, Raster, as_float64_grid


def as_raster(grid, cellsize=None, nodata=None, what="the grid"):
    """A Raster for `grid`: the Raster itself, or a plain array (of any dtype and
    layout, converted once) with `cellsize` (required) and `nodata` (default -9999)."""
    if isinstance(grid, Raster):
        if cellsize is not None and float(cellsize) != grid.cellsize:
            raise ValueError(f"{what} is a Raster with cellsize {grid.cellsize!r}; cellsize= is for plain arrays")
        if nodata is not None and not _same_number(float(nodata), grid.nodata):
            raise ValueError(f"{what} is a Raster with nodata {grid.nodata!r}; nodata= is for plain arrays")
        return grid
    if cellsize is None:
        raise ValueError(f"{what} is a plain array: give its cell size with cellsize= (map units per cell)")
    return Raster(as_float64_grid(grid, what), cellsize, nodata=DEFAULT_NODATA if nodata is None else nodata)


def as_input(grid, cellsize=None, nodata=None, what="the grid"):
    """as_raster for a grid an operation reads, questioned as terrastab-ops questions
    its inputs (a frame of undeclared fill values)."""
    raster = as_raster(grid, cellsize, nodata, what)
    question_grid(raster, what)
    return raster


def _same_number(a, b):
    return a == b or (a != a and b != b)


def frame_of(raster):
    """The frame the extension module takes."""
    return _terrastab.GridFrame(raster.xllcorner, raster.yllcorner, raster.cellsize, raster.xcellsize,
                                raster.ycellsize, raster.nodata)


def second_input(first, grid, cellsize, nodata, what):
    """A second input grid, which must cover the same cells as the first."""
    second = as_input(grid, cellsize, nodata, what)
    if not first.same_frame(second):
        raise ValueError(f"{what} differs from the first grid in size, corner, cell size or nodata value")
    if first.crs is not None and second.crs is not None and first.crs != second.crs:
        raise ValueError(f"{what} has another coordinate system than the first grid")
    return second


def property_grid(first, value, what):
    """A per-cell property of the cells of `first` as (cells, nodata) for the
    extension, or None when `value` is a plain number. A Raster brings its own
    nodata value; a plain array takes the first grid's (and NaN)."""
    if isinstance(value, Raster):
        if (value.data.shape != first.data.shape or value.xllcorner != first.xllcorner
                or value.yllcorner != first.yllcorner or value.xcellsize != first.xcellsize
                or value.ycellsize != first.ycellsize):
            raise ValueError(f"the {what} grid covers other cells than the first grid (size, corner or cell size)")
        if first.crs is not None and value.crs is not None and first.crs != value.crs:
            raise ValueError(f"the {what} grid has another coordinate system than the first grid")
        return value.data, value.nodata
    if isinstance(value, (int, float, np.number)) and not isinstance(value, bool):
        return None
    if not hasattr(value, "__array__") and not isinstance(value, (list, tuple)):
        return None  # left to the number check and its message
    cells = as_float64_grid(value, f"the {what} grid")
    if cells.shape != first.data.shape:
        raise ValueError(f"the {what} grid has {cells.shape[0]} x {cells.shape[1]} cells where the first grid has "
                         f"{first.data.shape[0]} x {first.data.shape[1]}")
    return cells, first.nodata


def result(first, values, crs=None):
    """A result Raster of `values` with the georeferencing of the input `first`."""
    return Raster(values, first.cellsize, xllcorner=first.xllcorner, yllcorner=first.yllcorner,
                  nodata=first.nodata, crs=first.crs if crs is None else crs, xcellsize=first.xcellsize,
                  ycellsize=first.ycellsize)


__all__ = ["as_raster", "frame_of", "property_grid", "second_input", "result", "np"]


# Set on a thread that computes one tile of a grid (a chunk of a chunked array)
# whose questions were asked once of the whole grid.
_quiet = threading.local()


@contextlib.contextmanager
def quiet_questions():
    """Leaves the questions (UserWarnings: a frame of fill values, the cell size, a
    soil value that looks like another unit, grid cells taken as nodata) unasked on
    this thread while the block runs; refusals (ValueError) are raised as always."""
    before = getattr(_quiet, "on", False)
    _quiet.on = True
    try:
        yield
    finally:
        _quiet.on = before


def _asking():
    return not getattr(_quiet, "on", False)


_MODEL_INPUTS = {"density": 0, "friction_angle": 1, "soil_depth": 2, "cohesion": 3, "transmissivity": 4,
                 "recharge": 5}


def check_model_value(name, value, invalid_as_nodata=False):
    """Refuses (ValueError) a model input outside its physical domain, a number or
    the (cells, nodata) of a grid, and warns (UserWarning) of a number that is
    possible but most likely a unit mistake (a density of 1.8, a friction angle of
    0.6). With invalid_as_nodata, a grid's cells outside the domain are left for the
    computation to take as nodata, with a warning that counts them. Returns the
    value."""
    if isinstance(value, tuple):
        cells, nodata = value
        refusal = _terrastab.check_values(_MODEL_INPUTS[name], cells, nodata)
        if refusal and not invalid_as_nodata:
            raise ValueError(f"the {name} grid: {refusal}; invalid_as_nodata=True takes them as nodata")
        if refusal and _asking():
            warnings.warn(f"the {name} grid: {refusal}: taken as nodata", UserWarning, stacklevel=_caller_level())
        return value
    refusal, question = _terrastab.check_value(_MODEL_INPUTS[name], float(value))
    if refusal:
        raise ValueError(f"{name}={value!r}: {refusal}")
    if question and _asking():
        warnings.warn(f"{name}={value!r}: {question}", UserWarning, stacklevel=_caller_level())
    return value


def question_grid(raster, what):
    """Warns (UserWarning) of a frame of fill values on the grid's edge that its
    nodata value does not cover: read as terrain, it would make cliffs."""
    doubt = _terrastab.undeclared_fill_doubt(raster.data, raster.nodata) if _asking() else None
    if doubt:
        warnings.warn(f"{what}: {doubt}: a frame of fill values read as terrain? Give the grid its nodata value "
                      "(read(path, nodata=...), nodata= for an array, Raster.nodata)", UserWarning, stacklevel=_caller_level())


def question_model_scale(raster, what):
    """Warns (UserWarning) of a cell size at which the hillslope model says little."""
    doubt = _terrastab.cell_size_doubt(raster.cellsize) if _asking() else None
    if doubt:
        warnings.warn(f"{what}: {doubt}", UserWarning, stacklevel=_caller_level())


def question_qovert(raster, what):
    """Warns (UserWarning) of a grid taken as log10(q/T) whose values cannot be that."""
    doubt = _terrastab.log_qovert_doubt(raster.data, raster.nodata) if _asking() else None
    if doubt:
        warnings.warn(f"{what}: {doubt}", UserWarning, stacklevel=_caller_level())


def _caller_level():
    """The stack level of the first caller outside this package, so that a warning
    points at the user's line whatever the depth of the calls in between."""
    here = os.path.dirname(os.path.abspath(__file__))
    frame, level = sys._getframe(1), 1
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == here:
        frame, level = frame.f_back, level + 1
    return level
