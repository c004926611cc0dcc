"""Soil grids, critical rainfall, class summary and validation against terrastab-ops
with the same inputs as files: the same doubles, and the AUC against a brute-force
pairwise count."""

import numpy as np
import pytest

from conftest import run_ops, terrastab, write_arcinfo


def _soil_grids(rng, shape):
    density = rng.uniform(900.0, 2200.0, shape)
    phi = rng.uniform(5.0, 45.0, shape)
    depth = rng.uniform(0.2, 3.0, shape)
    cohesion = rng.uniform(0.0, 6000.0, shape)
    density[2, 3] = -9999.0
    cohesion[5, 7] = np.nan
    return {"density": density, "friction_angle": phi, "soil_depth": depth, "cohesion": cohesion}


def test_soil_grids_equal_terrastab_ops_and_a_constant_grid_equals_the_number(dem_file, tmp_path, seed):
    rng = np.random.default_rng(seed)
    dem = terrastab.read(dem_file)
    grids = _soil_grids(rng, dem.shape)
    options = {"density": "--density", "friction_angle": "--friction-angle", "soil_depth": "--soil-depth",
               "cohesion": "--cohesion"}
    files = {}
    for name, values in grids.items():
        # Written and read back, so that both sides take the same doubles (NaN becomes nodata).
        path = tmp_path / f"{name}.asc"
        terrastab.write(path, dem.like(np.where(np.isnan(values), dem.nodata, values)))
        files[name] = terrastab.read(path)
    args = [a for name, option in options.items() for a in (option, tmp_path / f"{name}.asc")]
    run_ops("pipeline-cohesive", dem_file, "-q", "-o", tmp_path / "ops.tif", *args)
    ops = terrastab.read(tmp_path / "ops.tif")
    mine = terrastab.pipeline(dem, **files).qovert
    assert np.array_equal(mine.data, ops.data, equal_nan=True)
    assert mine.data[2, 3] == dem.nodata
    # A plain array takes the first grid's nodata value; NaN is nodata too.
    arrays = {name: raster.data.copy() for name, raster in files.items()}
    arrays["cohesion"][5, 7] = np.nan
    assert np.array_equal(terrastab.pipeline(dem, **arrays).qovert.data, ops.data, equal_nan=True)

    numbers = dict(density=1700.3, friction_angle=33.7, soil_depth=1.25, cohesion=2100.9)
    by_number = terrastab.pipeline(dem, **numbers).qovert
    by_grid = terrastab.pipeline(dem, **{k: np.full(dem.shape, v) for k, v in numbers.items()}).qovert
    assert np.array_equal(by_grid.data, by_number.data, equal_nan=True)


def test_critical_rainfall_equals_terrastab_ops(dem_file, tmp_path, seed):
    rng = np.random.default_rng(seed)
    dem = terrastab.read(dem_file)
    t = rng.uniform(0.5, 80.0, dem.shape)
    t[1, 1] = -9999.0
    t_file = write_arcinfo(tmp_path / "t.asc", t, dem.cellsize, xll=dem.xllcorner, yll=dem.yllcorner)
    for transmissivity, given in ((12.5, "12.5"), (terrastab.read(t_file), t_file)):
        run_ops("pipeline", dem_file, "-q", "--density", "1700", "--friction-angle", "35", "-o",
                tmp_path / "q.tif", "--transmissivity", given, "--rainfall-output", tmp_path / "rain.tif")
        q = terrastab.read(tmp_path / "q.tif")
        ops = terrastab.read(tmp_path / "rain.tif")
        mine = terrastab.critical_rainfall(q, transmissivity)
        assert np.array_equal(mine.data, ops.data, equal_nan=True)
        t_valid = np.full(q.shape, True) if given == "12.5" else t != -9999.0
        assert np.all(mine.data[(q.data == -10.0) & t_valid] == 0.0)
        assert np.all(np.isposinf(mine.data[(q.data == 10.0) & t_valid]))
        assert np.all(mine.data[~t_valid] == q.nodata)


def test_class_summary_equals_the_summary_of_terrastab_ops(dem_file, tmp_path):
    run_ops("pipeline", dem_file, "-q", "--density", "1700", "--friction-angle", "35", "-o", tmp_path / "q.tif")
    run_ops("classes", tmp_path / "q.tif", "-q", "-o", tmp_path / "c.tif", "--summary", tmp_path / "s.csv")
    rows = [line.split(",") for line in open(tmp_path / "s.csv").read().splitlines()[1:]]
    summary = terrastab.class_summary(terrastab.read(tmp_path / "q.tif"))
    assert [(str(r.code), r.name, r.range, str(r.cells), "%.15g" % r.area, "%.15g" % r.share)
            for r in summary] == [tuple(r) for r in rows]
    codes = terrastab.stability_classes(terrastab.read(tmp_path / "q.tif"))
    assert np.array_equal(terrastab.read(tmp_path / "c.tif").data, codes.astype(np.float64))


