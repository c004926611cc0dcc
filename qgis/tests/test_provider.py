"""The Processing provider in Debian's QGIS, headless: the algorithms load with
their typed parameters, every algorithm writes the cells terrastab-ops writes for
the same options, outputs get their style, cancel stops a long run, wrong inputs
give QGIS's errors; and qgis_process itself lists and runs the algorithms.

Run by run_with_qgis.py, which skips the test when QGIS is not installed."""

import os
import random
import shutil
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

PLUGINS = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, PLUGINS)

from qgis.core import (QgsApplication, QgsFeatureRequest, QgsProcessingContext,  # noqa: E402
                       QgsProcessingFeedback, QgsProcessingOutputLayerDefinition, QgsProject, QgsRasterLayer,
                       QgsVectorLayer)

import terrastab  # noqa: E402
from terrastab_processing import styles, table  # noqa: E402
from terrastab_processing.provider import TerrastabProvider  # noqa: E402

OPS = os.environ["TERRASTAB_OPS"]
SOURCE = os.environ["TERRASTAB_SOURCE"]
EXAMPLES = os.path.join(SOURCE, "examples")
UTM33N = "EPSG:32633"


@pytest.fixture(scope="session")
def registry():
    app = QgsApplication([], False)
    app.initQgis()
    provider = TerrastabProvider()
    assert QgsApplication.processingRegistry().addProvider(provider)
    yield QgsApplication.processingRegistry()
    # Both kept alive to the end of the tests; exitQgis is left to the process's end.
    del provider, app


@pytest.fixture(scope="session")
def inputs(tmp_path_factory):
    """The bundled example as GeoTIFFs in UTM 33N, a friction-angle grid, an
    inventory raster mask and the same inventory as GeoJSON polygons."""
    d = tmp_path_factory.mktemp("inputs")
    # Copies: QGIS may leave GDAL's NAME.aux.xml beside a grid it opened.
    for name in ("dem.asc", "slope.asc", "area.asc"):
        shutil.copy(os.path.join(EXAMPLES, name), d / name)
    dem = terrastab.read(d / "dem.asc")
    dem = terrastab.Raster(dem.data, dem.cellsize, xllcorner=dem.xllcorner, yllcorner=dem.yllcorner,
                           nodata=dem.nodata, crs=UTM33N)
    terrastab.write(d / "dem.tif", dem, aux=False)
    valid = dem.data != dem.nodata
    lo, hi = dem.data[valid].min(), dem.data[valid].max()
    friction = np.where(valid, 30.0 + 10.0 * (dem.data - lo) / (hi - lo), -9999.0)
    terrastab.write(d / "friction.tif", terrastab.Raster(friction, dem.cellsize, xllcorner=dem.xllcorner,
                                                         yllcorner=dem.yllcorner, crs=UTM33N))
    # Landslides: 3 x 3-cell squares on the steepest convergent cells.
    slope = terrastab.read(d / "slope.asc").data
    area = terrastab.read(d / "area.asc").data
    mask = np.zeros(dem.shape)
    features = []
    for r, c in zip(*np.nonzero((slope > 0.5) & (area > 300.0))):
        if 2 <= r < dem.shape[0] - 3 and 2 <= c < dem.shape[1] - 3 and not mask[r - 4:r + 5, c - 4:c + 5].any():
            mask[r - 1:r + 2, c - 1:c + 2] = 1.0
            x0, y1 = dem.xllcorner + (c - 1) * dem.cellsize, dem.yllcorner + (dem.shape[0] - r + 1) * dem.cellsize
            x1, y0 = x0 + 3 * dem.cellsize, y1 - 3 * dem.cellsize
            features.append('{"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", "coordinates": '
                            f'[[[{x0}, {y0}], [{x1}, {y0}], [{x1}, {y1}], [{x0}, {y1}], [{x0}, {y0}]]]}}}}')
    terrastab.write(d / "inventory.tif", terrastab.Raster(mask, dem.cellsize, xllcorner=dem.xllcorner,
                                                          yllcorner=dem.yllcorner, crs=UTM33N))
    (d / "inventory.geojson").write_text(
        '{"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": '
        '"urn:ogc:def:crs:EPSG::32633"}}, "features": [' + ",\n".join(features) + "]}\n")
    assert len(features) > 3
    ops("pipeline-cohesive", d / "dem.tif", "--density", "1700", "--friction-angle", "35", "--soil-depth", "1",
        "--cohesion", "2000", "-o", d / "qovert.tif")
    return d


