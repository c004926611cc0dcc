"""terrastab.calibrate against terrastab-ops calibrate (the same table text, best
map bytes, best set and folds: grid search, a seeded Latin hypercube with a soil
grid, zones, cross-validation, from slope and area and from an elevation grid),
the ValueErrors of wrong inputs, and its AUC against scikit-learn's."""

import numpy as np
import pytest

from conftest import run_ops, terrastab, write_arcinfo


def same(a, b):
    return a.shape == b.shape and a.tobytes() == b.tobytes()


def terrain(rng, rows=36, cols=44):
    """A valley with two slopes and noise: slopes from gentle to steep, and a few nodata cells."""
    y, x = np.mgrid[0:rows, 0:cols]
    z = 200.0 + 0.08 * (x - cols / 2.0) ** 2 * (1.0 + 0.02 * y) + 1.5 * y + rng.uniform(0.0, 2.0, (rows, cols))
    z[3, 4] = z[20, 30] = -9999.0
    return np.round(z, 3)


@pytest.fixture(scope="module")
def grids(tmp_path_factory):
    """The terrain, its slope and area, and an inventory made by the model at a
    friction angle of 34 degrees and a cohesion of 2000 N/m2 with 4% of the cells
    flipped, written for terrastab-ops into the test's own folder."""
    seed = int(np.random.SeedSequence().entropy % 2**31)
    print(f"inventory seed {seed}")
    rng = np.random.default_rng(seed)
    folder = tmp_path_factory.mktemp("calibrate")
    dem = terrastab.Raster(terrain(rng), 5.0)
    p = terrastab.pipeline(dem, density=1700, friction_angle=34, soil_depth=1, cohesion=2000, fill="priority-flood")
    q = p.qovert.data
    valid = q != p.qovert.nodata
    unstable = (q < -3.1) != (rng.random(q.shape) < 0.04)
    inventory = np.where(valid, unstable.astype(float), -9999.0)
    zones = np.where(np.arange(q.shape[1])[None, :] < 20, 4.0, 9.0) * np.ones(q.shape)
    zones[:5] = -9999.0
    density = 1500.0 + 5.0 * (np.arange(q.size).reshape(q.shape) % 60)
    files = {}
    for name, values in (("dem", dem.data), ("slope", p.slope.data), ("area", p.area.data), ("inv", inventory),
                         ("zones", zones), ("density", density)):
        files[name] = write_arcinfo(folder / f"{name}.asc", values, 5.0)
    return dict(folder=folder, files=files, slope=p.slope, area=p.area, dem=dem,
                inventory=terrastab.Raster(inventory, 5.0), zones=terrastab.Raster(zones, 5.0),
                density=terrastab.Raster(density, 5.0))


GRID = dict(density=1700, friction_angle=(30, 38, 2), soil_depth=1, cohesion=(1000, 3000, 1000))
GRID_ARGS = ["--density", "1700", "--friction-angle", "30:38:2", "--soil-depth", "1", "--cohesion", "1000:3000:1000"]

# (name, terrastab-ops arguments, keyword arguments); "{x}" names the fixture's file x.
CASES = [
    ("grid-search", GRID_ARGS + ["--objective", "tss"], dict(GRID, objective="tss")),
    ("latin-hypercube", ["--density", "{density}", "--friction-angle", "30:38", "--soil-depth", "1", "--cohesion",
                         "1000:3000", "--search", "lhs:25", "--seed", "7"],
     dict(density="density", friction_angle=(30, 38), soil_depth=1, cohesion=(1000, 3000), search="lhs:25", seed=7)),
    ("zones", GRID_ARGS + ["--zones", "{zones}"], dict(GRID, zones="zones")),
    ("cross-validate", GRID_ARGS + ["--cross-validate", "3", "--objective", "tss-best"],
     dict(GRID, cross_validate=3, objective="tss-best")),
    ("cohesionless", ["--density", "1600:1800:100", "--friction-angle", "28:40:3"],
     dict(density=(1600, 1800, 100), friction_angle=(28, 40, 3))),
]


