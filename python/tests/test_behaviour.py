"""How the package treats its inputs and reports failures: arrays used as they are
or converted once, Rasters with their georeferencing, and exceptions of the right
kind with the operation's message."""

import os

import numpy as np
import pytest

from conftest import UTM32N_WKT, bowl_terrain, terrastab, write_arcinfo


@pytest.fixture
def dem(seed):
    import random
    return terrastab.Raster(bowl_terrain(random.Random(seed)), 2.5, xllcorner=1000.0, yllcorner=2000.0)


def test_float64_c_contiguous_array_is_kept_as_it_is(dem):
    values = dem.data
    assert terrastab.Raster(values, 2.5).data is values
    assert np.shares_memory(np.asarray(terrastab.Raster(values, 2.5)), values)


CONVERSIONS = [
    ("float32", lambda z: z.astype(np.float32)),
    ("int32", lambda z: np.round(z).astype(np.int32)),
    ("fortran order", lambda z: np.asfortranarray(z)),
    ("every other column", lambda z: np.repeat(z, 2, axis=1)[:, ::2]),
    ("reversed rows view", lambda z: z[::-1][::-1]),
    ("big-endian", lambda z: z.astype(">f8")),
    ("nested lists", lambda z: z.tolist()),
]


@pytest.mark.parametrize("name,convert", CONVERSIONS, ids=[c[0] for c in CONVERSIONS])
def test_other_dtypes_and_layouts_give_the_results_of_their_float64_copy(dem, name, convert):
    given = convert(dem.data)
    reference = np.ascontiguousarray(np.asarray(given, dtype=np.float64))
    got = terrastab.slope(given, cellsize=2.5)
    assert got.data.flags.c_contiguous and got.data.dtype == np.float64
    assert got.data.tobytes() == terrastab.slope(reference, cellsize=2.5).data.tobytes()
    # The input is never written to.
    assert np.array_equal(np.asarray(given, dtype=np.float64), reference)


def test_priority_flood_leaves_no_sink_and_lowers_nothing(dem):
    filled = terrastab.fill(dem, method="priority-flood", increment=0.01)
    assert terrastab.check_sinks(dem) > 0 and terrastab.check_sinks(filled) == 0
    valid = dem.valid()
    assert np.array_equal(filled.valid(), valid)
    assert np.all(filled.data[valid] >= dem.data[valid])
    # The outer rows and columns are outlets and keep their values.
    for edge in (np.s_[0, :], np.s_[-1, :], np.s_[:, 0], np.s_[:, -1]):
        assert np.array_equal(filled.data[edge], dem.data[edge])


def test_inputs_are_left_unchanged(dem):
    before = dem.data.copy()
    terrastab.pipeline(dem, density=1700, friction_angle=35)
    terrastab.fill(dem, method="raise2")
    assert dem.data.tobytes() == before.tobytes()


def test_a_plain_array_takes_cellsize_and_nodata(dem):
    z = dem.data.copy()
    z[z == -9999.0] = -1.0
    r = terrastab.slope(z, cellsize=2.5, nodata=-1.0)
    assert r.nodata == -1.0 and r.cellsize == 2.5 and r.crs is None
    assert r.data.tobytes() == terrastab.slope(terrastab.Raster(z, 2.5, nodata=-1.0)).data.tobytes()


def test_results_keep_the_georeferencing_of_the_input(dem):
    g = terrastab.Raster(dem.data, geotransform=(500000.0, 2.5, 0.0, 4100035.0, 0.0, -2.5), nodata=-9999.0,
                         crs="EPSG:25832")
    wkt = g.crs
    assert "UTM zone 32N" in wkt
    assert g.yllcorner == 4100035.0 - 2.5 * g.shape[0]
    results = [terrastab.slope(g), terrastab.curvature(g), terrastab.fill(g), terrastab.area(g),
               *terrastab.flow_distance(g), terrastab.qovert(terrastab.slope(g), terrastab.area(g), density=1700,
                                                             friction_angle=35),
               *terrastab.pipeline(g, density=1700, friction_angle=35)[:4],
               terrastab.random_classes(g, count=5, classes=2, seed=1)]
    for r in results:
        assert (r.crs, r.geotransform, r.nodata, r.shape) == (wkt, g.geotransform, g.nodata, g.shape)


