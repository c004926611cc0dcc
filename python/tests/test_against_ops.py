"""Every function against the terrastab-ops subcommand that computes the same grid:
the grid terrastab writes is the file terrastab-ops writes, byte for byte, and both
read back as the same doubles."""

import time
import warnings

import numpy as np
import pytest

from conftest import run_ops, terrastab


def same_grid(ops_file, raster, tmp_path, name):
    mine = tmp_path / f"py-{name}.asc"
    terrastab.write(mine, raster)
    theirs = terrastab.read(ops_file)
    assert np.array_equal(theirs.data, terrastab.read(mine).data, equal_nan=True), name
    assert open(mine, "rb").read() == open(ops_file, "rb").read(), name


# (name, terrastab-ops arguments after the DEM, function of the DEM Raster)
DEM_CASES = [
    ("slope", ["slope"], lambda d: terrastab.slope(d)),
    ("slope-degrees", ["slope", "--encoding", "degrees"], lambda d: terrastab.slope(d, encoding="degrees")),
    ("slope-scaled-sine", ["slope", "--encoding", "6"], lambda d: terrastab.slope(d, encoding=6)),
    ("curvature", ["curvature"], lambda d: terrastab.curvature(d)),
    ("hillshade", ["hillshade"], lambda d: terrastab.hillshade(d)),
    ("hillshade-light", ["hillshade", "--azimuth", "200.5", "--altitude", "30", "--z-factor", "1.7"],
     lambda d: terrastab.hillshade(d, azimuth=200.5, altitude=30, z_factor=1.7)),
    ("hillshade-multidirectional", ["hillshade", "--multidirectional"],
     lambda d: terrastab.hillshade(d, multidirectional=True)),
    ("aspect", ["aspect"], lambda d: terrastab.aspect(d)),
    ("aspect-flat-zero", ["aspect", "--flat-value", "0"], lambda d: terrastab.aspect(d, flat_value=0)),
    ("wetness-index", ["wetness-index"], lambda d: terrastab.wetness_index(d)),
    ("wetness-index-flood", ["wetness-index", "--fill", "priority-flood", "--increment", "0.007"],
     lambda d: terrastab.wetness_index(d, fill="priority-flood", increment=0.007)),
    ("remove-sinks", ["remove-sinks", "--increment", "0.03"], lambda d: terrastab.fill(d, increment=0.03)),
    ("remove-sinks-passes", ["remove-sinks", "--increment", "0.01", "--max-passes", "1"],
     lambda d: terrastab.fill(d, max_passes=1)),
    ("remove-sinks2", ["remove-sinks2", "--increment", "0.03"],
     lambda d: terrastab.fill(d, method="raise2", increment=0.03)),
    ("area", ["area"], lambda d: terrastab.area(d)),
    ("area-no-divide", ["area", "--no-divide"], lambda d: terrastab.area(d, divide=False)),
    ("flow-distance", ["flow-distance", "--increment", "0.02"],
     lambda d: terrastab.flow_distance(d, increment=0.02).distance),
    ("flow-distance-raise", ["flow-distance", "--fill", "raise", "--increment", "0.02"],
     lambda d: terrastab.flow_distance(d, fill="raise", increment=0.02).distance),
    ("flow-distance-priority-flood", ["flow-distance", "--fill", "priority-flood", "--increment", "0.007"],
     lambda d: terrastab.flow_distance(d, fill="priority-flood", increment=0.007).distance),
    ("pipeline", ["pipeline", "--density", "1700", "--friction-angle", "35"],
     lambda d: terrastab.pipeline(d, density=1700, friction_angle=35).qovert),
    ("pipeline-cohesive", ["pipeline-cohesive", "--density", "1650.3", "--friction-angle", "33.3",
                           "--soil-depth", "1.1", "--cohesion", "2100", "--increment", "0.07"],
     lambda d: terrastab.pipeline(d, density=1650.3, friction_angle=33.3, soil_depth=1.1, cohesion=2100,
                                  increment=0.07).qovert),
    ("pipeline-keep-sinks", ["pipeline", "--density", "1700", "--friction-angle", "35", "--keep-sinks"],
     lambda d: terrastab.pipeline(d, density=1700, friction_angle=35, keep_sinks=True).qovert),
    # An increment that single precision rounds: both programs take it as the operations do.
    ("pipeline-priority-flood", ["pipeline-cohesive", "--density", "1700", "--friction-angle", "35", "--soil-depth",
                                 "1", "--cohesion", "2000", "--fill", "priority-flood", "--increment", "0.007"],
     lambda d: terrastab.pipeline(d, density=1700, friction_angle=35, soil_depth=1, cohesion=2000,
                                  fill="priority-flood", increment=0.007).qovert),
]