def report_rows(text, first_word):
    """The rows of the report's aligned table whose header starts with first_word, split in cells."""
    rows, inside = [], False
    for line in text.splitlines():
        if line.startswith(first_word):
            inside = True
        elif not line.strip():
            inside = False
        elif inside:
            rows.append(line.split())
    return rows


def number_text(v):
    return "nan" if v != v else "%.15g" % v


@pytest.mark.parametrize("name,args,kwargs", CASES, ids=[c[0] for c in CASES])
@pytest.mark.parametrize("source", ["slope-area", "dem"])
def test_calibrate_equals_subcommand(grids, tmp_path, name, args, kwargs, source):
    files = grids["files"]
    named = [a.format(**files) for a in args]
    terrain_args = (["--slope", files["slope"], "--area", files["area"]] if source == "slope-area"
                    else [files["dem"], "--fill", "priority-flood"])
    done = run_ops("calibrate", *terrain_args, "--inventory", files["inv"], *named, "--table", tmp_path / "t.csv",
                   "--best-output", tmp_path / "best.tif", "-q")
    given = {k: grids[v] if v in ("density", "zones") else v for k, v in kwargs.items()}
    terrain_kwargs = (dict(slope=grids["slope"], area=grids["area"]) if source == "slope-area"
                      else dict(dem=grids["dem"], fill="priority-flood"))
    c = terrastab.calibrate(**terrain_kwargs, inventory=grids["inventory"], **given)

    assert c.table_csv() == (tmp_path / "t.csv").read_text()
    assert same(terrastab.read(tmp_path / "best.tif").data, c.best_map.data)
    # The best set(s) as the report's last lines give them.
    soils = c.best_soil if "zones" in kwargs else {None: c.best_soil}
    lines = done.stdout.strip().splitlines()[-len(soils):]
    for line, (zone, soil) in zip(lines, soils.items()):
        words = line.split()
        if zone is not None:
            assert words[:2] == ["zone", f"{zone}:"]
            words = words[2:]
        for option, value in zip(words[::2], words[1::2]):
            key = option[2:].replace("-", "_")
            expected = "{density}".format(**files) if soil[key] is grids["density"] else number_text(soil[key])
            assert value == expected, (option, value)
    # The best table's rows against the report's.
    best_rows = report_rows(done.stdout, "zone" if "zones" in kwargs else "set")
    assert [[number_text(v) if isinstance(v, float) else str(v) for v in row]
            for row in zip(*(c.best[k].tolist() for k in c.best))] == best_rows
    if "cross_validate" in kwargs:
        folds = [[number_text(v) if isinstance(v, float) else str(v) for v in row]
                 for row in zip(*(c.folds[k].tolist() for k in c.folds))]
        assert folds == report_rows(done.stdout, "fold")
        spread = {r[0]: r[1:] for r in report_rows(done.stdout, "tss-best")}
        for key in ("training", "held_out"):
            assert [number_text(v) for v in c.spread[key]] == spread[key]
    else:
        assert c.folds is None and c.spread is None


def test_best_soil_gives_the_best_map(grids):
    c = terrastab.calibrate(slope=grids["slope"], area=grids["area"], inventory=grids["inventory"], **GRID)
    q = terrastab.qovert(grids["slope"], grids["area"], **c.best_soil)
    assert same(q.data, c.best_map.data)
    assert list(c.table) == ["set", "density", "friction_angle", "soil_depth", "cohesion", *terrastab.SCORE_COLUMNS]
    assert len(c.table["set"]) == 5 * 3
    assert terrastab.calibrate(slope=grids["slope"], area=grids["area"], inventory=grids["inventory"], **GRID,
                               best_map=False).best_map is None


