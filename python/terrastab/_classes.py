"""The seven stability classes of a log10(q/T) grid, as terrastab-ops map draws them."""

import collections

from . import _terrastab
from ._raster import DEFAULT_NODATA, Raster, as_float64_grid

StabilityClass = collections.namedtuple("StabilityClass", "code name range colour")
StabilityClass.__doc__ = """One stability class: its code in stability_classes() (1 to 7), its name as a legend
shows it, its values as text, and its colour as "#rrggbb"."""

STABILITY_CLASSES = tuple(
    StabilityClass(k + 1, name, values, "#{:02x}{:02x}{:02x}".format(*rgb))
    for k, (name, values, rgb) in enumerate(_terrastab.stability_class_table()))


def stability_classes(qovert, *, nodata=None):
    """The stability class of every cell of a log10(q/T) grid.

    Arguments:
      qovert   log10(q/T) grid (from qovert or pipeline): a Raster, or a 2-D array
               (with nodata=, default -9999)

    Returns a uint8 array of the grid's shape: 0 for nodata and NaN cells, else the
    code of the class in STABILITY_CLASSES, from 1 (unconditionally unstable, -10)
    to 7 (unconditionally stable, +10); each lower bound belongs to its class. These
    are the classes and colours of terrastab-ops map --kind qovert.

    Example:
      >>> codes = terrastab.stability_classes(r.qovert)
      >>> colours = [c.colour for c in terrastab.STABILITY_CLASSES]
    """
    if isinstance(qovert, Raster):
        if nodata is not None:
            raise ValueError("the log10(q/T) grid is a Raster with its own nodata; nodata= is for plain arrays")
        values, nodata = qovert.data, qovert.nodata
    else:
        values = as_float64_grid(qovert, "the log10(q/T) grid")
        nodata = DEFAULT_NODATA if nodata is None else float(nodata)
    return _terrastab.stability_class_codes(values, nodata)
