"""What a host program sees around a computation: the core's messages as logging
records and never on the standard error, progress reports, Ctrl-C, and inputs read
in place."""

import logging
import os
import re
import signal
import subprocess
import sys
import textwrap
import time

import numpy as np
import pytest

import terrastab


def test_core_messages_are_logging_records_not_standard_error(caplog, capfd):
    dem = np.full((6, 7), 5.0)
    dem[3, 4] = np.inf
    with caplog.at_level(logging.DEBUG, logger="terrastab"):
        with pytest.raises(ValueError, match="finite elevations"):
            terrastab.check_sinks(dem, cellsize=1.0)
        terrastab.fill(bowl(30), cellsize=1.0)
    records = [r for r in caplog.records if r.name == "terrastab"]
    assert any("value 5 of row 4 is inf" in r.getMessage() for r in records), records
    # The raise fill's per-pass lines are progress lines: DEBUG, one per line.
    passes = [r for r in records if r.getMessage().startswith("Completed with:")]
    assert passes and all(r.levelno == logging.DEBUG and "\r" not in r.getMessage() for r in passes)
    out, err = capfd.readouterr()
    assert err == "" and out == ""


@pytest.mark.parametrize("call,step", [
    (lambda d, v: terrastab.slope(d, cellsize=1.0, verbose=v), "Computing slope ..."),
    (lambda d, v: terrastab.area(d, cellsize=1.0, verbose=v), "Computing contributing area ..."),
    (lambda d, v: terrastab.flow_distance(d, cellsize=1.0, verbose=v), "Computing distance to outlet ..."),
    (lambda d, v: terrastab.pipeline(d, density=1700, friction_angle=35, cellsize=1.0, verbose=v),
     "Computing q/T ..."),
], ids=["slope", "area", "flow_distance", "pipeline"])
def test_verbose_reports_the_steps_as_info_records_and_never_changes_a_result(caplog, capfd, call, step):
    def run(level):
        caplog.clear()
        with caplog.at_level(logging.DEBUG, logger="terrastab"):
            got = call(bowl(12), level)
        return got, [(r.levelno, r.getMessage()) for r in caplog.records if r.name == "terrastab"]

    quiet, quiet_records = run(0)
    loud, loud_records = run(1)
    assert (logging.INFO, step) in loud_records and all(text != step for _, text in quiet_records)
    rasters = lambda r: [x.data.tobytes() for x in (r if isinstance(r, tuple) else [r])
                         if isinstance(x, terrastab.Raster)]
    assert rasters(quiet) == rasters(loud)
    assert capfd.readouterr().err == ""
    with pytest.raises(ValueError, match="verbose"):
        call(bowl(12), 4)


def test_a_refused_fill_says_why_at_every_report_level():
    for level in (0, 1):
        with pytest.raises(ValueError, match="too small to raise"):
            terrastab.fill(bowl(12), cellsize=1.0, increment=1e-20, verbose=level)
        with pytest.raises(ValueError, match="nodata value plus the fill increment"):
            terrastab.flow_distance(bowl(12), cellsize=1.0, nodata=200.0, verbose=level)


def test_file_failures_are_logged_not_written_to_standard_error(tmp_path, caplog, capfd):
    grid = terrastab.Raster(np.ones((3, 4)), 1.0)
    with caplog.at_level(logging.INFO, logger="terrastab"):
        with pytest.raises(OSError):
            terrastab.read(tmp_path / "missing.asc")
        with pytest.raises(OSError):
            terrastab.write(tmp_path / "no-such-folder" / "g.asc", grid)
    texts = [r.getMessage() for r in caplog.records if r.name == "terrastab"]
    assert any("missing.asc" in t for t in texts) and any("g.asc" in t for t in texts), texts
    assert capfd.readouterr().err == ""