def ops(*args):
    done = subprocess.run([OPS, *map(str, args), "-q"], capture_output=True, text=True)
    assert done.returncode in (0, 10), f"terrastab-ops {' '.join(map(str, args))}: {done.returncode}\n{done.stderr}"
    return done


class Recorded(QgsProcessingFeedback):
    """The errors and warnings an algorithm reports."""

    def __init__(self):
        super().__init__()
        self.errors, self.warnings = [], []

    def reportError(self, error, fatalError=False):
        self.errors.append(error)

    def pushWarning(self, warning):
        self.warnings.append(warning)


def run_alg(registry, name, parameters, feedback=None):
    alg = registry.createAlgorithmById("terrastab:" + name)
    assert alg is not None, name
    context = QgsProcessingContext()
    context.setProject(QgsProject.instance())
    feedback = feedback or Recorded()
    ok, message = alg.checkParameterValues(parameters, context)
    if not ok:
        return None, feedback, message, context
    results, ok = alg.run(parameters, context, feedback)
    return (results if ok else None), feedback, "\n".join(feedback.errors), context


def same_cells(mine, theirs):
    a, b = terrastab.read(mine), terrastab.read(theirs)
    assert a.shape == b.shape
    assert (a.xllcorner, a.yllcorner, a.cellsize) == (b.xllcorner, b.yllcorner, b.cellsize)
    assert a.nodata == b.nodata, (mine, a.nodata, b.nodata)
    assert np.array_equal(a.data, b.data, equal_nan=True), f"{mine} and {theirs} differ in " \
        f"{int(np.sum(~((a.data == b.data) | (np.isnan(a.data) & np.isnan(b.data)))))} cells"


