#!/usr/bin/env bash
# terrastab-ops probability beside the numpy yardstick (bench/probability_numpy.py)
# on the same synthetic slope and area grids with the same sampling: four random
# inputs (friction angle, soil depth, cohesion, transmissivity), uniform recharge.
# The terrastab-ops time is the whole run: reading both grids, the computation and
# writing the GeoTIFF; one run each, side by side.
#   bench/probability_ops.sh BUILD_DIR [SIZE] [SAMPLES] [THREADS]
set -euo pipefail
build=$(cd "$1" && pwd)
size=${2:-500}
samples=${3:-1000}
threads=${4:-2}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
PYTHONPATH="$build/python:$here" /usr/bin/python3 - "$size" "$work" <<'PY'
import sys
import terrastab
from probability_numpy import synthetic
n, work = int(sys.argv[1]), sys.argv[2]
slope, area = synthetic(n * n)
terrastab.write(f"{work}/slope.tif", terrastab.Raster(slope.reshape(n, n), 10.0))
terrastab.write(f"{work}/area.tif", terrastab.Raster(area.reshape(n, n), 10.0))
PY
start=$(date +%s.%N)
"$build/terrastab-ops" --threads "$threads" probability --slope "$work/slope.tif" --area "$work/area.tif" -q \
  --density 1700 --friction-angle uniform:28:40 --soil-depth uniform:0.5:2 --cohesion triangular:500:2000:5000 \
  --transmissivity uniform:2:20 --recharge uniform:10:150 --samples "$samples" --seed 2026 -o "$work/p.tif"
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$size" -v k="$samples" -v t="$threads" 'BEGIN {
  w = e - s; printf "terrastab-ops probability %d x %d cells, %d samples, %d threads: %.3f s, %.3g cell-samples/s\n",
  n, n, k, t, w, n * n * k / w }'
/usr/bin/python3 "$here/probability_numpy.py" --size "$size" --samples "$samples" --repeat 1