@pytest.mark.parametrize("name,args,compute", DEM_CASES, ids=[c[0] for c in DEM_CASES])
def test_function_equals_subcommand(dem_file, tmp_path, name, args, compute):
    out = tmp_path / f"ops-{name}.asc"
    run_ops(args[0], dem_file, *args[1:], "-q", "-o", out)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", terrastab.SinksRemainWarning)  # exit status 10 of terrastab-ops
        raster = compute(terrastab.read(dem_file))
    same_grid(out, raster, tmp_path, name)


def test_intermediate_grids_of_the_pipelines(dem_file, tmp_path):
    outs = {k: tmp_path / f"ops-{k}.asc" for k in ("sink", "slope", "area", "qt")}
    run_ops("pipeline-cohesive", dem_file, "--density", "1700", "--friction-angle", "35", "--soil-depth", "1",
            "--cohesion", "2000", "--sink-output", outs["sink"], "--slope-output", outs["slope"],
            "--area-output", outs["area"], "-o", outs["qt"], "-q")
    r = terrastab.pipeline(terrastab.read(dem_file), density=1700, friction_angle=35, soil_depth=1, cohesion=2000)
    for key, raster in (("sink", r.filled), ("slope", r.slope), ("area", r.area), ("qt", r.qovert)):
        same_grid(outs[key], raster, tmp_path, key)


def test_flow_distance_grids(dem_file, tmp_path):
    sink, direction, distance = (tmp_path / f"ops-{k}.asc" for k in ("sink", "dir", "dist"))
    run_ops("flow-distance", dem_file, "--sink-output", sink, "--direction-output", direction, "-o", distance,
            "-q")
    r = terrastab.flow_distance(terrastab.read(dem_file))
    for ops_file, raster in ((sink, r.filled), (direction, r.direction), (distance, r.distance)):
        same_grid(ops_file, raster, tmp_path, ops_file.stem)


@pytest.mark.parametrize("cohesive", [False, True])
def test_qovert_from_slope_and_area(dem_file, tmp_path, cohesive):
    slope, area, out = tmp_path / "s.asc", tmp_path / "a.asc", tmp_path / "q.asc"
    run_ops("slope", dem_file, "--encoding", "tangent", "-q", "-o", slope)
    run_ops("area", dem_file, "-q", "-o", area)
    soil = ["--density", "1712.5", "--friction-angle", "31.7"]
    kw = dict(density=1712.5, friction_angle=31.7, encoding="tangent")
    if cohesive:
        soil += ["--soil-depth", "0.8", "--cohesion", "1500"]
        kw.update(soil_depth=0.8, cohesion=1500)
    run_ops("qovert-cohesive" if cohesive else "qovert", slope, area, "--encoding", "tangent", *soil, "-q",
            "-o", out)
    same_grid(out, terrastab.qovert(terrastab.read(slope), terrastab.read(area), **kw), tmp_path, "q")