# Each case: the algorithm, its parameters, the terrastab-ops arguments of the same
# run, and for each output of the algorithm the terrastab-ops option (or the
# quantile file) that writes the same grid. {d} and {x}: the inputs' folder (a
# GeoTIFF of the example DEM, copies of the examples); outputs are named by their
# parameter in the run's folder.
CASES = [
    ("slope", {"INPUT": "{d}/dem.tif", "ENCODING": "degrees"}, ["slope", "{d}/dem.tif", "--encoding", "degrees"],
     {"OUTPUT": "-o"}),
    ("curvature", {"INPUT": "{d}/dem.tif"}, ["curvature", "{d}/dem.tif"], {"OUTPUT": "-o"}),
    ("hillshade", {"INPUT": "{d}/dem.tif", "MULTIDIRECTIONAL": True, "Z_FACTOR": 2, "ALTITUDE": 30},
     ["hillshade", "{d}/dem.tif", "--multidirectional", "--z-factor", "2", "--altitude", "30"], {"OUTPUT": "-o"}),
    ("aspect", {"INPUT": "{d}/dem.tif", "FLAT_VALUE": 0}, ["aspect", "{d}/dem.tif", "--flat-value", "0"],
     {"OUTPUT": "-o"}),
    ("wetnessindex", {"INPUT": "{d}/dem.tif", "FILL": "priority-flood"},
     ["wetness-index", "{d}/dem.tif", "--fill", "priority-flood"], {"OUTPUT": "-o"}),
    ("wetnessindex", {"SLOPE": "{x}/slope.asc", "AREA": "{x}/area.asc"},
     ["wetness-index", "--slope", "{x}/slope.asc", "--area", "{x}/area.asc"], {"OUTPUT": "-o"}),
    ("removesinks", {"INPUT": "{d}/dem.tif", "INCREMENT": 0.05}, ["remove-sinks", "{d}/dem.tif", "--increment",
                                                                  "0.05"], {"OUTPUT": "-o"}),
    ("removesinks2", {"INPUT": "{d}/dem.tif", "MAX_PASSES": 50}, ["remove-sinks2", "{d}/dem.tif", "--max-passes",
                                                                  "50"], {"OUTPUT": "-o"}),
    ("area", {"INPUT": "{d}/dem.tif", "NO_DIVIDE": True}, ["area", "{d}/dem.tif", "--no-divide"], {"OUTPUT": "-o"}),
    ("flowdistance", {"INPUT": "{d}/dem.tif", "FILL": "priority-flood"},
     ["flow-distance", "{d}/dem.tif", "--fill", "priority-flood"],
     {"OUTPUT": "-o", "SINK_OUTPUT": "--sink-output", "DIRECTION_OUTPUT": "--direction-output"}),
    ("qovert", {"INPUT": "{x}/slope.asc", "AREA": "{x}/area.asc", "DENSITY": 1800, "FRICTION_ANGLE": 33,
                "TRANSMISSIVITY": 15},
     ["qovert", "{x}/slope.asc", "{x}/area.asc", "--density", "1800", "--friction-angle", "33",
      "--transmissivity", "15"], {"OUTPUT": "-o", "RAINFALL_OUTPUT": "--rainfall-output"}),
    ("qovertcohesive", {"INPUT": "{x}/slope.asc", "AREA": "{x}/area.asc", "DENSITY": 1700, "FRICTION_ANGLE": 35,
                        "SOIL_DEPTH": 1.5, "COHESION": 1000},
     ["qovert-cohesive", "{x}/slope.asc", "{x}/area.asc", "--density", "1700", "--friction-angle", "35",
      "--soil-depth", "1.5", "--cohesion", "1000"], {"OUTPUT": "-o"}),
    ("pipeline", {"INPUT": "{d}/dem.tif", "DENSITY": 1700, "FRICTION_ANGLE": 35, "AZIMUTH": 300,
                  "ASPECT_FLAT_VALUE": 0},
     ["pipeline", "{d}/dem.tif", "--density", "1700", "--friction-angle", "35", "--azimuth", "300",
      "--aspect-flat-value", "0"],
     {"OUTPUT": "-o", "SINK_OUTPUT": "--sink-output", "SLOPE_OUTPUT": "--slope-output",
      "AREA_OUTPUT": "--area-output", "HILLSHADE_OUTPUT": "--hillshade-output", "ASPECT_OUTPUT": "--aspect-output",
      "WETNESS_INDEX_OUTPUT": "--wetness-index-output"}),
    ("pipelinecohesive", {"INPUT": "{d}/dem.tif", "DENSITY": 1700, "FRICTION_ANGLE_GRID": "{d}/friction.tif",
                          "SOIL_DEPTH": 1, "COHESION": 2000, "TRANSMISSIVITY": 20, "FILL": "priority-flood"},
     ["pipeline-cohesive", "{d}/dem.tif", "--density", "1700", "--friction-angle", "{d}/friction.tif",
      "--soil-depth", "1", "--cohesion", "2000", "--transmissivity", "20", "--fill", "priority-flood"],
     {"OUTPUT": "-o", "RAINFALL_OUTPUT": "--rainfall-output"}),
    ("probability", {"INPUT": "{d}/dem.tif", "DENSITY": "1700", "FRICTION_ANGLE": "uniform:30:40",
                     "SOIL_DEPTH": "uniform:0.5:2", "COHESION": "triangular:500:2000:5000",
                     "TRANSMISSIVITY": "uniform:2:20", "RECHARGE": "uniform:10:150", "SAMPLES": 40, "SEED": 3,
                     "QUANTILES": "5,95", "FILL": "priority-flood"},
     ["probability", "{d}/dem.tif", "--density", "1700", "--friction-angle", "uniform:30:40", "--soil-depth",
      "uniform:0.5:2", "--cohesion", "triangular:500:2000:5000", "--transmissivity", "uniform:2:20", "--recharge",
      "uniform:10:150", "--samples", "40", "--seed", "3", "--quantiles", "5,95", "--quantile-output",
      "{o}/qc{{}}.tif", "--fill", "priority-flood"],
     {"OUTPUT": "-o", "SATURATION_OUTPUT": "--saturation-output", "WETNESS_OUTPUT": "--wetness-output",
      "QUANTILE_OUTPUT": {"quantile-5.tif": "qc5.tif", "quantile-95.tif": "qc95.tif"}}),
    ("probability", {"SLOPE": "{x}/slope.asc", "AREA": "{x}/area.asc", "DENSITY": "1700",
                     "FRICTION_ANGLE": "normal:35:3", "SOIL_DEPTH": "1", "COHESION": "lognormal:2000:800",
                     "TRANSMISSIVITY": "10", "RECHARGE": "gumbel:60:15", "METHOD": "fosm"},
     ["probability", "--slope", "{x}/slope.asc", "--area", "{x}/area.asc", "--density", "1700", "--friction-angle",
      "normal:35:3", "--soil-depth", "1", "--cohesion", "lognormal:2000:800", "--transmissivity", "10",
      "--recharge", "gumbel:60:15", "--method", "fosm"],
     {"OUTPUT": "-o", "RELIABILITY_OUTPUT": "--reliability-output"}),
    ("classes", {"INPUT": "{d}/qovert.tif"}, ["classes", "{d}/qovert.tif"],
     {"OUTPUT": "-o", "SUMMARY": "--summary"}),
    ("validate", {"INPUT": "{d}/qovert.tif", "INVENTORY": "{d}/inventory.tif", "CURVE_STEP": 0.01},
     ["validate", "{d}/qovert.tif", "--inventory", "{d}/inventory.tif", "--curve-step", "0.01"],
     {"REPORT": "--report", "CURVE": "--curve"}),
    ("validate", {"INPUT": "{d}/qovert.tif", "INVENTORY": "{d}/inventory.geojson"},
     ["validate", "{d}/qovert.tif", "--inventory", "{d}/inventory.geojson"], {"REPORT": "--report",
                                                                              "CURVE": "--curve"}),
    ("calibrate", {"INPUT": "{d}/dem.tif", "INVENTORY": "{d}/inventory.tif", "DENSITY": "1700",
                   "FRICTION_ANGLE": "30:38:2", "SOIL_DEPTH": "1", "COHESION": "1000:3000:1000", "OBJECTIVE": "tss",
                   "FILL": "priority-flood"},
     ["calibrate", "{d}/dem.tif", "--inventory", "{d}/inventory.tif", "--density", "1700", "--friction-angle",
      "30:38:2", "--soil-depth", "1", "--cohesion", "1000:3000:1000", "--objective", "tss", "--fill",
      "priority-flood"],
     {"OUTPUT": "--best-output", "TABLE": "--table", "SLOPE_OUTPUT": "--slope-output"}),
]


