"""terrastab.write says what a grid holds and how it was made, as terrastab-ops does:
the band's description and unit from the table of outputs (kind=), the program, its
version and the parameters in the metadata, the statistics of the finite cells, and
NAME.aux.xml beside a text grid (aux=False: none). Read back with GDAL's gdalinfo."""
import json
import math
import os
import subprocess

import numpy as np
import pytest

import terrastab

GDALINFO = "/usr/bin/gdalinfo"


def info(path):
    done = subprocess.run([GDALINFO, "-json", "-stats", str(path)], capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def rainfall_like():
    # Finite values, +inf where a slope holds even when saturated, and nodata.
    values = np.array([[0.0, 12.5, np.inf], [40.0, np.inf, -9999.0]])
    return terrastab.Raster(values, 10.0, nodata=-9999.0)


@pytest.mark.parametrize("name", ["rain.tif", "rain.asc", "rain.grd"])
def test_write_carries_the_record_and_finite_statistics(tmp_path, name):
    path = tmp_path / name
    terrastab.write(path, rainfall_like(), kind="critical-rainfall",
                    parameters={"transmissivity": 10, "density": 1700})
    if not name.endswith(".tif"):
        assert (tmp_path / (name + ".aux.xml")).exists()
    got = info(path)
    band = got["bands"][0]
    assert band["description"] == "critical rainfall"
    assert band["unit"] == "mm/day"
    meta = got["metadata"][""]
    assert meta["TERRASTAB_PROGRAM"] == "terrastab"
    assert meta["TERRASTAB_COMMAND"] == "write"
    assert meta["TERRASTAB_OUTPUT"] == "critical-rainfall"
    assert meta["TERRASTAB_PARAMETER_TRANSMISSIVITY"] == "10"
    assert meta["TERRASTAB_PARAMETER_DENSITY"] == "1700"
    finite = [0.0, 12.5, 40.0]
    stats = band["metadata"][""]
    assert float(stats["STATISTICS_MINIMUM"]) == 0.0
    assert float(stats["STATISTICS_MAXIMUM"]) == 40.0
    assert math.isclose(float(stats["STATISTICS_MEAN"]), sum(finite) / 3, rel_tol=1e-12)
    assert math.isclose(float(stats["STATISTICS_STDDEV"]), float(np.std(finite)), rel_tol=1e-12)
    assert math.isclose(float(stats["STATISTICS_VALID_PERCENT"]), 50.0, rel_tol=1e-12)
    assert stats["TERRASTAB_POSITIVE_INFINITE_CELLS"] == "2"


def test_text_bytes_are_the_same_with_and_without_the_side_file(tmp_path):
    r = rainfall_like()
    terrastab.write(tmp_path / "a.asc", r, kind="critical-rainfall")
    terrastab.write(tmp_path / "b.asc", r, kind="critical-rainfall", aux=False)
    assert (tmp_path / "a.asc").read_bytes() == (tmp_path / "b.asc").read_bytes()
    assert sorted(os.listdir(tmp_path)) == ["a.asc", "a.asc.aux.xml", "b.asc"]


@pytest.mark.parametrize("encoding, unit", [("radians", "radian"), ("degrees", "degree"), ("sine", "1")])
def test_a_slope_is_measured_in_its_encoding(tmp_path, encoding, unit):
    dem = terrastab.read(os.path.join(os.environ["TERRASTAB_SOURCE"], "examples", "dem.asc"))
    path = tmp_path / "s.tif"
    terrastab.write(path, terrastab.slope(dem, encoding=encoding), kind="slope", parameters={"encoding": encoding})
    band = info(path)["bands"][0]
    assert band["unit"] == unit
    assert band["description"] == ("slope (sine)" if encoding == "sine" else "slope")


def test_an_unknown_kind_is_refused_before_anything_is_written(tmp_path):
    with pytest.raises(ValueError, match="slope"):
        terrastab.write(tmp_path / "x.tif", rainfall_like(), kind="rainfall")
    assert os.listdir(tmp_path) == []