def bowl(n):
    """A square bowl: one deep sink whose raise fill takes many small steps."""
    y, x = np.mgrid[0:n, 0:n]
    return np.maximum(abs(x - n / 2), abs(y - n / 2)) + 100.0


@pytest.mark.parametrize("call", [
    lambda d, p: terrastab.fill(d, cellsize=1.0, progress=p),
    lambda d, p: terrastab.fill(d, method="priority-flood", cellsize=1.0, progress=p),
    lambda d, p: terrastab.area(d, cellsize=1.0, progress=p),
    lambda d, p: terrastab.flow_distance(d, cellsize=1.0, progress=p),
    lambda d, p: terrastab.pipeline(d, density=1700, friction_angle=35, cellsize=1.0, progress=p),
], ids=["raise", "priority-flood", "area", "flow_distance", "pipeline"])
def test_progress_callable_hears_fractions_and_results_are_unchanged(call):
    dem = bowl(60)
    heard = []
    with_progress = call(dem, heard.append)
    assert heard and all(isinstance(f, float) and f <= 1.0 for f in heard), heard
    without = call(dem, None)
    pairs = zip(with_progress, without) if isinstance(without, tuple) else [(with_progress, without)]
    compared = 0
    for a, b in pairs:
        if isinstance(a, terrastab.Raster):
            assert a.data.tobytes() == b.data.tobytes()
            compared += 1
    assert compared


def test_an_exception_of_the_progress_callable_stops_the_computation():
    class Enough(Exception):
        pass

    def stop(fraction):
        raise Enough(fraction)

    with pytest.raises(Enough):
        terrastab.fill(bowl(60), cellsize=1.0, progress=stop)
    with pytest.raises(ValueError, match="progress"):
        terrastab.fill(bowl(10), cellsize=1.0, progress="yes")


def test_progress_true_shows_a_labelled_bar_per_step_that_ends_at_100_or_warns_without_tqdm(capsys):
    try:
        import tqdm  # noqa: F401
    except ImportError:
        with pytest.warns(RuntimeWarning, match="tqdm"):
            terrastab.fill(bowl(30), cellsize=1.0, progress=True)
        return
    dem = bowl(60)
    shown = terrastab.pipeline(dem, density=1700, friction_angle=35, cellsize=1.0, progress=True)
    plain = terrastab.pipeline(dem, density=1700, friction_angle=35, cellsize=1.0)
    assert all(a.data.tobytes() == b.data.tobytes()
               for a, b in zip(shown, plain) if isinstance(a, terrastab.Raster))
    # tqdm redraws a bar in place: every drawing, "desc: pp%|bar| elapsed", is one piece.
    drawn = [piece.strip() for piece in re.split(r"[\r\n]", capsys.readouterr().err) if "%|" in piece]
    assert drawn and all(re.match(r"[a-zA-Z/ ]+: +\d+%\|", d) for d in drawn), drawn
    finished = {d.split(":")[0] for d in drawn if re.match(r"[a-zA-Z/ ]+: +100%\|", d)}
    begun = {d.split(":")[0] for d in drawn}
    assert {"fill", "slope", "area", "q/T"} <= finished and begun == finished, drawn


def test_ctrl_c_stops_a_long_fill_with_keyboard_interrupt(tmp_path):
    out = tmp_path / "filled.npy"
    script = textwrap.dedent(f"""
        import sys, numpy as np, terrastab
        n = 1500
        y, x = np.mgrid[0:n, 0:n]
        dem = np.maximum(abs(x - n / 2), abs(y - n / 2)) + 100.0
        print("filling", flush=True)
        filled = terrastab.fill(dem, cellsize=1.0, increment=1e-4, max_passes=32767)
        np.save({str(out)!r}, filled.data)
    """)
    proc = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, env=os.environ.copy())
    assert proc.stdout.readline().strip() == "filling"
    time.sleep(1.0)
    assert proc.poll() is None, "the fill ended before it could be interrupted"
    proc.send_signal(signal.SIGINT)
    try:
        _, err = proc.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        pytest.fail("the fill went on after Ctrl-C")
    assert proc.returncode != 0
    assert "KeyboardInterrupt" in err, err
    assert not out.exists()