def _fill(value, d, x, o):
    return value.format(d=d, x=x, o=o) if isinstance(value, str) else value


@pytest.mark.parametrize("case", CASES, ids=[f"{c[0]}-{k}" for k, c in enumerate(CASES)])
def test_each_algorithm_writes_the_cells_of_terrastab_ops(registry, inputs, tmp_path, case):
    name, parameters, arguments, outputs = case
    mine, theirs = tmp_path / "qgis", tmp_path / "ops"
    mine.mkdir(), theirs.mkdir()
    parameters = {k: _fill(v, inputs, inputs, theirs) for k, v in parameters.items()}
    arguments = [_fill(v, inputs, inputs, theirs) for v in arguments]
    for out, option in outputs.items():
        param = next(p for p in table.by_name()[name].parameters if p.name == out)
        ext = "csv" if isinstance(param, table.TableOutput) else "tif"
        parameters[out] = str(mine / out) if isinstance(option, dict) else str(mine / f"{out}.{ext}")
        if not isinstance(option, dict):
            arguments += [option, str(theirs / f"{out}.{ext}")]
    results, feedback, message, _ = run_alg(registry, name, parameters)
    assert results is not None, message
    done = ops(*arguments)
    for out, option in outputs.items():
        if isinstance(option, dict):
            for file_mine, file_theirs in option.items():
                same_cells(mine / out / file_mine, theirs / file_theirs)
        elif option in ("--summary", "--report", "--curve", "--table"):
            assert (mine / f"{out}.csv").read_bytes() == (theirs / f"{out}.csv").read_bytes()
        else:
            assert results[out] == str(mine / f"{out}.tif")
            same_cells(mine / f"{out}.tif", theirs / f"{out}.tif")
    if name == "validate":
        assert done.stdout.splitlines()[-1] == "AUC %.15g" % results["AUC"]


