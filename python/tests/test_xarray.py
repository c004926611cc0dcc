"""terrastab.xarray: DataArrays in and out with their georeferencing, the cells of the
numpy functions to the bit, chunked or not, the accessor, and the refusals."""

import warnings

import numpy as np
import pytest

xr = pytest.importorskip("xarray")
pytest.importorskip("rioxarray")
da = pytest.importorskip("dask.array")

from affine import Affine  # noqa: E402

import terrastab  # noqa: E402
import terrastab.xarray as tsx  # noqa: E402
from conftest import UTM32N_WKT, bowl_terrain  # noqa: E402

SOIL = dict(density=1700, friction_angle=35, soil_depth=1, cohesion=2000)
CALIBRATION = dict(density=1700, friction_angle=(30, 38, 4), soil_depth=1, cohesion=(1000, 3000, 1000))
RANDOM_SOIL = dict(density=1700, friction_angle="uniform:30:40", soil_depth="uniform:0.5:2",
                   cohesion="triangular:500:2000:5000", transmissivity="uniform:2:20", recharge="uniform:10:150")


def same_bytes(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()


@pytest.fixture(scope="module")
def example(request):
    """The bundled example DEM as a Raster with a coordinate system and a few nodata
    cells inside, and as a DataArray."""
    import os
    from conftest import SOURCE
    r = terrastab.read(os.path.join(SOURCE, "examples", "dem.asc"))
    data = r.data.copy()
    data[50:53, 60:62] = r.nodata
    data[120, 7] = r.nodata
    raster = terrastab.Raster(data, r.cellsize, xllcorner=500000.0, yllcorner=4100000.0, nodata=r.nodata,
                              crs=UTM32N_WKT)
    return raster, _as_data_array(raster)


def _as_data_array(raster):
    rows, cols = raster.data.shape
    top = raster.yllcorner + rows * raster.cellsize
    a = xr.DataArray(raster.data.copy(), dims=("y", "x"),
                     coords={"y": top - (np.arange(rows) + 0.5) * raster.cellsize,
                             "x": raster.xllcorner + (np.arange(cols) + 0.5) * raster.cellsize})
    return a.rio.write_crs(raster.crs).rio.write_nodata(raster.nodata)


def _soil_grid(raster, seed=0):
    rng = np.random.default_rng(seed)
    return rng.uniform(1500.0, 1900.0, raster.data.shape)


# Each operation: the numpy call on a Raster, the xarray call on a DataArray, both
# giving a list of grids; `first` turns the example into the operation's first input.
def _numpy_and_xarray(example):
    raster, dem = example
    p = terrastab.pipeline(raster, **SOIL)
    xp = tsx.pipeline(dem, **SOIL)
    sa = dict(slope=p.slope, area=p.area)
    xsa = dict(slope=xp.slope, area=xp.area)
    density = _soil_grid(raster)
    x_density = dem.copy(data=density)
    inventory = np.where(p.qovert.data != raster.nodata, (p.qovert.data < -3.1).astype(float), raster.nodata)
    return [
        ("slope", lambda: [terrastab.slope(raster, encoding="degrees")], lambda: [tsx.slope(dem, encoding="degrees")]),
        ("curvature", lambda: [terrastab.curvature(raster)], lambda: [tsx.curvature(dem)]),
        ("hillshade", lambda: [terrastab.hillshade(raster, azimuth=300, z_factor=2)],
         lambda: [tsx.hillshade(dem, azimuth=300, z_factor=2)]),
        ("aspect", lambda: [terrastab.aspect(raster, flat_value=0)], lambda: [tsx.aspect(dem, flat_value=0)]),
        ("fill", lambda: [terrastab.fill(raster, method="raise2")], lambda: [tsx.fill(dem, method="raise2")]),
        ("area", lambda: [terrastab.area(raster, divide=False)], lambda: [tsx.area(dem, divide=False)]),
        ("flow_distance", lambda: list(terrastab.flow_distance(raster, fill="priority-flood")),
         lambda: list(tsx.flow_distance(dem, fill="priority-flood"))),
        ("pipeline", lambda: list(p[:4]), lambda: list(xp[:4])),
        ("qovert", lambda: [terrastab.qovert(p.slope, p.area, density=terrastab.Raster(
            density, raster.cellsize, xllcorner=raster.xllcorner, yllcorner=raster.yllcorner, nodata=raster.nodata,
            crs=raster.crs), friction_angle=33)],
         lambda: [tsx.qovert(xp.slope, xp.area, density=x_density, friction_angle=33)]),
        ("wetness_index", lambda: [terrastab.wetness_index(raster, fill="priority-flood"),
                                   terrastab.wetness_index(**sa)],
         lambda: [tsx.wetness_index(dem, fill="priority-flood"), tsx.wetness_index(**xsa)]),
        ("random_classes", lambda: [terrastab.random_classes(raster, count=500, classes=4, seed=7)],
         lambda: [tsx.random_classes(dem, count=500, classes=4, seed=7)]),
        ("critical_rainfall", lambda: [terrastab.critical_rainfall(p.qovert, 5)],
         lambda: [tsx.critical_rainfall(xp.qovert, 5)]),
        ("stability_classes", lambda: [terrastab.stability_classes(p.qovert)],
         lambda: [tsx.stability_classes(xp.qovert)]),
        ("calibrate", lambda: [terrastab.calibrate(**sa, inventory=terrastab.Raster(
            inventory, raster.cellsize, xllcorner=raster.xllcorner, yllcorner=raster.yllcorner, nodata=raster.nodata,
            crs=raster.crs), **CALIBRATION).best_map],
         lambda: [tsx.calibrate(**xsa, inventory=dem.copy(data=inventory), **CALIBRATION).best_map]),
        ("probability", lambda: [g for g in terrastab.probability(raster, samples=40, seed=3, quantiles=(5, 95),
                                                                  **RANDOM_SOIL)[:8] if g is not None],
         lambda: [g for g in tsx.probability(dem, samples=40, seed=3, quantiles=(5, 95), **RANDOM_SOIL)[:8]
                  if g is not None]),
    ]


def _flat(grids):
    out = []
    for g in grids:
        out.extend(g if isinstance(g, tuple) else [g])
    return out


def test_every_function_gives_the_numpy_cells_with_the_georeferencing(example):
    raster, dem = example
    for name, numpy_call, xarray_call in _numpy_and_xarray(example):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", terrastab.SinksRemainWarning)
            expected, got = _flat(numpy_call()), _flat(xarray_call())
        assert len(expected) == len(got), name
        for e, g in zip(expected, got):
            assert isinstance(g, xr.DataArray), name
            assert same_bytes(np.asarray(e), g.values), f"{name} {g.name}"
            assert g.dims == dem.dims and np.array_equal(g.x, dem.x) and np.array_equal(g.y, dem.y), name
            assert g.rio.transform() == dem.rio.transform(), name
            assert g.rio.crs == dem.rio.crs, name
            expected_nodata = 0 if g.dtype == np.uint8 else raster.nodata
            assert g.rio.nodata == expected_nodata, name
            assert g.name and g.attrs["long_name"] and g.attrs["TERRASTAB_PROGRAM"] == "terrastab", name
    assert tsx.check_sinks(dem) == terrastab.check_sinks(raster) > 0


def test_results_say_what_they_hold_as_the_rasters_of_terrastab_ops_do(example, tmp_path):
    raster, dem = example
    cases = [
        (tsx.slope(dem), "slope", "slope", "radian", {}),
        (tsx.slope(dem, encoding="sine"), "slope", "slope (sine)", "1", {"TERRASTAB_PARAMETER_ENCODING": "sine"}),
        (tsx.curvature(dem), "curvature", "curvature, positive in hollows", "m-1", {}),
        (tsx.area(dem, divide=False), "area", "contributing area", "m2", {"TERRASTAB_PARAMETER_DIVIDE": "false"}),
        (tsx.pipeline(dem, **SOIL).qovert, "qovert", "log10 q/T", "log10(m-1)",
         {"TERRASTAB_PARAMETER_FRICTION_ANGLE": "35", "TERRASTAB_PARAMETER_COHESION": "2000",
          "TERRASTAB_COMMAND": "pipeline", "TERRASTAB_OUTPUT": "log10-q-over-t"}),
        (tsx.probability(dem, samples=10, quantiles=(50,), **RANDOM_SOIL).quantiles[0], "quantile_50",
         "critical rainfall, mm/day, 50% quantile", "mm/day",
         {"TERRASTAB_PARAMETER_RECHARGE": "uniform:10:150", "TERRASTAB_PARAMETER_SAMPLES": "10"}),
        (tsx.stability_classes(tsx.pipeline(dem, **SOIL).qovert), "stability_class", "stability class", None, {}),
    ]
    for result, name, long_name, units, items in cases:
        assert result.name == name
        assert result.attrs["long_name"] == long_name, name
        assert result.attrs.get("units") == units, name
        for key, value in items.items():
            assert result.attrs[key] == value, (name, key, result.attrs)
    assert "TERRASTAB_DEFAULTS" in cases[0][0].attrs  # encoding took its default
    # write() takes the meaning and making from the attributes: the GeoTIFF says them.
    path = tmp_path / "qovert.tif"
    tsx.write(path, cases[4][0])
    back = tsx.read(path)
    assert same_bytes(back.values, cases[4][0].values)
    assert back.rio.crs == dem.rio.crs and back.rio.transform() == dem.rio.transform()
    from osgeo import gdal
    ds = gdal.Open(str(path))
    assert ds.GetRasterBand(1).GetDescription() == "log10 q/T"
    assert ds.GetMetadataItem("TERRASTAB_PARAMETER_FRICTION_ANGLE") == "35"


def _chunkings(shape):
    rows, cols = shape
    return [
        (1, cols),                                   # one row a chunk: thinner than a 3 x 3 window
        (rows, 1),                                   # one column a chunk
        ((1, 2, rows - 3), (cols - 1, 1)),           # uneven, with one-cell strips at the edges
        ((7, 60, 1, rows - 68), (33, 2, cols - 35)),  # uneven inside
        (64, 48),
    ]


def test_dask_chunks_give_the_unchunked_bytes(example):
    raster, dem = example
    p = tsx.pipeline(dem, **SOIL)
    density = dem.copy(data=_soil_grid(raster, 5))
    operations = [
        ("slope", lambda d, s, a, q, rho: [tsx.slope(d, encoding="scaled-sine")]),
        ("curvature", lambda d, s, a, q, rho: [tsx.curvature(d)]),
        ("hillshade", lambda d, s, a, q, rho: [tsx.hillshade(d, multidirectional=True)]),
        ("aspect", lambda d, s, a, q, rho: [tsx.aspect(d)]),
        ("qovert", lambda d, s, a, q, rho: [tsx.qovert(s, a, density=rho, friction_angle=31)]),
        ("wetness_index", lambda d, s, a, q, rho: [tsx.wetness_index(slope=s, area=a)]),
        ("critical_rainfall", lambda d, s, a, q, rho: [tsx.critical_rainfall(q, rho / 100.0)]),
        ("stability_classes", lambda d, s, a, q, rho: [tsx.stability_classes(q)]),
        ("probability", lambda d, s, a, q, rho: [
            g for g in tsx.probability(slope=s, area=a, samples=30, seed=11, quantiles=(10, 90),
                                       **dict(RANDOM_SOIL, density=rho))[:5] if g is not None]),
        ("fosm", lambda d, s, a, q, rho: [
            g for g in tsx.probability(slope=s, area=a, method="fosm", **dict(RANDOM_SOIL, density=rho))[:5]
            if g is not None]),
    ]
    plain = (dem, p.slope, p.area, p.qovert, density)
    for name, op in operations:
        expected = _flat(op(*plain))
        for chunks in _chunkings(dem.shape):
            # The soil grid chunked otherwise than the first grid is rechunked to it.
            chunked = [g.chunk(dict(zip(g.dims, chunks))) for g in plain[:4]] + [density.chunk(50)]
            with warnings.catch_warnings():
                warnings.simplefilter("error")  # no question asked again for each chunk
                got = _flat(op(*chunked))
            assert all(g.chunks is not None for g in got), name
            for e, g in zip(expected, got):
                assert same_bytes(e.values, g.values), f"{name} {g.name} with chunks {chunks}"
                assert g.attrs == e.attrs and g.rio.crs == e.rio.crs, name
    for chunks in _chunkings(dem.shape):
        assert tsx.check_sinks(dem.chunk(dict(zip(dem.dims, chunks)))) == tsx.check_sinks(dem)


def test_operations_on_the_whole_grid_compute_a_dask_array_whole_or_refuse(example, monkeypatch):
    raster, dem = example
    lazy = dem.chunk(50)
    with pytest.warns(tsx.WholeGridWarning, match="pipeline needs the whole grid"):
        r = tsx.pipeline(lazy, **SOIL)
    assert r.qovert.chunks == lazy.chunks
    assert same_bytes(r.qovert.values, tsx.pipeline(dem, **SOIL).qovert.values)
    with pytest.warns(tsx.WholeGridWarning, match="calibrate needs the whole grid"):
        c = tsx.calibrate(slope=r.slope, area=r.area, inventory=(r.qovert < -3.1).astype(float), **CALIBRATION)
    assert c.best_map.chunks == lazy.chunks
    monkeypatch.setattr(tsx, "_available_memory", lambda: 2**19)
    for call in (lambda: tsx.fill(lazy), lambda: tsx.pipeline(lazy, **SOIL), lambda: tsx.area(lazy)):
        with pytest.raises(MemoryError, match=r"the whole grid of 200 x 200 cells in memory: about [0-9.]+ [KM]iB "
                                              r"\([0-9]+ bytes a cell\), and 512.0 KiB are available"):
            call()
    tsx.slope(lazy).compute()  # chunk by chunk: no refusal
    # Arguments the operation refuses are refused before the grid is computed.
    with warnings.catch_warnings():
        warnings.simplefilter("error", tsx.WholeGridWarning)
        refusals = [(lambda: tsx.fill(lazy, increment=-1), "increment"),
                    (lambda: tsx.flow_distance(lazy, fill="raise3"), "unknown fill method"),
                    (lambda: tsx.pipeline(lazy, density=1700, friction_angle=95), "friction_angle"),
                    (lambda: tsx.probability(lazy, samples=0, **RANDOM_SOIL), "samples"),
                    (lambda: tsx.random_classes(lazy, count=10, classes=0), "classes")]
        for call, words in refusals:
            with pytest.raises(ValueError, match=words):
                call()


def test_importing_terrastab_imports_neither_xarray_nor_dask():
    import subprocess
    import sys
    done = subprocess.run([sys.executable, "-c", "import sys, terrastab; "
                           "print(sorted(m for m in ('xarray', 'dask', 'rioxarray') if m in sys.modules))"],
                          capture_output=True, text=True)
    assert done.returncode == 0 and done.stdout.strip() == "[]", done.stderr


@pytest.mark.filterwarnings("ignore::terrastab.xarray.WholeGridWarning")
def test_rows_running_south_to_north_give_the_north_up_cells_flipped(example):
    raster, dem = example
    south_up = dem.isel(y=slice(None, None, -1))
    assert south_up.rio.transform().e > 0
    density = dem.copy(data=_soil_grid(raster, 2))
    for chunk in (None, 37):
        d = south_up if chunk is None else south_up.chunk(chunk)
        rho = density.isel(y=slice(None, None, -1))
        cases = [
            (tsx.aspect(dem), tsx.aspect(d)),
            (tsx.pipeline(dem, **SOIL).qovert, tsx.pipeline(d, **SOIL).qovert),
        ]
        p, ps = tsx.pipeline(dem, **SOIL), tsx.pipeline(d, **SOIL)
        cases.append((tsx.probability(slope=p.slope, area=p.area, samples=20, **dict(RANDOM_SOIL, density=density))
                      .failure,
                      tsx.probability(slope=ps.slope, area=ps.area, samples=20, **dict(RANDOM_SOIL, density=rho))
                      .failure))
        for north, south in cases:
            assert same_bytes(north.values[::-1], south.values), north.name
            assert south.rio.transform() == south_up.rio.transform()


def test_the_accessor_calls_the_functions(example, tmp_path):
    raster, dem = example
    p = tsx.pipeline(dem, **SOIL)
    cases = [
        (dem.terrastab.slope(encoding="degrees"), tsx.slope(dem, encoding="degrees")),
        (dem.terrastab.hillshade(), tsx.hillshade(dem)),
        (dem.terrastab.pipeline(**SOIL).qovert, p.qovert),
        (p.slope.terrastab.qovert(p.area, density=1800, friction_angle=30),
         tsx.qovert(p.slope, p.area, density=1800, friction_angle=30)),
        (p.qovert.terrastab.critical_rainfall(4), tsx.critical_rainfall(p.qovert, 4)),
        (dem.terrastab.probability(samples=5, **RANDOM_SOIL).failure,
         tsx.probability(dem, samples=5, **RANDOM_SOIL).failure),
    ]
    for method, function in cases:
        assert same_bytes(method.values, function.values) and method.attrs == function.attrs, function.name
    assert dem.terrastab.check_sinks() == tsx.check_sinks(dem)
    assert p.qovert.terrastab.class_summary() == tsx.class_summary(p.qovert)
    p.qovert.terrastab.write(tmp_path / "q.asc")
    assert same_bytes(tsx.read(tmp_path / "q.asc").values, terrastab.read(tmp_path / "q.asc").data)


def test_refusals_say_what_is_wrong(example):
    raster, dem = example
    rotated = dem.rio.write_transform(Affine(10.0, 0.5, 500000.0, 0.0, -10.0, 4102000.0))
    wide = dem.assign_coords(x=dem.x * 2.0)
    cases = [
        (lambda: tsx.slope(raster), TypeError, "must be an xarray DataArray"),
        (lambda: tsx.slope(dem.expand_dims(band=[1])), ValueError, "select one band"),
        (lambda: tsx.slope(dem.transpose()), ValueError, "the rows must be the first"),
        (lambda: tsx.slope(xr.DataArray(raster.data, dims=("y", "x"))), ValueError, "nor a transform"),
        (lambda: tsx.slope(rotated), ValueError, "rotated or sheared"),
        (lambda: tsx.slope(wide), ValueError, "not square"),
        (lambda: tsx.slope(dem.isel(x=slice(None, None, -1))), ValueError, "do not run west to east"),
        (lambda: tsx.slope(dem.rio.write_crs("EPSG:4326")), ValueError, "geographic coordinates"),
        (lambda: tsx.slope(dem, nodata=0), ValueError, "declares nodata -9999.0"),
        (lambda: tsx.slope(dem, cellsize=5), ValueError, "cell size 10.0 from its transform"),
        (lambda: tsx.slope(dem, encoding="gradians"), ValueError, "unknown slope encoding"),
        (lambda: tsx.slope(dem.chunk(40), encoding="gradians"), ValueError, "unknown slope encoding"),
        (lambda: tsx.qovert(dem, dem.isel(y=slice(1, None)), **SOIL), ValueError, "199 x 200 cells"),
        (lambda: tsx.qovert(dem, dem.rio.write_crs("EPSG:32633"), **SOIL), ValueError, "another coordinate system"),
        (lambda: tsx.qovert(dem, dem, density=raster.data, friction_angle=30), TypeError, "a DataArray"),
        (lambda: tsx.qovert(dem.chunk(50), dem, density=-1, friction_angle=30), ValueError, "density=-1"),
        (lambda: tsx.probability(dem, slope=dem, area=dem, **RANDOM_SOIL), ValueError, "not both"),
        (lambda: tsx.wetness_index(dem, area=dem), ValueError, "area= goes with slope="),
    ]
    for call, error, words in cases:
        with pytest.raises(error, match=words):
            call()


def test_questions_are_asked_once_at_the_callers_line(example):
    raster, dem = example
    p = tsx.pipeline(dem, **SOIL)
    for grid in (p.slope, p.slope.chunk(25)):
        with pytest.warns(UserWarning) as record:
            tsx.qovert(grid, p.area, density=1.8, friction_angle=35)
        questions = [w for w in record if "density=1.8" in str(w.message)]
        assert len(questions) == 1 and questions[0].filename == __file__


def test_a_random_terrain_in_chunks_gives_the_whole_grids_bytes(seed):
    import random
    rng = random.Random(seed)
    z = bowl_terrain(rng, rows=23, cols=31)
    dem = xr.DataArray(z, dims=("y", "x"), coords={"y": 100.0 - np.arange(23) * 2.5, "x": np.arange(31) * 2.5})
    dem = dem.rio.write_nodata(-9999.0)
    for chunks in [(1, 1), (2, 3), ((5, 1, 17), (30, 1))]:
        lazy = dem.chunk(dict(zip(dem.dims, chunks)))
        for op in (tsx.slope, tsx.curvature, tsx.hillshade, tsx.aspect):
            assert same_bytes(op(lazy).values, op(dem).values), (op.__name__, chunks)