@pytest.mark.parametrize("ext", [".asc", ".grd", ".tif"])
def test_write_then_read_keeps_values_corner_nodata_and_crs(dem, tmp_path, ext):
    z = dem.data.copy()
    z[3, 4] = np.nan
    g = terrastab.Raster(np.round(z, 2), 2.5, xllcorner=1000.0, yllcorner=2000.0, crs=UTM32N_WKT)
    path = tmp_path / f"g{ext}"
    terrastab.write(path, g)
    back = terrastab.read(path)
    assert "UTM zone 32N" in back.crs and 'PARAMETER["central_meridian",9]' in back.crs
    assert (back.xllcorner, back.yllcorner, back.cellsize) == (1000.0, 2000.0, 2.5)
    valid = g.valid()
    assert np.array_equal(back.valid(), valid)
    assert np.array_equal(back.data[valid], g.data[valid])
    # What was read writes and reads back unchanged.
    again = tmp_path / f"again{ext}"
    terrastab.write(again, back)
    assert terrastab.read(again).crs == back.crs


def test_geotiff_keeps_every_double_and_float32_rounds_once(dem, tmp_path):
    g = terrastab.Raster(dem.data * np.pi, 2.5, xllcorner=1000.0, yllcorner=2000.0, crs=UTM32N_WKT)
    terrastab.write(tmp_path / "g.tif", g)
    assert terrastab.read(tmp_path / "g.tif").data.tobytes() == g.data.tobytes()
    terrastab.write(tmp_path / "h.tif", g, float32=True)
    h = terrastab.read(tmp_path / "h.tif")
    valid = g.valid()
    assert np.array_equal(h.data[valid], g.data[valid].astype(np.float32).astype(np.float64))
    assert h.geotransform == g.geotransform


def test_pipeline_from_geotiff_equals_pipeline_from_text(dem, tmp_path):
    g = terrastab.Raster(dem.data, 2.5, xllcorner=1000.0, yllcorner=2000.0, crs=UTM32N_WKT)
    terrastab.write(tmp_path / "d.tif", g)
    terrastab.write(tmp_path / "d.asc", g)
    a = terrastab.pipeline(terrastab.read(tmp_path / "d.tif"), density=1700, friction_angle=35)
    b = terrastab.pipeline(terrastab.read(tmp_path / "d.asc"), density=1700, friction_angle=35)
    assert a.qovert.data.tobytes() == b.qovert.data.tobytes()
    assert "UTM zone 32N" in a.qovert.crs
    terrastab.write(tmp_path / "q.tif", a.qovert)
    assert terrastab.read(tmp_path / "q.tif").crs == terrastab.read(tmp_path / "d.tif").crs


def test_surfer_grid_reads_north_up(tmp_path):
    # A Surfer file lists its southern row first.
    path = tmp_path / "s.grd"
    path.write_text("DSAA\n3 2\n0 2\n0 1\n1 6\n1 2 3\n4 5 6\n")
    r = terrastab.read(path)
    assert r.data.tolist() == [[4.0, 5.0, 6.0], [1.0, 2.0, 3.0]]
    assert r.nodata == 1.70141e38


VALUE_ERRORS = [
    ("plain array without cellsize", lambda d: terrastab.slope(d.data), "cellsize="),
    ("3-D array", lambda d: terrastab.slope(d.data[None], cellsize=1.0), "2-D"),
    ("text array", lambda d: terrastab.slope(np.array([["a", "b"]]), cellsize=1.0), "numbers"),
    ("cellsize 0", lambda d: terrastab.slope(d.data, cellsize=0.0), "cellsize"),
    ("unknown encoding", lambda d: terrastab.slope(d, encoding="grads"), "encoding"),
    ("encoding 8", lambda d: terrastab.slope(d, encoding=8), "encoding"),
    ("increment 0", lambda d: terrastab.fill(d, increment=0.0), "fill increment must be a finite number"),
    ("increment nan", lambda d: terrastab.fill(d, increment=float("nan")), "fill increment must be"),
    ("increment absorbed", lambda d: terrastab.fill(d, increment=1e-20), "too small"),
    ("pipeline increment", lambda d: terrastab.pipeline(d, density=1, friction_angle=1, increment=-1),
     "fill increment"),
    ("raise2 negative passes", lambda d: terrastab.fill(d, method="raise2", max_passes=-1), "passes"),
    # One rule for every fill, in terrastab-ops' and terrastab-mpi's words.
    *[(f"{name} negative passes", call, "max_passes: -1: the maximum number of passes must be 0 or more")
      for name, call in [
          ("raise", lambda d: terrastab.fill(d, max_passes=-1)),
          ("raise2", lambda d: terrastab.fill(d, method="raise2", max_passes=-1)),
          ("priority-flood", lambda d: terrastab.fill(d, method="priority-flood", max_passes=-1)),
          ("flow_distance", lambda d: terrastab.flow_distance(d, max_passes=-1))]],
    ("raise2 nodata above", lambda d: terrastab.fill(terrastab.Raster(d.data, 2.5, nodata=1e9), method="raise2"),
     "nodata value plus the fill increment"),
    ("passes beyond 16 bits", lambda d: terrastab.fill(d, max_passes=40000), "outside"),
    ("unknown method", lambda d: terrastab.fill(d, method="carve"), "method"),
    ("priority-flood increment 0", lambda d: terrastab.fill(d, method="priority-flood", increment=0),
     "fill increment must be"),
    ("classes 0", lambda d: terrastab.random_classes(d, count=3, classes=0), "classes must be 1 or more"),
    ("count not whole", lambda d: terrastab.random_classes(d, count=2.5, classes=2), "whole"),
    ("soil depth alone", lambda d: terrastab.pipeline(d, density=1700, friction_angle=35, soil_depth=1),
     "both soil_depth and cohesion"),
    ("density text", lambda d: terrastab.pipeline(d, density="heavy", friction_angle=35), "density"),
    ("area of another size", lambda d: terrastab.qovert(d, d.data[1:], density=1, friction_angle=1, cellsize=2.5),
     "differs"),
    ("area of another crs", lambda d: terrastab.qovert(terrastab.Raster(d.data, 2.5, crs="A"),
                                                      terrastab.Raster(d.data, 2.5, crs="B"), density=1,
                                                      friction_angle=1), "coordinate system"),
    ("negative threads", lambda d: terrastab.slope(d, threads=-1), "threads"),
    ("verbose -1", lambda d: terrastab.check_sinks(d, verbose=-1), "verbose"),
    ("array without cells", lambda d: terrastab.fill(d.data[:0], cellsize=1.0), "no cells"),
    ("write without cells", lambda d: terrastab.write("dem.asc", terrastab.Raster(d.data[:, :0], 1.0)), "no cells"),
    ("rotated geotransform", lambda d: terrastab.Raster(d.data, geotransform=(0, 1, 0.5, 0, 0, -1)), "rotated"),
    ("cellsize with a Raster", lambda d: terrastab.slope(d, cellsize=7.0), "plain arrays"),
    ("unknown extension", lambda d: terrastab.write("dem.xyz", d), ".asc"),
    ("band 0", lambda d: terrastab.read("dem.asc", band=0), "band"),
]


