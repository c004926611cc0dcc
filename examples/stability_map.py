#!/usr/bin/env python3
"""A map of shallow-landslide stability from an elevation grid, in a few lines of Python.

Reads the bundled elevation grid (examples/dem.asc), runs the cohesive pipeline with the
soil of the README's main job (density 1700 kg/m3, friction angle 35 degrees, soil depth
1 m, cohesion 2000 N/m2) and draws the seven log10(q/T) stability classes, in the colours
of terrastab-ops map, over a hillshade of the terrain, with a legend and axes in map
coordinates. Saved as a PNG picture.

    PYTHONPATH=build/python /usr/bin/python3 examples/stability_map.py -o stability_map.png
"""

import argparse
import os

import matplotlib

matplotlib.use("Agg")  # files only, no window

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.colors import BoundaryNorm, LightSource, ListedColormap  # noqa: E402
from matplotlib.patches import Patch  # noqa: E402

import terrastab  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dem", default=os.path.join(HERE, "dem.asc"), help="elevation grid (default: %(default)s)")
    parser.add_argument("-o", "--output", default="stability_map.png", help="PNG picture (default: %(default)s)")
    args = parser.parse_args()

    dem = terrastab.read(args.dem)
    r = terrastab.pipeline(dem, density=1700, friction_angle=35, soil_depth=1, cohesion=2000)

    classes = terrastab.STABILITY_CLASSES
    codes = terrastab.stability_classes(r.qovert)
    cmap = ListedColormap([c.colour for c in classes])
    norm = BoundaryNorm(np.arange(0.5, len(classes) + 1.5), len(classes))

    # The hillshade of the filled elevation (nodata cells left out), lit from the north-west.
    z = np.where(r.filled.valid(), r.filled.data, np.nan)
    shade = LightSource(azdeg=315, altdeg=45).hillshade(np.nan_to_num(z, nan=np.nanmin(z)),
                                                         dx=dem.xcellsize, dy=dem.ycellsize)

    fig, ax = plt.subplots(figsize=(8.6, 6.0))
    extent = r.qovert.extent
    ax.imshow(np.ma.masked_where(codes == 0, shade), cmap="gray", vmin=0.0, vmax=1.0, extent=extent,
              interpolation="nearest")
    ax.imshow(np.ma.masked_equal(codes, 0), cmap=cmap, norm=norm, alpha=0.72, extent=extent,
              interpolation="nearest")
    ax.set_xlabel("easting (m)")
    ax.set_ylabel("northing (m)")
    ax.set_title("Shallow-landslide stability, log10(q/T)\n"
                 "density 1700 kg/m³, friction angle 35°, soil depth 1 m, cohesion 2000 N/m²", fontsize=10)
    counts = np.bincount(codes.ravel(), minlength=len(classes) + 1)
    valid = counts[1:].sum()
    handles = [Patch(facecolor=c.colour, edgecolor="0.3",
                     label=f"{c.name} ({100.0 * counts[c.code] / valid:.1f} %)") for c in classes]
    ax.legend(handles=handles, title="log10(q/T) class (share of cells)", loc="upper left",
              bbox_to_anchor=(1.02, 1.0), fontsize=8, title_fontsize=9, frameon=False)
    fig.savefig(args.output, dpi=100, bbox_inches="tight")
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
