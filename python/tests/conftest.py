"""Shared fixtures: the terrastab-ops program, small hand-made elevation grids
written as ArcInfo text, and a seeded random terrain."""

import os
import random
import subprocess

import numpy as np
import pytest

import terrastab

OPS = os.environ.get("TERRASTAB_OPS", "")
SOURCE = os.environ.get("TERRASTAB_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))


# A complete coordinate system, as GDAL writes it (WGS 84 / UTM zone 32N).
UTM32N_WKT = (
    'PROJCS["WGS 84 / UTM zone 32N",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223'
    '563,AUTHORITY["EPSG","7030"]],AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"'
    ']],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4326"]],PROJECTION["'
    'Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",9],PARAMETER["s'
    'cale_factor",0.9996],PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["metre",1,'
    'AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],AXIS["Northing",NORTH],AUTHORITY["EPSG","32632"]]'
)


def run_ops(*args, check=True):
    """Runs terrastab-ops quietly; returns the completed process."""
    if not OPS:
        pytest.skip("TERRASTAB_OPS is not set (the tests run through ctest)")
    done = subprocess.run([OPS, *map(str, args)], capture_output=True, text=True)
    if check and done.returncode not in (0, 10):
        raise AssertionError(f"terrastab-ops {' '.join(map(str, args))}: {done.returncode}\n{done.stderr}")
    return done


def write_arcinfo(path, values, cellsize, xll=0.0, yll=0.0, nodata=-9999.0):
    """An ArcInfo grid whose values read back as exactly these doubles."""
    rows, cols = values.shape
    with open(path, "w") as f:
        f.write(f"ncols {cols}\nnrows {rows}\nxllcorner {xll!r}\nyllcorner {yll!r}\ncellsize {cellsize!r}\n"
                f"NODATA_value {nodata!r}\n")
        for row in values:
            f.write(" ".join(repr(float(v)) for v in row) + "\n")
    return str(path)


def bowl_terrain(rng, rows=14, cols=17):
    """A tilted surface with noise, two pits and a few nodata cells: every operation
    has sinks to fill, flats and edges to handle."""
    y, x = np.mgrid[0:rows, 0:cols]
    z = 100.0 + 1.7 * x + 0.9 * y + np.array([[rng.uniform(0.0, 3.0) for _ in range(cols)] for _ in range(rows)])
    z[4, 5] -= 9.0
    z[9, 11] -= 6.5
    z[0, 3] = z[7, 0] = z[12, 16] = -9999.0
    return np.round(z, 3)


@pytest.fixture(scope="session")
def seed():
    value = int(os.environ.get("TERRASTAB_TEST_SEED", random.SystemRandom().randrange(2**31)))
    print(f"TERRASTAB_TEST_SEED={value}")
    return value


@pytest.fixture
def dem_file(tmp_path, seed):
    rng = random.Random(seed)
    return write_arcinfo(tmp_path / "dem.asc", bowl_terrain(rng), 2.5, xll=1000.0, yll=2000.0)


@pytest.fixture
def example_dem():
    return os.path.join(SOURCE, "examples", "dem.asc")


__all__ = ["UTM32N_WKT", "run_ops", "write_arcinfo", "bowl_terrain", "terrastab"]
