"""The table of terrastab's Processing algorithms: one row per terrastab-ops
subcommand that makes grids, its parameters as QGIS names them and the calls into
the Python package that compute its outputs.

Nothing here imports QGIS: the rows are plain data, turned into Processing
parameters by algorithm.py, and the tests check them against terrastab-ops without
a QGIS installation. A parameter's name is the subcommand's long option in capitals
with underscores (--friction-angle: FRICTION_ANGLE), INPUT its first grid and
OUTPUT its -o; a soil property that terrastab-ops takes as a number or a grid is
two parameters, the number (FRICTION_ANGLE) and the grid (FRICTION_ANGLE_GRID).
"""

import logging
import math
from dataclasses import dataclass, field
from typing import Callable, Optional, Tuple

# ---------------------------------------------------------------------------
# Parameter kinds


@dataclass(frozen=True)
class Grid:
    """A raster layer read with terrastab.read (INPUT also gets a BAND)."""
    name: str
    label: str
    help: str = ""
    optional: bool = False


@dataclass(frozen=True)
class Layer:
    """A vector or raster layer (the landslide inventory)."""
    name: str
    label: str
    help: str = ""
    optional: bool = False


@dataclass(frozen=True)
class Number:
    name: str
    label: str
    unit: str = ""
    default: Optional[float] = None
    minimum: Optional[float] = None
    maximum: Optional[float] = None
    integer: bool = False
    optional: bool = False
    advanced: bool = False
    help: str = ""


@dataclass(frozen=True)
class Choice:
    name: str
    label: str
    options: Tuple[str, ...]
    default: str
    help: str = ""
    advanced: bool = False


@dataclass(frozen=True)
class Flag:
    name: str
    label: str
    default: bool = False
    help: str = ""
    advanced: bool = False


@dataclass(frozen=True)
class Text:
    name: str
    label: str
    default: Optional[str] = None
    optional: bool = True
    help: str = ""


@dataclass(frozen=True)
class Soil:
    """A soil property: a number (NAME) or a grid of per-cell values (NAME_GRID).
    With distributions=True the number is text that may also be a distribution
    ("uniform:30:40"), as terrastab-ops probability takes it; with ranges=True text
    that may also be a range ("30:38:1"), as terrastab-ops calibrate takes it."""
    name: str
    label: str
    unit: str
    minimum: Optional[float] = None
    maximum: Optional[float] = None
    required: bool = True
    distributions: bool = False
    # The number is text that may also be MIN:MAX:STEP or MIN:MAX, as terrastab-ops
    # calibrate takes it.
    ranges: bool = False
    help: str = ""


@dataclass(frozen=True)
class Output:
    """A raster the algorithm writes; optional ones are not written unless asked for."""
    name: str
    label: str
    kind: str            # the row of terrastab's table of outputs (band description and unit)
    optional: bool = False
    style: str = ""      # "qovert", "classes", "hillshade" or "" (QGIS's default)


@dataclass(frozen=True)
class TableOutput:
    """A CSV file the algorithm writes when asked for."""
    name: str
    label: str


@dataclass(frozen=True)
class Folder:
    """A folder the algorithm writes several rasters into when asked for."""
    name: str
    label: str


@dataclass(frozen=True)
class Value:
    """A number the algorithm reports (shown in the log, returned in the results)."""
    name: str
    label: str


@dataclass(frozen=True)
class Algorithm:
    subcommand: str
    label: str
    group: str
    summary: str
    parameters: tuple
    run: Callable
    # Options of the subcommand the algorithm leaves out, with the reason shown in
    # its help (the tests check that every other option has its parameter).
    left_out: Tuple[Tuple[str, str], ...] = ()
    # Parameters of the Python package's function that the subcommand has no option
    # for, with the reason.
    python_only: Tuple[Tuple[str, str], ...] = ()
    # The parameters that stand for the subcommand's grid arguments, in order.
    arguments: Tuple[str, ...] = ("INPUT",)
    # The option the main raster output (OUTPUT) stands for.
    output_option: str = "--output"

    @property
    def name(self):
        return self.subcommand.replace("-", "")


# ---------------------------------------------------------------------------
# Shared parameters

ENCODINGS = ("radians", "tangent", "sine", "cosine", "degrees", "scaled-tangent", "scaled-sine", "scaled-cosine")
FILLS = ("raise", "priority-flood")

DEM = Grid("INPUT", "Elevation grid (DEM)", "Any raster GDAL opens or an ArcInfo/Surfer text grid; elevations "
                                           "and cell size in metres (a projected coordinate system).")
INCREMENT = Number("INCREMENT", "Fill increment", "elevation units", 0.01, 0.0, None, advanced=True,
                   help="A sink is raised to its lowest neighbour plus this (> 0).")