def test_parameters_are_typed(registry):
    kinds = {table.Grid: "raster", table.Number: "number", table.Choice: "enum", table.Flag: "boolean",
             table.Output: "rasterDestination", table.TableOutput: "fileDestination",
             table.Folder: "folderDestination", table.Layer: "layer", table.Text: "string"}
    assert sorted(a.id() for a in registry.providerById("terrastab").algorithms()) == \
        sorted("terrastab:" + a.name for a in table.ALGORITHMS)
    for row in table.ALGORITHMS:
        alg = registry.algorithmById("terrastab:" + row.name)
        assert alg.shortHelpString()
        for param in row.parameters:
            if isinstance(param, table.Value):
                assert alg.outputDefinition(param.name) is not None
                continue
            if isinstance(param, table.Soil):
                assert alg.parameterDefinition(param.name).type() == ("string" if param.distributions or param.ranges
                                                                      else "number")
                assert alg.parameterDefinition(param.name + "_GRID").type() == "raster"
                continue
            p = alg.parameterDefinition(param.name)
            assert p.type() == kinds[type(param)], (row.name, param.name, p.type())
            if isinstance(param, table.Number):
                if param.minimum is not None:
                    assert p.minimum() == param.minimum
                if param.maximum is not None:
                    assert p.maximum() == param.maximum
                assert not param.unit or param.unit in p.description()
            if isinstance(param, table.Choice):
                assert p.options() == list(param.options) and p.usesStaticStrings()


def test_styles_follow_the_classes(registry, inputs, tmp_path):
    seed = random.randrange(2**32)
    print(f"seed {seed}")
    rng = np.random.default_rng(seed)
    bounds = styles.class_bounds(terrastab)
    values = np.concatenate([rng.uniform(-10.0, 10.0, 2000), [-10.0, 10.0], bounds,
                             [np.nextafter(b, -np.inf) for b in bounds], [np.nextafter(-10.0, 0.0),
                                                                           np.nextafter(10.0, 0.0)]])
    codes = terrastab.stability_classes(values.reshape(1, -1))[0]
    shader = styles.qovert_shader(terrastab)
    for v, code in zip(values, codes):
        ok, r, g, b, _ = shader.shade(float(v))
        assert ok and "#{:02x}{:02x}{:02x}".format(r, g, b) == terrastab.STABILITY_CLASSES[code - 1].colour, v
    # Loaded into a project, the outputs get their renderers.
    project = QgsProject.instance()
    parameters = {"INPUT": str(inputs / "qovert.tif"),
                  "OUTPUT": QgsProcessingOutputLayerDefinition(str(tmp_path / "classes.tif"), project)}
    results, _, message, context = run_alg(registry, "classes", parameters)
    assert results is not None, message
    details = context.layerToLoadOnCompletionDetails(str(tmp_path / "classes.tif"))
    layer = QgsRasterLayer(str(tmp_path / "classes.tif"), "classes")
    details.postProcessor().postProcessLayer(layer, context, QgsProcessingFeedback())
    renderer = layer.renderer()
    assert renderer.type() == "paletted"
    assert [(c.value, c.color.name()) for c in renderer.classes()] == \
        [(c.code, c.colour) for c in terrastab.STABILITY_CLASSES]
    parameters = {"INPUT": str(inputs / "dem.tif"), "DENSITY": 1700, "FRICTION_ANGLE": 35, "FILL": "priority-flood",
                  "OUTPUT": QgsProcessingOutputLayerDefinition(str(tmp_path / "q.tif"), project)}
    results, _, message, context = run_alg(registry, "pipeline", parameters)
    assert results is not None, message
    layer = QgsRasterLayer(str(tmp_path / "q.tif"), "q")
    context.layerToLoadOnCompletionDetails(str(tmp_path / "q.tif")).postProcessor().postProcessLayer(
        layer, context, QgsProcessingFeedback())
    assert layer.renderer().type() == "singlebandpseudocolor"
    items = layer.renderer().shader().rasterShaderFunction().colorRampItemList()
    assert [i.color.name() for i in items] == [c.colour for c in terrastab.STABILITY_CLASSES]


