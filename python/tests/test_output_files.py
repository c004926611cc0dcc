"""write() never replaces what is not a regular file: a device, FIFO or socket takes
a text grid in place and is refused, before anything is written, by GDAL's drivers.
Every case checks the error, the folder's names afterwards and the node's kind."""

import os
import socket
import stat
import threading

import numpy as np
import pytest

from conftest import UTM32N_WKT, terrastab


def _make(path, kind):
    if kind == "device":
        if os.geteuid() != 0:
            pytest.skip("making a device node needs root")
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))  # the null device's numbers
    elif kind == "fifo":
        os.mkfifo(path)
    elif kind == "socket":
        s = socket.socket(socket.AF_UNIX)
        s.bind(str(path))
        s.close()


def _kind(path):
    return stat.S_IFMT(os.lstat(path).st_mode)


@pytest.mark.parametrize(
    "kind, options, error",
    [
        ("device", {"driver": "GTiff"}, "a character device, not a regular file"),
        ("fifo", {"driver": "GTiff"}, "a FIFO, not a regular file"),
        ("fifo", {"driver": "COG"}, "a FIFO"),
        ("socket", {"driver": "ENVI"}, "a socket, not a regular file"),
        ("device", {}, None),
        ("fifo", {}, None),
    ],
)
def test_write_into_a_special_file(tmp_path, kind, options, error):
    node = tmp_path / ("node" if options else "node.asc")  # text by its name
    _make(node, kind)
    before = _kind(node)
    g = terrastab.Raster(np.arange(12.0).reshape(3, 4), 10.0, crs=UTM32N_WKT)
    received = []
    reader = None
    if kind == "fifo" and error is None:
        # A reader drains the FIFO, so that the writer never waits on it.
        reader = threading.Thread(target=lambda: received.append(open(node, "rb").read()), daemon=True)
        reader.start()
    try:
        if error is None:
            terrastab.write(node, g, **options)
        else:
            with pytest.raises((OSError, ValueError), match=error):
                terrastab.write(node, g, **options)
    finally:
        if reader is not None:
            reader.join(timeout=30)
            assert not reader.is_alive()
    if kind == "fifo" and error is None:
        assert received[0].startswith(b"ncols 4")
    assert _kind(node) == before
    names = sorted(p.name for p in tmp_path.iterdir())
    # A text grid with a coordinate system gets node.prj beside it.
    assert names == (["node.asc", "node.prj"] if error is None else ["node"])