def _pairwise_auc(q, mask, nodata):
    valid = (q != nodata) & (q == q)
    slides, others = q[valid & mask], q[valid & ~mask]
    twice = sum(2 * int(np.sum(s < others)) + int(np.sum(s == others)) for s in slides)
    return twice / (2 * len(slides) * len(others))


def test_validate_equals_the_pairwise_count_and_terrastab_ops(tmp_path, seed):
    rng = np.random.default_rng(seed)
    q = rng.choice([-10.0, -3.5, -3.0, -2.9, -2.6, -2.3, -1.0, 10.0, -9999.0], size=(9, 11))
    inventory = (rng.uniform(size=q.shape) < 0.3).astype(np.float64)
    inventory[0, 0], inventory[0, 1], q[0, 0], q[0, 1] = 1.0, 0.0, -2.9, -2.9
    q_file = write_arcinfo(tmp_path / "q.asc", q, 10.0)
    inventory_file = write_arcinfo(tmp_path / "inv.asc", inventory, 10.0)
    done = run_ops("validate", q_file, "--inventory", inventory_file, "-q", "--report", tmp_path / "r.csv",
                   "--curve", tmp_path / "c.csv")
    v = terrastab.validate(terrastab.read(q_file), terrastab.read(inventory_file))
    assert done.stdout.splitlines()[-1] == "AUC %.15g" % v.auc
    assert v.auc == pytest.approx(_pairwise_auc(q, inventory != 0.0, -9999.0), abs=1e-15)
    report = [line.split(",") for line in open(tmp_path / "r.csv").read().splitlines()[1:]]
    assert [[str(r.code), r.name, r.range, str(r.cells), str(r.landslide_cells), "%.15g" % r.density,
             "%.15g" % r.inventory_share] for r in v.report] == report
    curve = [line.split(",") for line in open(tmp_path / "c.csv").read().splitlines()[1:]]
    names = ("threshold", "cells", "landslide_cells", "false_positive_rate", "true_positive_rate", "area_share")
    assert [["%.15g" % v.curve[n][k] if v.curve[n].dtype == np.float64 else str(v.curve[n][k]) for n in names]
            for k in range(len(curve))] == curve
    assert v.inventory_on_nodata == int(np.sum((q == -9999.0) & (inventory != 0.0)))


def test_validate_with_a_vector_inventory_as_terrastab_ops(tmp_path, seed):
    # Polygons, a line and points (one outside the grid) in a GeoJSON file, burnt on
    # the grid's cells as terrastab-ops validate burns them: the same AUC, report and
    # curve, and a path to a raster mask reads it.
    rng = np.random.default_rng(seed)
    q = rng.choice([-10.0, -3.5, -3.0, -2.9, -2.6, -2.3, -1.0, 10.0], size=(12, 10))
    q_file = write_arcinfo(tmp_path / "q.asc", q, 10.0, xll=500.0, yll=800.0)
    x0, y0 = 500.0 + rng.uniform(0, 40), 800.0 + rng.uniform(0, 60)
    features = [
        {"type": "Polygon", "coordinates": [[[x0, y0], [x0 + 35, y0], [x0 + 35, y0 + 27], [x0, y0 + 27], [x0, y0]]]},
        {"type": "LineString", "coordinates": [[510.0, 905.0], [585.0, 850.0]]},
        {"type": "MultiPoint", "coordinates": [[503.0, 803.0], [597.0, 917.0], [2000.0, 2000.0]]},
    ]
    import json
    vector = tmp_path / "inventory.geojson"
    vector.write_text(json.dumps({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {}, "geometry": g} for g in features]}))
    done = run_ops("validate", q_file, "--inventory", vector, "-q", "--report", tmp_path / "r.csv",
                   "--curve", tmp_path / "c.csv")
    for inventory in (vector, str(vector)):
        v = terrastab.validate(terrastab.read(q_file), inventory)
        assert done.stdout.splitlines()[-1] == "AUC %.15g" % v.auc
        report = [line.split(",") for line in open(tmp_path / "r.csv").read().splitlines()[1:]]
        assert [[str(r.code), r.name, r.range, str(r.cells), str(r.landslide_cells), "%.15g" % r.density,
                 "%.15g" % r.inventory_share] for r in v.report] == report
        assert len(v.curve["threshold"]) == len(open(tmp_path / "c.csv").read().splitlines()) - 1
    mask = write_arcinfo(tmp_path / "mask.asc", (rng.uniform(size=q.shape) < 0.3).astype(np.float64), 10.0,
                         xll=500.0, yll=800.0)
    assert terrastab.validate(terrastab.read(q_file), mask).auc == \
        terrastab.validate(terrastab.read(q_file), terrastab.read(mask)).auc


def test_model_functions_refuse_grids_of_other_cells(dem_file):
    dem = terrastab.read(dem_file)
    with pytest.raises(ValueError, match="density grid"):
        terrastab.pipeline(dem, density=np.ones((3, 3)), friction_angle=35)
    with pytest.raises(ValueError, match="transmissivity grid"):
        terrastab.critical_rainfall(dem, np.ones((2, 2)))
    with pytest.raises(ValueError, match="inventory"):
        terrastab.validate(dem, 1.0)