def test_cancel_stops_a_long_fill(registry, tmp_path):
    # One deep bowl: the raise fill climbs it by 0.001 at a time, which takes far
    # longer than the test waits before cancelling.
    n = 600
    y, x = np.mgrid[0:n, 0:n]
    z = np.hypot(x - n / 2, y - n / 2) * 0.5 + 100.0
    z[0, :] = z[-1, :] = z[:, 0] = z[:, -1] = 1000.0
    terrastab.write(tmp_path / "bowl.tif", terrastab.Raster(z, 10.0, crs=UTM33N), aux=False)
    feedback = Recorded()
    timer = threading.Timer(1.0, feedback.cancel)
    start = time.monotonic()
    timer.start()
    results, _, message, _ = run_alg(registry, "removesinks", {
        "INPUT": str(tmp_path / "bowl.tif"), "INCREMENT": 0.001, "MAX_PASSES": 30000,
        "OUTPUT": str(tmp_path / "filled.tif")}, feedback)
    timer.cancel()
    print(f"the run returned {time.monotonic() - start:.2f} s after it started, cancelled at 1 s")
    assert results is None and "cancelled" in message, message
    assert not (tmp_path / "filled.tif").exists()


def test_wrong_inputs_give_processing_errors(registry, inputs, tmp_path):
    (tmp_path / "not-a-grid.asc").write_text("ncols 3\nnrows x\n")
    terrastab.write(tmp_path / "small.asc", terrastab.Raster(np.ones((3, 4)), 10.0))
    cases = [
        ({"INPUT": str(tmp_path / "missing.tif")}, "slope", "INPUT"),
        ({"INPUT": str(tmp_path / "not-a-grid.asc")}, "slope", "INPUT"),
        ({"INPUT": str(inputs / "dem.tif"), "DENSITY": 1700}, "pipeline", "FRICTION_ANGLE"),
        ({"INPUT": str(inputs / "dem.tif"), "DENSITY": 1700, "FRICTION_ANGLE": 95}, "pipeline", "FRICTION_ANGLE"),
        ({"INPUT": str(inputs / "dem.tif"), "DENSITY": 1700, "FRICTION_ANGLE": 35, "FRICTION_ANGLE_GRID":
          str(inputs / "friction.tif")}, "pipeline", "not both"),
        ({"INPUT": str(inputs / "dem.tif"), "DENSITY": 0.0, "FRICTION_ANGLE": 35}, "pipeline", "density"),
        ({"INPUT": str(inputs / "dem.tif"), "DENSITY": 1700, "FRICTION_ANGLE": 35, "TRANSMISSIVITY": 10},
         "pipeline", "RAINFALL_OUTPUT"),
        ({"INPUT": str(inputs / "slope.asc"), "AREA": str(tmp_path / "small.asc"), "DENSITY": 1700,
          "FRICTION_ANGLE": 35}, "qovert", "area grid"),
        ({"INPUT": str(inputs / "dem.tif"), "DENSITY": "1700", "FRICTION_ANGLE": "uniform:40:30",
          "TRANSMISSIVITY": "10", "RECHARGE": "50"}, "probability", "uniform"),
        ({"INPUT": str(inputs / "dem.tif"), "DENSITY": "1700", "FRICTION_ANGLE": "35", "TRANSMISSIVITY": "10",
          "RECHARGE": "50", "METHOD": "fosm", "SATURATION_OUTPUT": str(tmp_path / "s.tif")}, "probability",
         "SATURATION_OUTPUT"),
        ({"INPUT": str(inputs / "qovert.tif"), "INVENTORY": str(tmp_path / "missing.gpkg")}, "validate",
         "INVENTORY"),
    ]
    for parameters, name, said in cases:
        parameters.setdefault("OUTPUT", str(tmp_path / f"{name}.tif"))
        results, _, message, _ = run_alg(registry, name, parameters)
        assert results is None, (name, parameters)
        assert said in message, (name, said, message)
    # An output over its own input is refused before anything is written.
    before = (inputs / "dem.tif").read_bytes()
    results, _, message, _ = run_alg(registry, "slope", {"INPUT": str(inputs / "dem.tif"),
                                                        "OUTPUT": str(inputs / "dem.tif")})
    assert results is None and "input" in message
    assert (inputs / "dem.tif").read_bytes() == before


