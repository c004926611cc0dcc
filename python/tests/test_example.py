"""The example script runs from a clean folder and draws the classes of terrastab-ops map."""

import os
import subprocess
import sys

import numpy as np

from conftest import SOURCE, terrastab


def test_stability_map_example_writes_a_png(tmp_path):
    script = os.path.join(SOURCE, "examples", "stability_map.py")
    out = tmp_path / "map.png"
    done = subprocess.run([sys.executable, script, "-o", str(out)], cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    picture = plt.imread(out)
    assert picture.shape[0] > 300 and picture.shape[1] > 300
    # Every class colour of the legend is drawn in its swatch.
    pixels = np.unique(np.round(picture[..., :3] * 255).astype(int).reshape(-1, 3), axis=0)
    colours = set(map(tuple, pixels.tolist()))
    for c in terrastab.STABILITY_CLASSES:
        rgb = tuple(int(c.colour[k:k + 2], 16) for k in (1, 3, 5))
        assert rgb in colours, c


def test_classes_are_those_of_the_map_table():
    assert [c.colour for c in terrastab.STABILITY_CLASSES] == [
        "#a50026", "#d73027", "#f46d43", "#fdae61", "#fee08b", "#a6d96a", "#1a9850"]
    q = np.array([[-10.0, -3.1000001, -3.1, -2.8, -2.5, -2.2, 9.99, 10.0, -9999.0, np.nan]])
    assert terrastab.stability_classes(q).tolist() == [[1, 2, 3, 4, 5, 6, 6, 7, 0, 0]]
    r = terrastab.Raster(q, 1.0, nodata=-2.5)
    assert terrastab.stability_classes(r).tolist() == [[1, 2, 3, 4, 0, 6, 6, 7, 1, 0]]
