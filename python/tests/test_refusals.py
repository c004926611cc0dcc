"""Refusals that name their cause: each case raises at once with the reason and
leaves its inputs as they were. Anything that once hung runs in a child
interpreter with a time limit."""

import os
import subprocess
import sys
import textwrap
import warnings

import numpy as np
import pytest

import terrastab
from conftest import run_ops


def plane(n=20):
    y, x = np.mgrid[0:n, 0:n]
    return 100.0 - y - 0.5 * x + 0.01 * ((7 * y + 3 * x) % 5)


SOIL = dict(density=1700, friction_angle=35)

# (what, call on a DEM array, exception, text the message holds)
CASES = [
    ("area, cell size 1e-200", lambda z: terrastab.area(z, cellsize=1e-200), ValueError,
     "cell size 1e-200 is outside the range the contributing area can use"),
    ("area, cell size 1e-160 (a subnormal square)", lambda z: terrastab.area(z, cellsize=1e-160), ValueError,
     "cell size 1e-160 is outside"),
    ("area, cell size 1e154", lambda z: terrastab.area(z, cellsize=1e154), ValueError, "cell size 1e+154 is outside"),
    ("area, total area beyond the doubles", lambda z: terrastab.area(z, cellsize=1e153), ValueError,
     "cell size 1e+153 is outside"),
    ("pipeline, cell size 1e-200", lambda z: terrastab.pipeline(z, cellsize=1e-200, **SOIL), ValueError,
     "cell size 1e-200 is outside"),
    ("pipeline without the fill, cell size 1e-308",
     lambda z: terrastab.pipeline(z, cellsize=1e-308, keep_sinks=True, **SOIL), ValueError,
     "cell size 1e-308 is outside"),
    ("raise fill, increment below single precision", lambda z: terrastab.fill(z, cellsize=1.0, increment=1e-300),
     ValueError, "increment 1e-300 underflows single precision"),
    ("raise fill, increment beyond single precision", lambda z: terrastab.fill(z, cellsize=1.0, increment=1e39),
     ValueError, "increment 1e+39 overflows single precision"),
    ("pipeline, increment below single precision",
     lambda z: terrastab.pipeline(z, cellsize=1.0, increment=1e-300, **SOIL), ValueError,
     "increment 1e-300 underflows single precision"),
    ("pipeline, density below single precision",
     lambda z: terrastab.pipeline(z, cellsize=1.0, density=1e-50, friction_angle=35), ValueError,
     "density 1e-50 underflows single precision"),
    ("a raise fill increment of 0 keeps its own refusal", lambda z: terrastab.fill(z, cellsize=1.0, increment=0.0),
     ValueError, "must be a finite number greater than 0"),
    ("crs that is no coordinate system", lambda z: terrastab.Raster(z, cellsize=1.0, crs="garbage"), ValueError,
     "crs 'garbage' is not a coordinate system"),
    ("crs of an unknown EPSG code", lambda z: terrastab.Raster(z, cellsize=1.0, crs="EPSG:99999999"), ValueError,
     "crs 'EPSG:99999999' is not a coordinate system"),
    ("hillshade, altitude above 90", lambda z: terrastab.hillshade(z, cellsize=1.0, altitude=91), ValueError,
     "the altitude must be 0 to 90 degrees"),
    ("hillshade, z factor 0", lambda z: terrastab.hillshade(z, cellsize=1.0, z_factor=0), ValueError,
     "the z factor must be above 0"),
    ("hillshade, an azimuth that is not finite", lambda z: terrastab.hillshade(z, cellsize=1.0, azimuth=float("nan")),
     ValueError, "azimuth must be a finite number"),
    ("hillshade, an azimuth with the fixed lights",
     lambda z: terrastab.hillshade(z, cellsize=1.0, azimuth=10, multidirectional=True), ValueError,
     "azimuth is not used with multidirectional=True"),
    ("wetness index of a DEM and a slope grid", lambda z: terrastab.wetness_index(z, slope=z, area=z, cellsize=1.0),
     ValueError, "not both"),
    ("wetness index, an encoding with a DEM",
     lambda z: terrastab.wetness_index(z, encoding="degrees", cellsize=1.0), ValueError,
     "encoding= goes with slope="),
    ("aspect, a flat value that is no number", lambda z: terrastab.aspect(z, cellsize=1.0, flat_value="flat"),
     ValueError, "flat_value must be a number"),
]


@pytest.mark.parametrize("what,call,error,text", CASES, ids=[c[0] for c in CASES])
def test_refused_with_its_reason_and_inputs_unchanged(what, call, error, text):
    z = plane()
    before = z.copy()
    with pytest.raises(error) as caught:
        call(z)
    assert text in str(caught.value), str(caught.value)
    assert np.array_equal(z, before)


