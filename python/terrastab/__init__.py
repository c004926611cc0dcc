"""terrastab: raster terrain analysis and a steady-state model of shallow landslide
stability, on numpy arrays.

From an elevation grid it removes sinks, computes slope, curvature, the
multiple-flow-direction contributing area and the flow distance to an outlet, and
per cell the critical rainfall ratio log10(q/T). Every function computes what the
terrastab-ops subcommand of the same name computes, to the last bit.

    import terrastab
    dem = terrastab.read("examples/dem.asc")
    r = terrastab.pipeline(dem, density=1700, friction_angle=35, soil_depth=1, cohesion=2000)
    terrastab.write("qovert.asc", r.qovert)

Grids are Rasters (a 2-D float64 array, row 0 north, with cell size, lower-left
corner, nodata and coordinate system); a plain 2-D array is accepted anywhere with
cellsize= (and nodata=). A C-contiguous float64 array is read where it is, without a
copy; other dtypes and layouts are converted once.

The computations release the GIL. The core's messages are records of the logging
logger "terrastab" (never written to standard error); fill, area, flow_distance,
pipeline, wetness_index and probability take progress= (a callable, or True for a
tqdm bar per step, labelled with the step's name), and Ctrl-C stops them with
KeyboardInterrupt and no result.
"""

from ._calibration import SCORE_COLUMNS, Calibration, Spread, calibrate
from ._classes import STABILITY_CLASSES, StabilityClass, stability_classes
from ._files import read, write
from ._model import ClassArea, ClassReport, Validation, class_summary, critical_rainfall, validate
from ._operations import (FlowDistance, Pipeline, SinksRemainWarning, area, check_sinks, curvature, fill,
                          flow_distance, pipeline, qovert, random_classes, slope)
from ._probability import Probability, probability
from ._raster import Raster
from ._relief import aspect, hillshade, wetness_index

__all__ = ["Raster", "read", "write", "slope", "curvature", "check_sinks", "fill", "area", "flow_distance",
           "qovert", "pipeline", "hillshade", "aspect", "wetness_index", "random_classes", "stability_classes", "STABILITY_CLASSES", "StabilityClass",
           "FlowDistance", "Pipeline", "SinksRemainWarning", "critical_rainfall", "class_summary", "validate",
           "ClassArea", "ClassReport", "Validation", "probability", "Probability",
           "calibrate", "Calibration", "Spread", "SCORE_COLUMNS"]