def test_check_sinks_counts_as_the_subcommand(dem_file):
    done = run_ops("check-sinks", dem_file, "-v", "-1", check=False)
    assert done.returncode in (0, 1)
    dem = terrastab.read(dem_file)
    assert terrastab.check_sinks(dem) == int(done.stdout)
    assert terrastab.check_sinks(terrastab.fill(dem)) == 0


def test_random_classes_with_the_clock_second_as_seed(dem_file, tmp_path):
    # do_Rangrid seeds its generator with the clock's second: a run that starts and
    # ends within one second used that second.
    out = tmp_path / "classes.asc"
    for _ in range(20):
        before = int(time.time())
        run_ops("random-classes", dem_file, "--count", "40", "--classes", "6", "-q", "-o", out)
        if int(time.time()) == before:
            break
    else:
        pytest.skip("no run of terrastab-ops fitted in one second")
    mine = terrastab.random_classes(terrastab.read(dem_file), count=40, classes=6, seed=before)
    same_grid(out, mine, tmp_path, "classes")
    classes = mine.data[mine.valid()]
    assert classes.size == 40 and set(np.unique(classes)) <= set(range(1, 7))


def test_pipeline_is_the_chain_of_the_single_functions(dem_file):
    # Beyond the 8 digits of the files: the pipeline's doubles are those of its steps.
    dem = terrastab.read(dem_file)
    r = terrastab.pipeline(dem, density=1700.1, friction_angle=35.2, soil_depth=1.3, cohesion=1999.9,
                           increment=0.011)
    filled = terrastab.fill(dem, increment=0.011)
    slope = terrastab.slope(filled)
    area = terrastab.area(filled)
    q = terrastab.qovert(slope, area, density=1700.1, friction_angle=35.2, soil_depth=1.3, cohesion=1999.9)
    for a, b in ((r.filled, filled), (r.slope, slope), (r.area, area), (r.qovert, q)):
        assert a.data.tobytes() == b.data.tobytes()


def test_bundled_example_main_job(example_dem, tmp_path):
    out = tmp_path / "qovert.asc"
    run_ops("pipeline-cohesive", example_dem, "--density", "1700", "--friction-angle", "35", "--soil-depth", "1",
            "--cohesion", "2000", "-q", "-o", out)
    r = terrastab.pipeline(terrastab.read(example_dem), density=1700, friction_angle=35, soil_depth=1,
                           cohesion=2000)
    same_grid(out, r.qovert, tmp_path, "qovert")


# Every double (Float64 rasters, not the 8 digits of a text grid) of the fills
# terrastab-ops --fill chooses, with increments single precision rounds: the
# pipelines round theirs to a float in their one shared sequence, flow-distance
# takes its double.
FILL_CASES = [
    ("pipeline-raise", ["pipeline", "--density", "1700", "--friction-angle", "35", "--fill", "raise",
                        "--increment", "0.013"],
     lambda d: terrastab.pipeline(d, density=1700, friction_angle=35, fill="raise", increment=0.013),
     ("filled", "qovert")),
    ("pipeline-priority-flood", ["pipeline-cohesive", "--density", "1700", "--friction-angle", "35",
                                 "--soil-depth", "1", "--cohesion", "2000", "--fill", "priority-flood",
                                 "--increment", "0.007"],
     lambda d: terrastab.pipeline(d, density=1700, friction_angle=35, soil_depth=1, cohesion=2000,
                                  fill="priority-flood", increment=0.007), ("filled", "qovert")),
    ("flow-distance-priority-flood", ["flow-distance", "--fill", "priority-flood", "--increment", "0.007"],
     lambda d: terrastab.flow_distance(d, fill="priority-flood", increment=0.007), ("filled", "distance")),
]