FILL = Choice("FILL", "Depression fill", FILLS, "raise",
              "raise: sinks climb by the increment (cost grows with depth / increment); priority-flood: every "
              "depression filled from its outlets in one sweep, at any depth.")
MAX_PASSES = Number("MAX_PASSES", "Most passes over the grid", "", 100, 0, 2147483647, integer=True, advanced=True)
KEEP_SINKS = Flag("KEEP_SINKS", "Keep the sinks (no sink removal)", advanced=True)
ENCODING_IN = Choice("ENCODING", "Slope encoding of the slope grid", ENCODINGS, "radians",
                     "How the slope grid's values are read.")
INVALID = Flag("INVALID_AS_NODATA", "Cells outside their physical domain become nodata", advanced=True,
               help="A negative depth or a friction angle of 90 in a soil grid gives nodata instead of stopping.")
DENSITY = Soil("DENSITY", "Soil bulk density", "kg/m³", 0.0, None, help="Water: 1000.")
FRICTION = Soil("FRICTION_ANGLE", "Soil friction angle", "degrees", 0.0, 90.0)
DEPTH = Soil("SOIL_DEPTH", "Soil depth", "m", 0.0, None)
COHESION = Soil("COHESION", "Soil cohesion", "N/m²", 0.0, None)
TRANSMISSIVITY = Soil("TRANSMISSIVITY", "Soil transmissivity (for the critical rainfall)", "m²/day", 0.0, None,
                      required=False, help="With RAINFALL_OUTPUT: the critical rainfall T · (q/T) in mm/day.")
RAINFALL_OUTPUT = Output("RAINFALL_OUTPUT", "Critical rainfall (mm/day)", "critical-rainfall", optional=True)
AZIMUTH = Number("AZIMUTH", "Hillshade: light from (clockwise from north)", "degrees", 315.0, 0.0, 360.0)
ALTITUDE = Number("ALTITUDE", "Hillshade: light above the horizon", "degrees", 45.0, 0.0, 90.0)
Z_FACTOR = Number("Z_FACTOR", "Hillshade: vertical exaggeration", "", 1.0, 0.0, None)
MULTIDIRECTIONAL = Flag("MULTIDIRECTIONAL", "Hillshade: light from 225, 270, 315 and 360 degrees",
                        help="Each weighted by the aspect, as gdaldem -multidirectional; the azimuth is not used.")
SINK_OUTPUT = Output("SINK_OUTPUT", "Sink-free elevation", "filled-elevation", optional=True)
SLOPE_OUTPUT = Output("SLOPE_OUTPUT", "Slope (radians)", "slope", optional=True)
AREA_OUTPUT = Output("AREA_OUTPUT", "Specific catchment area", "specific-catchment-area", optional=True)

# Options every subcommand has for files, formats and messages: QGIS chooses the
# output format by the destination's extension and shows the messages in its log.
FILE_OPTIONS = {
    "--format": "QGIS gives the inputs as layers and chooses the output format by the file's extension",
    "--output-format": "QGIS chooses the output format by the file's extension",
    "--float32": "the outputs are written as doubles (Float64), as terrastab-ops writes them by default",
    "--cog": "write a Cloud-Optimized GeoTIFF with GDAL's Translate (COG driver) afterwards",
    "--no-aux": "text outputs always get NAME.aux.xml, which QGIS reads for the band's description and unit",
    "--nodata": "set the layer's nodata value in QGIS (Raster layer properties, Transparency) or with "
                "Translate before the run",
    "--allow-geographic": "the Python package takes no geographic grid: reproject it first (Warp)",
    "--assume-same-crs": "grids in other coordinate systems are refused: assign one (Assign projection)",
    "--quiet": "the messages go to the algorithm's log",
    "--verbose": "the messages go to the algorithm's log",
    "--progress": "QGIS shows the progress in the algorithm's own feedback (its progress bar)",
    "--no-warnings": "warnings go to the algorithm's log, where they cost nothing",
    "--band": "",  # INPUT has BAND; the other grids are read from band 1
    "--memory": "the algorithms hold their grids in memory: for a grid larger than memory run terrastab-ops "
                "--memory from the shell",
    "--temporary-folder": "the algorithms keep no scratch files: for a grid larger than memory run terrastab-ops "
                          "--memory from the shell",
}


def _soil(a, name):
    """A soil property: its grid when one is given, else its number."""
    return a.get(name + "_grid", a.get(name))


def _model(a, cohesive):
    soil = dict(density=_soil(a, "density"), friction_angle=_soil(a, "friction_angle"))
    if cohesive:
        soil.update(soil_depth=_soil(a, "soil_depth"), cohesion=_soil(a, "cohesion"))
    soil["invalid_as_nodata"] = a["invalid_as_nodata"]
    return soil