@pytest.mark.parametrize("name,call,message", VALUE_ERRORS, ids=[c[0] for c in VALUE_ERRORS])
def test_bad_arguments_raise_value_error(dem, name, call, message):
    with pytest.raises(ValueError, match=message):
        call(dem)


def test_missing_keywords_raise_type_error(dem):
    with pytest.raises(TypeError):
        terrastab.pipeline(dem, density=1700)  # no default soil properties


def test_file_failures_raise_os_error(tmp_path, dem):
    bad = tmp_path / "bad.asc"
    bad.write_text("ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n")
    cases = [
        lambda: terrastab.read(tmp_path / "missing.asc"),
        lambda: terrastab.read(tmp_path),
        lambda: terrastab.read(bad),
        lambda: terrastab.read(write_text(tmp_path / "notes.txt", "hello")),
        lambda: terrastab.write(tmp_path / "no-such-folder" / "x.asc", dem),
    ]
    for call in cases:
        with pytest.raises(OSError):
            call()
    with pytest.raises(OSError, match="bad.asc"):
        terrastab.read(bad)
    assert not (tmp_path / "no-such-folder").exists()


def write_text(path, text):
    path.write_text(text)
    return path


def test_a_grid_too_large_for_memory_raises_memory_error(tmp_path):
    huge = tmp_path / "huge.asc"
    huge.write_text("ncols 2000000000\nnrows 2000000000\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n")
    with pytest.raises(MemoryError):
        terrastab.read(huge)


def test_read_refuses_a_band_a_text_grid_lacks(dem, tmp_path):
    path = tmp_path / "d.asc"
    terrastab.write(path, dem)
    with pytest.raises(ValueError, match="band 2"):
        terrastab.read(path, band=2)


def test_writing_keeps_the_previous_file_as_old(dem, tmp_path):
    path = tmp_path / "d.asc"
    terrastab.write(path, dem)
    first = path.read_bytes()
    terrastab.write(path, terrastab.slope(dem))
    assert (tmp_path / "d.asc.old").read_bytes() == first
    assert os.path.getsize(path) > 0


def test_thread_count_does_not_change_results(dem):
    one = terrastab.pipeline(dem, density=1700, friction_angle=35, threads=1)
    two = terrastab.pipeline(dem, density=1700, friction_angle=35, threads=2)
    for a, b in zip(one[:4], two[:4]):
        assert a.data.tobytes() == b.data.tobytes()


def test_every_function_has_a_docstring():
    for name in terrastab.__all__:
        assert (getattr(terrastab, name).__doc__ or "").strip(), name
    doc = terrastab.pipeline.__doc__
    for option in ("density", "friction_angle", "soil_depth", "cohesion", "increment", "keep_sinks", "kg/m3",
                   "degrees", "N/m2", "Example"):
        assert option in doc, option