@pytest.mark.parametrize("call", [
    lambda z: terrastab.area(z, cellsize=1.5e-154),
    lambda z: terrastab.area(z, cellsize=1e152),
    lambda z: terrastab.fill(z, cellsize=1.0, increment=1e-3),
    lambda z: terrastab.pipeline(z, cellsize=1e-100, **SOIL),
], ids=["area at the smallest cell size", "area at a large one", "a small single increment", "pipeline"])
def test_neighbours_that_pass(call):
    assert call(plane()) is not None


def test_crs_as_epsg_or_proj_becomes_wkt_and_wkt_stays():
    r = terrastab.Raster(plane(), cellsize=1.0, crs="EPSG:32632")
    assert r.crs.startswith('PROJCS["WGS 84 / UTM zone 32N"')
    assert terrastab.Raster(plane(), cellsize=1.0, crs=r.crs).crs == r.crs
    assert terrastab.Raster(plane(), cellsize=1.0, crs="").crs is None


def test_the_tiny_cell_size_finishes_in_a_child_with_a_time_limit():
    # This once climbed every flow path of the grid again for every cell.
    code = textwrap.dedent("""
        import numpy as np, terrastab
        y, x = np.mgrid[0:20, 0:20]
        z = 100.0 - y - 0.5 * x
        for call in (lambda: terrastab.area(z, cellsize=1e-200),
                     lambda: terrastab.pipeline(z, cellsize=1e-200, density=1700, friction_angle=35)):
            try:
                call()
            except ValueError as e:
                print("refused:", e)
    """)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.count("refused: grid in memory: cell size 1e-200 is outside") == 2, done.stdout


@pytest.mark.parametrize("fill,reason", [
    (0.0, "the inventory has no landslide cell on a valid cell of the grid"),
    (1.0, "every valid cell of the grid is a landslide cell"),
], ids=["no landslide cell", "no other cell"])
def test_an_auc_that_cannot_be_defined_is_an_error(fill, reason):
    q = np.linspace(-4.0, 0.0, 30).reshape(5, 6)
    inventory = np.full(q.shape, fill)
    before = (q.copy(), inventory.copy())
    with pytest.raises(ValueError, match="the AUC cannot be defined: " + reason):
        terrastab.validate(q, inventory, cellsize=10.0)
    assert np.array_equal(q, before[0]) and np.array_equal(inventory, before[1])


def test_a_stream_is_refused_without_being_opened(tmp_path):
    # Opening a FIFO waits for its writer; reading its first bytes to guess the
    # format would take them from the reader. Run in a child so a wait fails the test.
    fifo = tmp_path / "dem.fifo"
    os.mkfifo(fifo)
    code = textwrap.dedent(f"""
        import terrastab
        try:
            terrastab.read({str(fifo)!r})
        except ValueError as e:
            print("refused:", e)
    """)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "cannot detect the format of a stream" in done.stdout, done.stdout


# (keywords, ValueError text or None, UserWarning text or None): soil numbers a
# person types, refused outside their physical domain and questioned when likely
# a unit mistake; the same rules as terrastab-ops' options.
SOIL_CHECKS = [
    (dict(density=-1800, friction_angle=35), "density=-1800.0: the density must be a number above 0 kg/m3", None),
    (dict(density=1800, friction_angle=0), "friction_angle=0.0: the friction angle must be a number of degrees "
     "above 0 and below 90", None),
    (dict(density=1800, friction_angle=90), "the friction angle must be", None),
    (dict(density=1800, friction_angle=35, soil_depth=0, cohesion=0), "the soil depth must be a number above 0 m",
     None),
    (dict(density=1800, friction_angle=35, soil_depth=1, cohesion=-5), "the cohesion must be a number of at least 0",
     None),
    (dict(density=1.8, friction_angle=35), None, "density=1.8: below 1000 kg/m3, lighter than water: t/m3 given?"),
    (dict(density=1800, friction_angle=0.6), None, "friction_angle=0.6: below 2 degrees: radians given?"),
    (dict(density=1800, friction_angle=35, soil_depth=1, cohesion=0.5), None, "kPa given as N/m2?"),
]


@pytest.mark.parametrize("keywords,refusal,question", SOIL_CHECKS)
def test_soil_numbers_refused_or_questioned(keywords, refusal, question):
    z = plane()
    slope = terrastab.slope(z, cellsize=10)
    area = terrastab.area(terrastab.fill(z, cellsize=10, method="priority-flood"))
    for call in (lambda: terrastab.pipeline(z, cellsize=10, fill="priority-flood", **keywords),
                 lambda: terrastab.qovert(slope, area, **keywords)):
        if refusal:
            with pytest.raises(ValueError, match=refusal.replace("(", r"\(").replace("?", r"\?")):
                call()
            continue
        with pytest.warns(UserWarning, match=question.replace("?", r"\?")):
            call()