def _rainfall(ts, a, qovert, out):
    t = _soil(a, "transmissivity")
    if a.get("rainfall_output"):
        if t is None:
            raise ValueError("RAINFALL_OUTPUT needs TRANSMISSIVITY or TRANSMISSIVITY_GRID")
        out["RAINFALL_OUTPUT"] = ts.critical_rainfall(qovert, t)
    elif t is not None:
        raise ValueError("TRANSMISSIVITY is used for RAINFALL_OUTPUT only: give that output too")


# ---------------------------------------------------------------------------
# The runs: each takes the terrastab module, the arguments by Python keyword
# (grids read as Rasters, the outputs asked for as True) and the progress
# callable, and returns the results by output name.


def _slope(ts, a, progress):
    return {"OUTPUT": ts.slope(a["input"], encoding=a["encoding"])}


def _curvature(ts, a, progress):
    return {"OUTPUT": ts.curvature(a["input"])}


def _hillshade(ts, a, progress):
    return {"OUTPUT": ts.hillshade(a["input"], azimuth=a["azimuth"], altitude=a["altitude"],
                                   z_factor=a["z_factor"], multidirectional=a["multidirectional"])}


def _aspect(ts, a, progress):
    return {"OUTPUT": ts.aspect(a["input"], flat_value=a["flat_value"])}


def _wetness_index(ts, a, progress):
    if a.get("input") is not None:
        if a.get("slope") is not None or a.get("area") is not None:
            raise ValueError("give an elevation grid (INPUT) or SLOPE and AREA, not both")
        w = ts.wetness_index(a["input"], fill=a["fill"], increment=a["increment"], keep_sinks=a["keep_sinks"],
                             progress=progress)
    else:
        if a.get("slope") is None or a.get("area") is None:
            raise ValueError("give an elevation grid (INPUT), or SLOPE and AREA together")
        w = ts.wetness_index(slope=a["slope"], area=a["area"], encoding=a["encoding"])
    return {"OUTPUT": w}


def _remove_sinks(ts, a, progress):
    return {"OUTPUT": ts.fill(a["input"], method=a["fill"], increment=a["increment"], max_passes=a["max_passes"],
                              progress=progress)}


def _remove_sinks2(ts, a, progress):
    return {"OUTPUT": ts.fill(a["input"], method="raise2", increment=a["increment"], max_passes=a["max_passes"],
                              progress=progress)}


def _area(ts, a, progress):
    return {"OUTPUT": ts.area(a["input"], divide=not a["no_divide"], check_sinks=a["check_sinks"],
                              progress=progress)}


def _flow_distance(ts, a, progress):
    r = ts.flow_distance(a["input"], fill=a["fill"], increment=a["increment"], max_passes=a["max_passes"],
                         progress=progress)
    return {"OUTPUT": r.distance, "SINK_OUTPUT": r.filled, "DIRECTION_OUTPUT": r.direction}


def _qovert(cohesive):
    def run(ts, a, progress):
        q = ts.qovert(a["input"], a["area"], encoding=a["encoding"], **_model(a, cohesive))
        out = {"OUTPUT": q}
        _rainfall(ts, a, q, out)
        return out
    return run


def _pipeline(cohesive):
    def run(ts, a, progress):
        if a["keep_sinks"] and a.get("sink_output"):
            raise ValueError("SINK_OUTPUT is the sink-free elevation: it cannot be written with KEEP_SINKS")
        r = ts.pipeline(a["input"], fill=a["fill"], increment=a["increment"], keep_sinks=a["keep_sinks"],
                        progress=progress, **_model(a, cohesive))
        out = {"OUTPUT": r.qovert, "SINK_OUTPUT": r.filled, "SLOPE_OUTPUT": r.slope, "AREA_OUTPUT": r.area}
        _rainfall(ts, a, r.qovert, out)
        # The pipelines' terrain layers are those of the sink-free elevation and of
        # the run's own slope and area: the cells terrastab-ops writes.
        if a.get("hillshade_output"):
            out["HILLSHADE_OUTPUT"] = ts.hillshade(r.filled, azimuth=a["azimuth"], altitude=a["altitude"],
                                                   z_factor=a["z_factor"], multidirectional=a["multidirectional"])
        if a.get("aspect_output"):
            out["ASPECT_OUTPUT"] = ts.aspect(r.filled, flat_value=a["aspect_flat_value"])
        if a.get("wetness_index_output"):
            out["WETNESS_INDEX_OUTPUT"] = ts.wetness_index(slope=r.slope, area=r.area)
        return out
    return run