# (keyword arguments changed from a good call, the exception, words of its message)
WRONG = [
    (dict(friction_angle=(30, 38)), ValueError, "search='lhs:N'"),
    (dict(friction_angle=(30, 38, 1), search="lhs:10"), ValueError, "without a step"),
    (dict(friction_angle=(38, 30, 1)), ValueError, "above the maximum"),
    (dict(friction_angle=(30, 38, 0)), ValueError, "step is not a number above 0"),
    (dict(friction_angle=(0, 38, 1)), ValueError, "friction_angle=0"),
    (dict(friction_angle="30:38:1"), ValueError, "friction_angle must be a number"),
    (dict(seed=3), ValueError, "seed keys the Latin hypercube"),
    (dict(search="lhs:x"), ValueError, "lhs:N takes a whole number"),
    (dict(search="random"), ValueError, "not one of 'grid', 'lhs:N'"),
    (dict(search="lhs:5", friction_angle=30), ValueError, "none is"),
    (dict(objective="kappa"), ValueError, "unknown objective"),
    (dict(cross_validate=1), ValueError, "cross_validate 1 is outside 2 to 1000"),
    (dict(cross_validate=2, zones="zones"), ValueError, "not offered"),
    (dict(cohesion=None), ValueError, "needs both soil_depth and cohesion"),
    (dict(inventory="none"), ValueError, "no landslide cell on a valid cell"),
    (dict(inventory="all"), ValueError, "every valid cell of the grid is a landslide cell"),
    (dict(zones="fraction"), ValueError, "zones are whole numbers"),
    (dict(inventory="small"), ValueError, "the inventory grid has 3 x 3 cells"),
    (dict(inventory=17), ValueError, "inventory must be"),
    (dict(cross_validate=3, inventory="one-column"), ValueError, "block 2 holds no landslide cell: take fewer blocks"),
]


@pytest.mark.parametrize("change,error,said", WRONG, ids=[w[2] for w in WRONG])
def test_wrong_inputs(grids, change, error, said):
    shape = grids["inventory"].data.shape
    # Landslides in one column alone: the blocks after the first take none of them.
    one_column = np.zeros(shape)
    one_column[10:20, 12] = 1.0
    special = {"none": np.zeros(shape), "all": np.ones(shape), "small": np.ones((3, 3)),
               "fraction": np.full(shape, 2.5), "zones": grids["zones"], "one-column": one_column}
    kwargs = dict(slope=grids["slope"], area=grids["area"], inventory=grids["inventory"], density=1700,
                  friction_angle=(30, 38, 2), soil_depth=1, cohesion=2000)
    kwargs.update({k: special.get(v, v) if isinstance(v, str) else v for k, v in change.items()})
    kwargs = {k: v for k, v in kwargs.items() if v is not None}
    with pytest.raises(error, match=None) as caught:
        terrastab.calibrate(**kwargs)
    assert said in str(caught.value)


def test_auc_equals_scikit_learn(seed):
    """Random slope, area and inventory: each set's AUC is scikit-learn's of its q/T
    map (lower log10 q/T ranks as more likely a landslide; ties count one half)."""
    metrics = pytest.importorskip("sklearn.metrics")
    print(f"seed {seed}")
    rng = np.random.default_rng(seed)
    shape = (30, 25)
    slope = terrastab.Raster(rng.uniform(0.05, 0.9, shape), 10.0)
    area = terrastab.Raster(rng.choice([10.0, 40.0, 200.0, 1500.0], shape), 10.0)
    slope.data[rng.random(shape) < 0.05] = -9999.0
    inventory = (rng.random(shape) < 0.2).astype(float)
    c = terrastab.calibrate(slope=slope, area=area, inventory=inventory, density=(1500, 1900),
                            friction_angle=(25, 40), soil_depth=(0.5, 2), cohesion=(0, 5000), search="lhs:12",
                            seed=seed % 1000)
    for k in range(len(c.table["set"])):
        soil = {p: float(c.table[p][k]) for p in ("density", "friction_angle", "soil_depth", "cohesion")}
        q = terrastab.qovert(slope, area, **soil).data
        valid = q != -9999.0
        expected = metrics.roc_auc_score(inventory[valid] != 0, -q[valid])
        assert c.table["auc"][k] == pytest.approx(expected, abs=1e-12), soil