def test_a_float64_c_contiguous_input_is_read_in_place(tmp_path):
    # The peak memory of a fresh process grows by far less than the array while
    # the sinks are counted: the array is not copied, in Python or in the core.
    script = textwrap.dedent("""
        import resource, numpy as np, terrastab
        dem = np.arange(3000 * 3000, dtype=np.float64).reshape(3000, 3000)
        dem += 1.0  # every page touched before the measurement
        def growth(call):
            before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            call()
            return (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024
        # check_sinks allocates nothing of the grid's size; slope only its result.
        print(growth(lambda: terrastab.check_sinks(dem, cellsize=1.0)),
              growth(lambda: terrastab.slope(dem, cellsize=1.0)), dem.nbytes)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=os.environ.copy())
    assert done.returncode == 0, done.stderr
    sinks, slope, nbytes = map(int, done.stdout.split())
    assert sinks < nbytes / 4, (sinks, nbytes)
    assert slope < nbytes * 1.5, (slope, nbytes)


# Each computation's peak growth of a fresh process, in sizes of its float64 input:
# its results and the work arrays of its algorithm, without a copy of the input
# (which would add one more). The figures measured are a little below these.
IN_PLACE_PEAKS = [
    ("fill raise", "terrastab.fill(dem, cellsize=1.0)", 1.5),
    ("fill raise2", "terrastab.fill(dem, method='raise2', cellsize=1.0)", 2.6),
    ("fill priority-flood", "terrastab.fill(dem, method='priority-flood', cellsize=1.0)", 1.5),
    ("area", "terrastab.area(dem, cellsize=1.0, check_sinks=True)", 5.5),
    ("flow_distance", "terrastab.flow_distance(dem, cellsize=1.0)", 3.5),
    ("qovert", "terrastab.qovert(dem, dem, cellsize=1.0, density=1700, friction_angle=35, soil_depth=1, "
               "cohesion=2000)", 1.5),
    ("pipeline", "terrastab.pipeline(dem, cellsize=1.0, density=1700, friction_angle=35)", 7.5),
    ("critical_rainfall", "terrastab.critical_rainfall(terrastab.Raster(dem, 1.0), transmissivity=dem)", 1.5),
    ("write ArcInfo", "import os, tempfile; t = tempfile.TemporaryDirectory(); "
                      "terrastab.write(os.path.join(t.name, 'g.asc'), terrastab.Raster(dem, 1.0))", 1.5),
]


@pytest.mark.parametrize("call,bound", [c[1:] for c in IN_PLACE_PEAKS], ids=[c[0] for c in IN_PLACE_PEAKS])
def test_every_computation_reads_a_float64_c_contiguous_input_in_place(call, bound):
    script = textwrap.dedent(f"""
        import resource, numpy as np, terrastab
        n = 1200
        dem = np.empty((n, n))
        x = np.arange(n)
        for r in range(n):  # a tilted plane without sinks, row by row: no temporary of its size
            dem[r] = 100.0 + 0.5 * x + 0.2 * r + 0.1 * np.sin(x / 7.0) * np.cos(r / 5.0)
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        {call}
        print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024 / dem.nbytes)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=os.environ.copy())
    assert done.returncode == 0, done.stderr
    assert float(done.stdout) < bound


def test_other_dtypes_and_layouts_give_the_same_count():
    dem = bowl(20)
    expected = terrastab.check_sinks(dem, cellsize=1.0)
    assert expected == 1
    for variant in (dem.astype(np.float32), np.asfortranarray(dem), dem[::1, ::-1][:, ::-1],
                    dem.astype(np.int32)):
        assert terrastab.check_sinks(variant, cellsize=1.0) == expected
