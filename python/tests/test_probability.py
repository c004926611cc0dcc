"""terrastab.probability against terrastab-ops probability (the same doubles, from
a DEM and from slope and area arrays, for any thread count), its results' shapes
and the ValueErrors of malformed distributions and arguments the method lacks."""

import numpy as np
import pytest

from conftest import run_ops, terrastab

SOIL = dict(density=1700, friction_angle="uniform:30:40", soil_depth="uniform:0.5:2",
            cohesion="triangular:500:2000:5000", transmissivity="uniform:2:20", recharge="uniform:10:150")


def soil_args(soil):
    """terrastab-ops' options of the soil keyword arguments."""
    return [a for k, v in soil.items() for a in ("--" + k.replace("_", "-"), str(v))]



def same(a, b):
    return a.shape == b.shape and a.tobytes() == b.tobytes()


# (name, terrastab-ops arguments after the DEM, keyword arguments, outputs: ops file -> result field)
CASES = [
    ("monte-carlo", ["--samples", "50", "--seed", "11", "--quantiles", "5,95", "--quantile-output", "q{}.tif",
                     "--saturation-output", "s.tif", "--wetness-output", "w.tif"],
     dict(samples=50, seed=11, quantiles=(5, 95)),
     {"p.tif": lambda r: r.failure, "s.tif": lambda r: r.saturation, "w.tif": lambda r: r.wetness,
      "q5.tif": lambda r: r.quantiles[0], "q95.tif": lambda r: r.quantiles[1]}),
    ("fosm", ["--method", "fosm", "--reliability-output", "b.tif"], dict(method="fosm"),
     {"p.tif": lambda r: r.failure, "b.tif": lambda r: r.reliability}),
    ("gumbel-numbers", ["--samples", "40", "--seed", "2"],
     dict(samples=40, seed=2, recharge="gumbel:60:15", soil_depth=1, cohesion=0),
     {"p.tif": lambda r: r.failure}),
]


@pytest.mark.parametrize("name,args,kwargs,outputs", CASES, ids=[c[0] for c in CASES])
def test_probability_equals_subcommand(dem_file, tmp_path, name, args, kwargs, outputs):
    named = [str(tmp_path / a) if a.endswith(".tif") else a for a in args]
    soil = dict(SOIL, **{k: v for k, v in kwargs.items() if k in SOIL})
    options = {k: v for k, v in kwargs.items() if k not in soil}
    run_ops("probability", dem_file, *soil_args(soil), *named, "--slope-output", tmp_path / "slope.tif",
            "--area-output", tmp_path / "area.tif", "-o", tmp_path / "p.tif", "-q")
    dem = terrastab.read(dem_file)
    for threads in (1, 2):
        r = terrastab.probability(dem, **soil, **options, threads=threads)
        for file, field in outputs.items():
            assert same(terrastab.read(tmp_path / file).data, field(r).data), (file, threads)
    # From the slope and area grids terrastab-ops wrote.
    s, a = terrastab.read(tmp_path / "slope.tif"), terrastab.read(tmp_path / "area.tif")
    r = terrastab.probability(slope=s, area=a, **soil, **options)
    assert same(terrastab.read(tmp_path / "p.tif").data, r.failure.data)
    if kwargs.get("method") == "fosm":
        assert r.saturation is None and r.wetness is None and r.quantiles == ()
    else:
        assert r.reliability is None


def test_numbers_give_zero_or_one_and_grids_are_taken(tmp_path):
    rng = np.random.default_rng(5)
    slope = rng.uniform(0.1, 0.9, (6, 7))
    area = rng.uniform(5.0, 500.0, (6, 7))
    soil = dict(density=1700, friction_angle=35, soil_depth=1, cohesion=2000, transmissivity=5)
    r = terrastab.probability(slope=slope, area=area, cellsize=10, recharge=40, **soil)
    assert set(np.unique(r.failure.data)) <= {0.0, 1.0}
    # A recharge grid holding the same number everywhere gives the same bytes.
    g = terrastab.probability(slope=slope, area=area, cellsize=10, recharge=np.full((6, 7), 40.0), **soil)
    assert same(g.failure.data, r.failure.data)


BAD = [
    (dict(recharge="uniform:150:10"), "recharge"),
    (dict(recharge="uniform:10"), "uniform"),
    (dict(recharge="weibull:1:2"), "not a distribution"),
    (dict(recharge="ten"), "neither a number nor a distribution"),
    (dict(density="gumbel:1700:10"), "density"),
    (dict(friction_angle="uniform:30:95"), "friction angle"),
    (dict(method="fosm", samples=10), "monte-carlo"),
    (dict(method="fosm", seed=0), "monte-carlo"),
    (dict(method="fosm", quantiles=(50,)), "monte-carlo"),
    (dict(method="bayes"), "unknown method"),
    (dict(quantiles=(150,)), "quantile"),
    (dict(samples=0), "samples"),
    (dict(soil_depth=None), "both soil_depth and cohesion"),
]


@pytest.mark.parametrize("change,says", BAD, ids=[str(b[0]) for b in BAD])
def test_bad_arguments_raise_value_error(change, says):
    dem = np.add.outer(np.arange(8.0), np.arange(9.0))
    kwargs = dict(SOIL, cellsize=10.0)
    kwargs.update(change)
    with pytest.raises(ValueError, match=says):
        terrastab.probability(dem, **kwargs)


def test_needs_one_form_of_input():
    dem = np.add.outer(np.arange(8.0), np.arange(9.0))
    with pytest.raises(ValueError, match="not both"):
        terrastab.probability(dem, slope=dem, area=dem, cellsize=10.0, **SOIL)
    with pytest.raises(ValueError, match="elevation grid or slope= and area="):
        terrastab.probability(cellsize=10.0, **SOIL)