@pytest.mark.parametrize("name,args,compute,fields", FILL_CASES, ids=[c[0] for c in FILL_CASES])
def test_fill_choice_gives_the_doubles_of_the_subcommand(dem_file, tmp_path, name, args, compute, fields):
    sink, out = tmp_path / "ops-filled.tif", tmp_path / "ops-out.tif"
    run_ops(args[0], dem_file, *args[1:], "--sink-output", sink, "-q", "-o", out)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", terrastab.SinksRemainWarning)
        r = compute(terrastab.read(dem_file))
    for ops_file, field in zip((sink, out), fields):
        assert terrastab.read(ops_file).data.tobytes() == getattr(r, field).data.tobytes(), field


def test_flow_distance_refuses_an_unknown_fill(dem_file):
    with pytest.raises(ValueError, match="unknown fill method 'raise2'"):
        terrastab.flow_distance(terrastab.read(dem_file), fill="raise2")


GEOTIFF_CASES = [
    ("slope", ["slope", "--encoding", "degrees"], lambda d: terrastab.slope(d, encoding="degrees")),
    ("remove-sinks", ["remove-sinks"], lambda d: terrastab.fill(d)),
    ("area", ["area"], lambda d: terrastab.area(d)),
    ("pipeline-cohesive", ["pipeline-cohesive", "--density", "1700", "--friction-angle", "35", "--soil-depth", "1",
                           "--cohesion", "2000"],
     lambda d: terrastab.pipeline(d, density=1700, friction_angle=35, soil_depth=1, cohesion=2000).qovert),
]


@pytest.mark.parametrize("name,args,compute", GEOTIFF_CASES, ids=[c[0] for c in GEOTIFF_CASES])
def test_geotiff_in_and_out_equals_subcommand_with_its_crs(dem_file, tmp_path, name, args, compute):
    from conftest import UTM32N_WKT
    dem = terrastab.read(dem_file)
    tif = tmp_path / "dem.tif"
    terrastab.write(tif, terrastab.Raster(dem.data, dem.cellsize, xllcorner=dem.xllcorner,
                                          yllcorner=dem.yllcorner, crs=UTM32N_WKT))
    out = tmp_path / f"ops-{name}.tif"
    run_ops(args[0], tif, *args[1:], "-q", "-o", out)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", terrastab.SinksRemainWarning)
        mine = compute(terrastab.read(tif))
    theirs = terrastab.read(out)
    # Float64 cells: every double, not only the 8 digits of a text grid.
    assert theirs.data.tobytes() == mine.data.tobytes()
    assert theirs.crs == mine.crs == terrastab.read(tif).crs
    assert theirs.geotransform == mine.geotransform
    terrastab.write(tmp_path / f"py-{name}.tif", mine)
    assert terrastab.read(tmp_path / f"py-{name}.tif").crs == theirs.crs


def test_wetness_index_of_slope_and_area_and_the_pipelines_layers(dem_file, tmp_path):
    outs = {k: tmp_path / f"ops-{k}.asc" for k in ("shade", "aspect", "twi", "slope", "area", "filled")}
    run_ops("pipeline", dem_file, "--density", "1700", "--friction-angle", "35", "--fill", "priority-flood",
            "--sink-output", outs["filled"], "--slope-output", outs["slope"], "--area-output", outs["area"],
            "--hillshade-output", outs["shade"], "--multidirectional", "--aspect-output", outs["aspect"],
            "--wetness-index-output", outs["twi"], "-o", tmp_path / "q.asc", "-q")
    r = terrastab.pipeline(terrastab.read(dem_file), density=1700, friction_angle=35, fill="priority-flood")
    same_grid(outs["shade"], terrastab.hillshade(r.filled, multidirectional=True), tmp_path, "shade")
    same_grid(outs["aspect"], terrastab.aspect(r.filled), tmp_path, "aspect")
    same_grid(outs["twi"], terrastab.wetness_index(slope=r.slope, area=r.area), tmp_path, "twi")
    same_grid(outs["twi"], terrastab.wetness_index(terrastab.read(dem_file), fill="priority-flood"), tmp_path,
              "twi-dem")