def _random_classes(ts, a, progress):
    seed = a.get("seed")
    return {"OUTPUT": ts.random_classes(a["input"], count=a["count"], classes=a["classes"],
                                        seed=None if seed is None else int(seed))}


def _classes(ts, a, progress):
    q = a["input"]
    codes = ts.stability_classes(q)
    out = {"OUTPUT": ts.Raster(codes, q.cellsize, xllcorner=q.xllcorner, yllcorner=q.yllcorner, nodata=0.0,
                               crs=q.crs, xcellsize=q.xcellsize, ycellsize=q.ycellsize)}
    if a.get("summary"):
        rows = ["code,class,values,cells,area,share"]
        for c in ts.class_summary(q):
            rows.append(f"{c.code},{c.name},{c.range},{c.cells},{c.area:.15g},{c.share:.15g}")
        out["SUMMARY"] = "\n".join(rows) + "\n"
    return out


def _validate(ts, a, progress):
    v = ts.validate(a["input"], a["inventory"], curve_step=a["curve_step"])
    out = {"AUC": v.auc, "LANDSLIDE_CELLS": v.landslide_cells}
    if a.get("report"):
        rows = ["code,class,values,cells,landslide_cells,density,inventory_share"]
        for r in v.report:
            rows.append(f"{r.code},{r.name},{r.range},{r.cells},{r.landslide_cells},{r.density:.15g},"
                        f"{r.inventory_share:.15g}")
        out["REPORT"] = "\n".join(rows) + "\n"
    if a.get("curve"):
        names = ("threshold", "cells", "landslide_cells", "false_positive_rate", "true_positive_rate", "area_share")
        rows = [",".join(names)]
        for k in range(len(v.curve["threshold"])):
            rows.append(",".join(f"{v.curve[n][k]:.15g}" if v.curve[n].dtype.kind == "f" else str(v.curve[n][k])
                                 for n in names))
        out["CURVE"] = "\n".join(rows) + "\n"
    return out


def _quantile_list(text):
    if not text:
        return ()
    try:
        return tuple(float(p) for p in text.split(","))
    except ValueError:
        raise ValueError(f"QUANTILES {text!r}: give percentages separated by commas, e.g. 5,50,95") from None


def _probability(ts, a, progress):
    fosm = a["method"] == "fosm"
    grids = {}
    if a.get("input") is not None:
        if a.get("slope") is not None or a.get("area") is not None:
            raise ValueError("give an elevation grid (INPUT) or SLOPE and AREA, not both")
        grids = dict(dem=a["input"], fill=a["fill"], increment=a["increment"], keep_sinks=a["keep_sinks"])
    elif a.get("slope") is None or a.get("area") is None:
        raise ValueError("give an elevation grid (INPUT), or SLOPE and AREA together")
    else:
        grids = dict(slope=a["slope"], area=a["area"], encoding=a["encoding"])
    soil = {k: _soil(a, k) for k in ("density", "friction_angle", "soil_depth", "cohesion", "transmissivity",
                                     "recharge")}
    quantiles = _quantile_list(a.get("quantiles"))
    if bool(quantiles) != bool(a.get("quantile_output")):
        raise ValueError("QUANTILES and QUANTILE_OUTPUT go together")
    monte_carlo = dict(samples=a["samples"], seed=a["seed"], quantiles=quantiles) if not fosm else {}
    r = ts.probability(method=a["method"], progress=progress, invalid_as_nodata=a["invalid_as_nodata"],
                       **grids, **soil, **monte_carlo)
    out = {"OUTPUT": r.failure, "SATURATION_OUTPUT": r.saturation, "WETNESS_OUTPUT": r.wetness,
           "RELIABILITY_OUTPUT": r.reliability, "SINK_OUTPUT": r.filled, "SLOPE_OUTPUT": r.slope,
           "AREA_OUTPUT": r.area}
    if quantiles:
        out["QUANTILE_OUTPUT"] = {"%g" % p: g for p, g in zip(quantiles, r.quantiles)}
    return out


def _search_value(a, name):
    """A soil input of calibrate: its grid, a number, or MIN:MAX:STEP / MIN:MAX as a tuple."""
    value = _soil(a, name)
    if not isinstance(value, str):
        return value
    try:
        numbers = tuple(float(v) for v in value.split(":"))
    except ValueError:
        numbers = ()
    if not 1 <= len(numbers) <= 3:
        raise ValueError(f"{name.upper()} {value!r}: neither a number, MIN:MAX:STEP nor MIN:MAX")
    return numbers[0] if len(numbers) == 1 else numbers