def test_a_vector_inventory_in_memory(registry, inputs, tmp_path):
    # A layer that is no file of its own is copied for the run: the AUC of the file.
    source = QgsVectorLayer(str(inputs / "inventory.geojson"), "inventory", "ogr")
    memory = source.materialize(QgsFeatureRequest())
    QgsProject.instance().addMapLayer(memory)
    results, _, message, _ = run_alg(registry, "validate", {"INPUT": str(inputs / "qovert.tif"),
                                                           "INVENTORY": memory.id()})
    assert results is not None, message
    reference = terrastab.validate(terrastab.read(inputs / "qovert.tif"), str(inputs / "inventory.geojson"))
    assert results["AUC"] == reference.auc
    QgsProject.instance().removeMapLayer(memory.id())


# --- qgis_process itself ----------------------------------------------------


@pytest.fixture(scope="module")
def qgis_process(tmp_path_factory):
    """qgis_process.bin (Debian's wrapper adds an option the 3.22 binary refuses)
    with a scratch profile in which the plugin is enabled, found through
    QGIS_PLUGINPATH."""
    binary = shutil.which("qgis_process.bin", path="/usr/bin:/bin")
    if binary is None:
        pytest.skip("qgis_process.bin is not installed")
    profile = tmp_path_factory.mktemp("profile")
    settings = profile / "profiles" / "default" / "QGIS"
    settings.mkdir(parents=True)
    (settings / "QGIS3.ini").write_text("[PythonPlugins]\nterrastab_processing=true\n")
    env = dict(os.environ, PATH="/usr/bin:/bin", HOME=str(profile), QGIS_CUSTOM_CONFIG_PATH=str(profile),
               XDG_RUNTIME_DIR=str(profile), QT_QPA_PLATFORM="offscreen", QGIS_PLUGINPATH=PLUGINS)

    def run(*args):
        start = time.monotonic()
        done = subprocess.run([binary, *map(str, args)], capture_output=True, text=True, env=env)
        print(f"qgis_process {args[0]} {args[1] if len(args) > 1 else ''}: {time.monotonic() - start:.1f} s")
        return done
    return run


def test_qgis_process_lists_and_runs_the_algorithms(qgis_process, inputs, tmp_path):
    done = qgis_process("list")
    assert done.returncode == 0, done.stderr
    listed = {line.split()[0] for line in done.stdout.splitlines() if line.strip().startswith("terrastab:")}
    assert listed == {"terrastab:" + a.name for a in table.ALGORITHMS}
    done = qgis_process("run", "terrastab:pipelinecohesive", "--", f"INPUT={inputs / 'dem.tif'}", "DENSITY=1700",
                        "FRICTION_ANGLE=35", "SOIL_DEPTH=1", "COHESION=2000", "FILL=priority-flood",
                        f"SLOPE_OUTPUT={tmp_path / 'slope.tif'}", f"OUTPUT={tmp_path / 'q.tif'}")
    assert done.returncode == 0, done.stdout + done.stderr
    ops("pipeline-cohesive", inputs / "dem.tif", "--density", "1700", "--friction-angle", "35", "--soil-depth", "1",
        "--cohesion", "2000", "--fill", "priority-flood", "--slope-output", tmp_path / "ops-slope.tif", "-o",
        tmp_path / "ops-q.tif")
    same_cells(tmp_path / "q.tif", tmp_path / "ops-q.tif")
    same_cells(tmp_path / "slope.tif", tmp_path / "ops-slope.tif")


def test_qgis_process_reports_wrong_inputs(qgis_process, inputs, tmp_path):
    cases = [
        (["terrastab:slope", "--", f"INPUT={tmp_path / 'missing.tif'}", f"OUTPUT={tmp_path / 's.tif'}"],
         "Could not load source layer for INPUT"),
        (["terrastab:pipeline", "--", f"INPUT={inputs / 'dem.tif'}", "DENSITY=0", "FRICTION_ANGLE=35",
          f"OUTPUT={tmp_path / 'q.tif'}"], "density"),
    ]
    for args, said in cases:
        done = qgis_process("run", *args)
        assert done.returncode == 1, (args, done.returncode, done.stderr)  # an error, not a crash (a signal)
        assert said in done.stdout + done.stderr, (said, done.stdout, done.stderr)
    assert not (tmp_path / "s.tif").exists() and not (tmp_path / "q.tif").exists()
