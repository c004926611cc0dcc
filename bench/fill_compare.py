#!/usr/bin/env python3
"""What switching from the raise fill to the priority-flood fill changes.

    PYTHONPATH=build/python python3 bench/fill_compare.py [--increment 0.01] DEM [DEM ...]

For each elevation grid it fills the sinks with both methods (the same increment),
computes the specific catchment area on each filled surface, and prints one row:
the cells each fill changed, the largest and the mean absolute difference of the two
filled elevations, the cells whose filled elevations differ (the mean also over just the cells either
fill raised), and the largest relative
difference of the specific catchment area (|a_raise - a_pf| / a_raise over the cells
where both are valid), with the number of cells where that difference exceeds 1 % and the wall time of each fill. Every figure comes from the
doubles in memory, not from a rounded text file.
"""

import argparse
import os
import sys
import time

import numpy as np

import terrastab


def valid(raster):
    d = raster.data
    return ~np.isnan(d) & (d != raster.nodata)


def compare(path, increment):
    dem = terrastab.read(path)
    ok = valid(dem)

    t0 = time.perf_counter()
    raised = terrastab.fill(dem, method="raise", increment=increment, max_passes=-1)
    t1 = time.perf_counter()
    flooded = terrastab.fill(dem, method="priority-flood", increment=increment)
    t2 = time.perf_counter()

    both = ok & valid(raised) & valid(flooded)
    changed_raise = int(np.count_nonzero(raised.data[ok] != dem.data[ok]))
    changed_pf = int(np.count_nonzero(flooded.data[ok] != dem.data[ok]))
    diff = np.abs(raised.data[both] - flooded.data[both])
    differ = int(np.count_nonzero(diff))
    touched = both & ((raised.data != dem.data) | (flooded.data != dem.data))
    diff_touched = np.abs(raised.data[touched] - flooded.data[touched])

    a_raise = terrastab.area(raised)
    a_pf = terrastab.area(flooded)
    both_a = valid(a_raise) & valid(a_pf) & (a_raise.data != 0)
    rel = np.abs(a_raise.data[both_a] - a_pf.data[both_a]) / np.abs(a_raise.data[both_a])
    return {
        "grid": os.path.basename(os.path.dirname(path)) + "/" + os.path.basename(path),
        "cells": int(np.count_nonzero(ok)),
        "changed_raise": changed_raise,
        "changed_pf": changed_pf,
        "differ": differ,
        "max_dz": float(diff.max()) if diff.size else 0.0,
        "mean_dz": float(diff.mean()) if diff.size else 0.0,
        "mean_dz_filled": float(diff_touched.mean()) if diff_touched.size else 0.0,
        "max_rel_area": float(rel.max()) if rel.size else 0.0,
        "cells_rel_area_1pct": int(np.count_nonzero(rel > 0.01)),
        "t_raise": t1 - t0,
        "t_pf": t2 - t1,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--increment", type=float, default=0.01)
    parser.add_argument("dems", nargs="+")
    args = parser.parse_args()
    header = ("grid", "valid cells", "raise changes", "pf changes", "cells differ", "max |dz|", "mean |dz|", "mean |dz| filled cells",
              "max rel. area diff", "cells area >1%", "raise s", "pf s")
    print(" | ".join(header))
    for path in args.dems:
        r = compare(path, args.increment)
        print(f"{r['grid']} | {r['cells']} | {r['changed_raise']} | {r['changed_pf']} | {r['differ']} | "
              f"{r['max_dz']:.4g} | {r['mean_dz']:.3g} | {r['mean_dz_filled']:.3g} | {r['max_rel_area']:.3g} | {r['cells_rel_area_1pct']} | "
              f"{r['t_raise']:.2f} | {r['t_pf']:.2f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