def _calibrate(ts, a, progress):
    if a.get("input") is not None:
        if a.get("slope") is not None or a.get("area") is not None:
            raise ValueError("give an elevation grid (INPUT) or SLOPE and AREA, not both")
        grids = dict(dem=a["input"], fill=a["fill"], increment=a["increment"], keep_sinks=a["keep_sinks"])
    elif a.get("slope") is None or a.get("area") is None:
        raise ValueError("give an elevation grid (INPUT), or SLOPE and AREA together")
    else:
        grids = dict(slope=a["slope"], area=a["area"], encoding=a["encoding"])
    soil = {k: _search_value(a, k) for k in ("density", "friction_angle", "soil_depth", "cohesion")}
    c = ts.calibrate(**grids, **soil, inventory=a["inventory"], search=a.get("search", "grid"), seed=a.get("seed"),
                     objective=a["objective"], zones=a.get("zones"), cross_validate=a.get("cross_validate"),
                     best_map=bool(a.get("output")), invalid_as_nodata=a["invalid_as_nodata"], progress=progress)
    # The best set(s) and the cross-validation's spread in the algorithm's log.
    log = logging.getLogger("terrastab")
    soils = c.best_soil.items() if a.get("zones") is not None else [(None, c.best_soil)]
    for zone, best in soils:
        words = " ".join(f"{k} {v:.15g}" if isinstance(v, float) else f"{k} (grid)" for k, v in best.items())
        log.info("best set%s: %s", "" if zone is None else f" of zone {zone}", words)
    if c.spread is not None:
        for key, s in c.spread.items():
            log.info("%s %s over the blocks: mean %.15g, sd %.15g, min %.15g, max %.15g", c.objective, key, *s)
    return {"OUTPUT": c.best_map, "TABLE": c.table_csv(), "SINK_OUTPUT": c.filled, "SLOPE_OUTPUT": c.slope,
            "AREA_OUTPUT": c.area}


# ---------------------------------------------------------------------------
# The table

TERRAIN, SINKS, STABILITY, MODEL = "Terrain", "Sinks and flow", "Slope stability", "Classes and validation"

_Q_OUTPUT = Output("OUTPUT", "log10(q/T)", "log10-q-over-t", style="qovert")
_LAYERS = (Output("HILLSHADE_OUTPUT", "Hillshade of the sink-free elevation", "hillshade", optional=True,
                  style="hillshade"),
           AZIMUTH, ALTITUDE, Z_FACTOR, MULTIDIRECTIONAL,
           Output("ASPECT_OUTPUT", "Aspect of the sink-free elevation", "aspect", optional=True),
           Number("ASPECT_FLAT_VALUE", "Aspect of a flat cell", "degrees", -1.0, advanced=True),
           Output("WETNESS_INDEX_OUTPUT", "Topographic wetness index", "topographic-wetness-index", optional=True))


def _pipeline_row(cohesive):
    name = "pipeline-cohesive" if cohesive else "pipeline"
    soil = (DENSITY, FRICTION, DEPTH, COHESION) if cohesive else (DENSITY, FRICTION)
    model = "cohesive" if cohesive else "cohesionless"
    return Algorithm(
        name, f"Stability pipeline ({model})", STABILITY,
        f"Elevation grid to the {model} log10(q/T) in one run: sink removal, slope (radians), specific catchment "
        "area, then per cell the critical ratio of steady recharge to soil transmissivity at which the soil "
        "fails (-10: fails even when dry, +10: holds even when saturated). Optional outputs: the sink-free "
        "elevation, slope, area, the critical rainfall (with a transmissivity), and the terrain layers of the "
        "sink-free elevation. A warning says when the filled elevation still held sinks.",
        (DEM, *soil, FILL, INCREMENT, KEEP_SINKS, TRANSMISSIVITY, INVALID, _Q_OUTPUT, SINK_OUTPUT, SLOPE_OUTPUT,
         AREA_OUTPUT, RAINFALL_OUTPUT, *_LAYERS),
        _pipeline(cohesive))


def _qovert_row(cohesive):
    name = "qovert-cohesive" if cohesive else "qovert"
    soil = (DENSITY, FRICTION, DEPTH, COHESION) if cohesive else (DENSITY, FRICTION)
    model = "cohesive" if cohesive else "cohesionless"
    return Algorithm(
        name, f"log10(q/T) from slope and area ({model})", STABILITY,
        f"The {model} critical rainfall ratio log10(q/T) per cell from a slope grid (INPUT) and a specific "
        "catchment area grid (AREA) of the same cells. Each soil property is a number or a grid of per-cell "
        "values (its _GRID parameter); a nodata cell of a property grid gives nodata.",
        (Grid("INPUT", "Slope grid"), Grid("AREA", "Specific catchment area grid"), ENCODING_IN, *soil,
         TRANSMISSIVITY, INVALID, _Q_OUTPUT, RAINFALL_OUTPUT),
        _qovert(cohesive), arguments=("INPUT", "AREA"))


