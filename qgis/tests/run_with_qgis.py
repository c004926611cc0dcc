#!/usr/bin/python3
"""Runs the QGIS provider's tests with pytest in Debian's Python, headless, or exits
77 (ctest's SKIP) when QGIS's Python bindings are not installed.

QGIS gets a scratch home and runtime folder, so no user profile is read or
written, and Qt draws offscreen."""

import os
import sys
import tempfile

SKIP = 77

try:
    import qgis.core  # noqa: F401
except ImportError as error:
    print(f"QGIS's Python bindings are not installed ({error}): install qgis and python3-qgis to run these tests")
    sys.exit(SKIP)

import pytest  # noqa: E402

with tempfile.TemporaryDirectory(prefix="terrastab-qgis-home-") as home:
    os.chmod(home, 0o700)
    os.environ.update(HOME=home, XDG_RUNTIME_DIR=home, QGIS_CUSTOM_CONFIG_PATH=home, QT_QPA_PLATFORM="offscreen")
    status = pytest.main(["-q", "-p", "no:cacheprovider", *sys.argv[1:]])
sys.exit(int(status))