def test_soil_grids_and_transmissivity_refuse_cells_outside_the_domain():
    z = plane(6)
    depth = np.ones_like(z)
    depth[2, 3] = -1.0
    depth[4, 0] = 0.0
    with pytest.raises(ValueError, match=r"the soil_depth grid: 2 cells lie outside the domain \(the soil depth must "
                                         r"be a number above 0 m\), the first at row 2, column 3: -1"):
        terrastab.pipeline(z, cellsize=10, density=1800, friction_angle=35, soil_depth=depth, cohesion=0)
    q = terrastab.Raster(np.zeros((3, 3)), 10.0)
    with pytest.raises(ValueError, match="transmissivity=0.0: the transmissivity must be a number above 0"):
        terrastab.critical_rainfall(q, 0.0)


def test_soil_grid_cells_outside_the_domain_taken_as_nodata_when_asked():
    z = plane(6)
    depth = np.ones_like(z)
    depth[2, 3] = -1.0
    declared = depth.copy()
    declared[2, 3] = np.nan
    soil = dict(density=1800, friction_angle=35, cohesion=0)
    with pytest.warns(UserWarning, match=r"the soil_depth grid: 1 cell lies outside the domain .*: taken as nodata"):
        taken = terrastab.pipeline(z, cellsize=10, soil_depth=depth, invalid_as_nodata=True, **soil).qovert
    expected = terrastab.pipeline(z, cellsize=10, soil_depth=declared, **soil).qovert
    assert taken.data[2, 3] == taken.nodata
    np.testing.assert_array_equal(taken.data, expected.data)
    recharge = np.full_like(z, 20.0)
    recharge[0, 1] = -2.0
    with pytest.raises(ValueError, match="the recharge grid: 1 cell lies outside"):
        terrastab.probability(z, cellsize=10, density=1800, friction_angle=35, transmissivity=5, recharge=recharge,
                              samples=10)
    with pytest.warns(UserWarning, match="taken as nodata"):
        p = terrastab.probability(z, cellsize=10, density=1800, friction_angle=35, transmissivity=5,
                                  recharge=recharge, samples=10, invalid_as_nodata=True)
    assert p.failure.data[0, 1] == p.failure.nodata


# Doubts about a grid that terrastab-ops warns of, as UserWarnings at the caller's line.
def test_grids_that_look_wrong_are_questioned():
    z = plane(8)
    with pytest.warns(UserWarning, match="cell size 250 above 100 m"):
        terrastab.pipeline(z, cellsize=250, **SOIL)
    framed = z.copy()
    framed[0, :] = framed[-1, :] = framed[:, 0] = framed[:, -1] = -32768.0
    with pytest.warns(UserWarning, match=r"28 cells on its edge hold -32768, which is not its nodata value \(-9999\)"):
        terrastab.slope(framed, cellsize=10)
    slope = terrastab.slope(z, cellsize=10)
    for call in (lambda: terrastab.class_summary(slope), lambda: terrastab.validate(slope, np.eye(8))):
        with pytest.warns(UserWarning, match="no cell lies below 0.*not a log10"):
            call()
    q = terrastab.pipeline(z, cellsize=10, **SOIL).qovert
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        terrastab.class_summary(q)
        terrastab.slope(z, cellsize=10)


# read(path, nodata=) declares the frame a file left undeclared, as --nodata does:
# the same cells as terrastab-ops' slope, and no question; NaN declares NaN cells.
def test_read_declares_nodata_as_terrastab_ops(tmp_path):
    z = plane(8)
    z[0, :] = z[-1, :] = z[:, 0] = z[:, -1] = -32768.0
    z[3, 3] = np.nan
    path = tmp_path / "framed.tif"
    terrastab.write(path, terrastab.Raster(z, 10.0, nodata=-9999.0))
    with pytest.warns(UserWarning, match="28 cells on its edge hold -32768"):
        terrastab.slope(terrastab.read(path))
    declared = terrastab.read(path, nodata=-32768)
    assert declared.nodata == -9999.0
    assert (~declared.valid()).sum() == 29
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        ours = terrastab.slope(declared)
    run_ops("slope", path, "--nodata", "-32768", "-o", tmp_path / "s.tif", "-q")
    want = terrastab.read(tmp_path / "s.tif")
    assert np.array_equal(ours.data, want.data, equal_nan=True)
    nan = terrastab.read(path, nodata=float("nan"))
    assert nan.data[3, 3] == -9999.0
    with pytest.raises(ValueError, match="nodata must be a number"):
        terrastab.read(path, nodata="none")