def _uncertain(soil, required=None, **kw):
    return Soil(soil.name, soil.label, soil.unit, soil.minimum, soil.maximum,
                soil.required if required is None else required, True, **kw)


def _searched(soil, required=None):
    return Soil(soil.name, soil.label, soil.unit, soil.minimum, soil.maximum,
                soil.required if required is None else required, ranges=True)


ALGORITHMS = (
    Algorithm("slope", "Slope", TERRAIN, "Slope of an elevation grid, in the chosen encoding. The outer rows and "
              "columns and cells next to nodata are nodata.",
              (DEM, Choice("ENCODING", "Encoding", ENCODINGS, "radians",
                           "radians, tangent, sine, cosine, degrees, or the tangent, sine or cosine times "
                           "57.2957795131"), Output("OUTPUT", "Slope", "slope")), _slope),
    Algorithm("curvature", "Curvature", TERRAIN, "Curvature of an elevation grid (1 / map units), positive in "
              "hollows.", (DEM, Output("OUTPUT", "Curvature", "curvature")), _curvature),
    Algorithm("hillshade", "Hillshade", TERRAIN, "Shaded relief by Horn's gradient as gdaldem takes it: 1 (facing "
              "away from the light) to 255 (facing it), unrounded.",
              (DEM, AZIMUTH, ALTITUDE, Z_FACTOR, MULTIDIRECTIONAL,
               Output("OUTPUT", "Hillshade", "hillshade", style="hillshade")), _hillshade),
    Algorithm("aspect", "Aspect", TERRAIN, "The direction the slope faces, downhill, degrees clockwise from north "
              "(0 to 360); flat cells get FLAT_VALUE.",
              (DEM, Number("FLAT_VALUE", "Aspect of a flat cell", "degrees", -1.0,
                           help="-1 unless told; 0 as gdaldem -zero_for_flat"),
               Output("OUTPUT", "Aspect", "aspect")), _aspect),
    Algorithm("wetness-index", "Topographic wetness index", TERRAIN,
              "ln(a / tan(slope)) from an elevation grid (the pipelines' sink step, slope and area run first) or "
              "from a slope grid and a specific catchment area grid. Nodata on flat cells and where the area is "
              "not above 0.",
              (Grid("INPUT", "Elevation grid (DEM)", DEM.help, optional=True),
               Grid("SLOPE", "Slope grid (in place of a DEM)", optional=True),
               Grid("AREA", "Specific catchment area grid (with SLOPE)", optional=True),
               ENCODING_IN, FILL, INCREMENT, KEEP_SINKS,
               Output("OUTPUT", "Topographic wetness index", "topographic-wetness-index")), _wetness_index,
              left_out=(("--sink-output", "the Python package gives the index alone here: the Stability "
                                          "pipeline algorithms write the sink-free elevation, slope and area of "
                                          "the same steps"),
                        ("--slope-output", "as --sink-output"), ("--area-output", "as --sink-output"))),
    Algorithm("remove-sinks", "Remove sinks", SINKS, "Raises the sinks of an elevation grid: the raise fill (each "
              "sink to its lowest neighbour plus the increment, in passes) or the priority flood.",
              (DEM, FILL, INCREMENT, MAX_PASSES, Output("OUTPUT", "Sink-free elevation", "filled-elevation")),
              _remove_sinks),
    Algorithm("remove-sinks2", "Remove sinks (second method)", SINKS, "The raise fill with the second sink test, "
              "which lets sinks on the edge or next to nodata drain.",
              (DEM, INCREMENT, MAX_PASSES, Output("OUTPUT", "Sink-free elevation", "filled-elevation")),
              _remove_sinks2),
    Algorithm("area", "Specific catchment area", SINKS, "Contributing area by multiple-flow-direction partition, "
              "per unit contour width (or in square map units with NO_DIVIDE). Best on a sink-free elevation.",
              (DEM, Flag("NO_DIVIDE", "Contributing area in square units (not per unit contour width)"),
               Flag("CHECK_SINKS", "Check the elevation for sinks first (a warning when it has some)"),
               Output("OUTPUT", "Specific catchment area", "specific-catchment-area")), _area),
    Algorithm("flow-distance", "Flow distance to an outlet", SINKS, "Removes the sinks (second method, or the "
              "priority flood), gives each cell the direction of steepest descent (0 east, 1 south-east, ... 7 "
              "north-east, -1 none) and the distance along those directions to an outlet, in map units.",
              (DEM, FILL, INCREMENT, MAX_PASSES, Output("OUTPUT", "Distance to an outlet", "flow-distance"),
               Output("SINK_OUTPUT", "Sink-free elevation", "filled-elevation", optional=True),
               Output("DIRECTION_OUTPUT", "Flow direction", "flow-direction", optional=True)), _flow_distance),
    _qovert_row(False),
    _qovert_row(True),
    _pipeline_row(False),
    _pipeline_row(True),
    Algorithm("probability", "Probability of failure", STABILITY,
              "How likely each cell is to fail when the soil and the storm are known as ranges. Each soil input "
              "is a number, a distribution (uniform:MIN:MAX, triangular:MIN:MODE:MAX, normal:MEAN:SD, "
              "lognormal:MEAN:SD; for the recharge also gumbel:LOCATION:SCALE) or a grid (its _GRID "
              "parameter). Monte Carlo draws SAMPLES per cell keyed by SEED and the cell's place, so the result "
              "does not depend on threads; fosm gives the reliability index of the factor of safety.",
              (Grid("INPUT", "Elevation grid (DEM)", DEM.help, optional=True),
               Grid("SLOPE", "Slope grid (in place of a DEM)", optional=True),
               Grid("AREA", "Specific catchment area grid (with SLOPE)", optional=True), ENCODING_IN,
               _uncertain(DENSITY), _uncertain(FRICTION), _uncertain(DEPTH, False), _uncertain(COHESION, False),
               _uncertain(TRANSMISSIVITY, True), Soil("RECHARGE", "Steady recharge", "mm/day", 0.0, None, True,
                                                      True),
               Choice("METHOD", "Method", ("monte-carlo", "fosm"), "monte-carlo"),
               Number("SAMPLES", "Monte Carlo: samples per cell", "", 1000, 1, 4294967296, integer=True),
               Number("SEED", "Monte Carlo: seed", "", 0, 0, None, integer=True),
               Text("QUANTILES", "Monte Carlo: percentages of the critical rainfall", None,
                    help="Comma-separated, 0 to 100 (e.g. 5,50,95), with QUANTILE_OUTPUT"),
               FILL, INCREMENT, KEEP_SINKS, INVALID,
               Output("OUTPUT", "Probability of failure", "probability-of-failure"),
               Output("SATURATION_OUTPUT", "Probability of saturation", "probability-of-saturation", optional=True),
               Output("WETNESS_OUTPUT", "Mean relative wetness", "mean-relative-wetness", optional=True),
               Folder("QUANTILE_OUTPUT", "Critical rainfall quantiles (a folder: quantile-P.tif)"),
               Output("RELIABILITY_OUTPUT", "Reliability index (fosm)", "reliability-index", optional=True),
               SINK_OUTPUT, SLOPE_OUTPUT, AREA_OUTPUT), _probability),
    Algorithm("calibrate", "Calibrate the soil against a landslide inventory", MODEL,
              "Many soil sets scored against a landslide inventory on one terrain (an elevation grid, or SLOPE and "
              "AREA): each soil input a number, a grid, MIN:MAX:STEP (a grid search over MIN, MIN + STEP, ... up "
              "to MAX) or MIN:MAX (sampled by SEARCH lhs:N, keyed by SEED). Every set's AUC, TSS of the two "
              "unstable classes, best TSS, and shares of the landslide cells and of the area in the unstable "
              "classes go to TABLE (CSV); OBJECTIVE ranks them, and OUTPUT is the best set's log10(q/T) (per "
              "zone with ZONES); the best set goes to the log. CROSS_VALIDATE K: per spatial block the best set on "
              "the others, scored on it (the spread of the objective in the log).",
              (Grid("INPUT", "Elevation grid (DEM)", DEM.help, optional=True),
               Grid("SLOPE", "Slope grid (in place of a DEM)", optional=True),
               Grid("AREA", "Specific catchment area grid (with SLOPE)", optional=True), ENCODING_IN,
               Layer("INVENTORY", "Landslide inventory"),
               _searched(DENSITY), _searched(FRICTION), _searched(DEPTH, False), _searched(COHESION, False),
               Text("SEARCH", "Search", "grid", optional=False,
                    help="grid (every combination of the MIN:MAX:STEP values) or lhs:N (a Latin hypercube of N "
                         "sets over the MIN:MAX ranges)"),
               Number("SEED", "Latin hypercube: seed", "", None, 0, 9007199254740991, integer=True, optional=True),
               Choice("OBJECTIVE", "Objective that ranks the sets", ("auc", "tss", "tss-best"), "auc"),
               Grid("ZONES", "Calibration zones (whole numbers; each zone searched on its own cells)",
                    optional=True),
               Number("CROSS_VALIDATE", "Cross-validation: spatial blocks", "", None, 2, 1000, integer=True,
                      optional=True),
               FILL, INCREMENT, KEEP_SINKS, INVALID,
               Output("OUTPUT", "Best set's log10(q/T)", "log10-q-over-t", style="qovert"),
               TableOutput("TABLE", "Every set's scores (CSV)"), SINK_OUTPUT, SLOPE_OUTPUT, AREA_OUTPUT),
              _calibrate, output_option="--best-output",
              left_out=(("--plot", "TABLE holds every set's objectives for QGIS's own plots; terrastab-ops calibrate "
                                   "--plot draws the objective over the searched parameters"),
                        ("--title", "the title of terrastab-ops calibrate --plot, which the algorithm leaves out"))),
    Algorithm("random-classes", "Random classes", MODEL, "COUNT distinct valid cells get a class from 1 to "
              "CLASSES, every other cell is nodata.",
              (Grid("INPUT", "Grid whose valid cells may be chosen"),
               Number("COUNT", "Cells to classify", "", None, -32768, 32767, integer=True),
               Number("CLASSES", "Number of classes", "", None, 1, 32767, integer=True),
               Number("SEED", "Seed of the random sequence", "", None, -2147483648, 2147483647, integer=True,
                      optional=True, help="Not set: the clock's second, as terrastab-ops (two runs within one "
                                          "second give the same grid)"),
               Output("OUTPUT", "Random classes", "random-class")), _random_classes,
              python_only=(("SEED", "terrastab.random_classes(seed=) makes a run repeatable; terrastab-ops "
                                    "seeds by the clock"),)),
    Algorithm("classes", "Stability classes", MODEL, "The seven stability classes of a log10(q/T) grid: 1 "
              "unconditionally unstable (-10), 2 below -3.1, 3 -3.1 to -2.8, 4 -2.8 to -2.5, 5 -2.5 to -2.2, 6 "
              "above -2.2, 7 unconditionally stable (+10); 0 nodata. The layer is shown with the classes' colours "
              "and names; SUMMARY writes the cells, area and share of each class as CSV.",
              (Grid("INPUT", "log10(q/T) grid"), Output("OUTPUT", "Stability classes", "stability-class",
                                                         style="classes"),
               TableOutput("SUMMARY", "Class summary (CSV)")), _classes),
    Algorithm("validate", "Validate against a landslide inventory", MODEL,
              "Compares a log10(q/T) grid with a landslide inventory (a vector layer, whose polygons and lines "
              "are burnt on the grid and whose points mark their cells, or a raster mask of the grid's cells). "
              "AUC: the probability that a landslide cell has a lower log10(q/T) than another valid cell, ties "
              "counting one half, counted exactly. REPORT: per class; CURVE: the success-rate curve.",
              (Grid("INPUT", "log10(q/T) grid"), Layer("INVENTORY", "Landslide inventory"),
               Number("CURVE_STEP", "Curve: leave out points closer than this", "", 0.0, 0.0, 1.0, advanced=True),
               TableOutput("REPORT", "Report per class (CSV)"), TableOutput("CURVE", "Success-rate curve (CSV)"),
               Value("AUC", "AUC"), Value("LANDSLIDE_CELLS", "Landslide cells on valid cells")), _validate,
              left_out=(("--plot", "the curve is written as CSV (CURVE) for QGIS's own plots; terrastab-ops "
                                   "validate --plot draws it"),
                        ("--title", "the title of the plot, which QGIS's own plots of CURVE set: terrastab-ops "
                                    "validate --plot --title draws it"))),
)

# Subcommands of terrastab-ops that get no algorithm, and why.
NOT_ALGORITHMS = {
    "check-sinks": "makes no grid: it counts the sinks (terrastab-ops check-sinks, terrastab.check_sinks)",
    "add": "cell arithmetic is QGIS's Raster calculator",
    "subtract": "cell arithmetic is QGIS's Raster calculator",
    "multiply": "cell arithmetic is QGIS's Raster calculator",
    "divide": "cell arithmetic is QGIS's Raster calculator",
    "convert": "format conversion is GDAL's Translate in QGIS",
    "arc2surf": "format conversion is GDAL's Translate in QGIS",
    "surf2arc": "format conversion is GDAL's Translate in QGIS",
    "map": "QGIS draws the map: the outputs come with the classes' colours",
}


def by_name():
    return {alg.name: alg for alg in ALGORITHMS}


def option_of(parameter_name):
    """The terrastab-ops option a parameter stands for: FRICTION_ANGLE_GRID and
    FRICTION_ANGLE are --friction-angle."""
    name = parameter_name[:-len("_GRID")] if parameter_name.endswith("_GRID") else parameter_name
    return "--" + name.lower().replace("_", "-")


def is_finite_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)
