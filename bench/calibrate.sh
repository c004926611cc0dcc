#!/bin/bash
# 1000 parameter sets scored against an inventory, in one run: terrastab-ops
# calibrate (the terrain read once, each set only the cell model and the scoring)
# beside the scripted way, one qovert-cohesive run and one validate run per set on
# the same precomputed slope and area grids. The scripted way runs SCRIPTED sets
# (10 unless told) and is extrapolated to 1000; both are timed on the same files.
#
#   bench/calibrate.sh BUILD_DIR [SCRIPTED]
#
# The grid: the synthetic bench terrain of 1000 x 1000 cells (terrastab-terrain),
# filled by priority flood; every cell valid; the inventory 10^4 cells, drawn with a
# fixed seed among the 3 10^4 least stable at 34 degrees and 2000 N/m2. The sets:
# 40 friction angles (25 to 44.5 by 0.5) x 25 cohesions (0 to 4800 by 200). No
# timing is asserted anywhere: the figures go into docs/performance.md.
set -u
build=${1:?usage: bench/calibrate.sh BUILD_DIR [SCRIPTED]}
scripted=${2:-10}
ops="$build/terrastab-ops"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"

"$build/terrastab-terrain" 1000 1 > "$out/dem.asc" || exit 1
"$ops" pipeline-cohesive "$out/dem.asc" --fill priority-flood --density 1700 --friction-angle 34 --soil-depth 1 \
  --cohesion 2000 -q -o "$out/truth.tif" --slope-output "$out/slope.tif" --area-output "$out/area.tif" || exit 1
/usr/bin/python3 - "$out" <<'EOF' || exit 1
import random, subprocess, sys
out = sys.argv[1]
text = subprocess.run(["gdal_translate", "-q", "-of", "AAIGrid", f"{out}/truth.tif", "/vsistdout/"],
                      capture_output=True, text=True, check=True).stdout.split("\n")
header = [l for l in text[:6]]
nodata = [float(l.split()[1]) for l in header if l.lower().startswith("nodata_value")]
values = [float(v) for l in text[6:] for v in l.split()]
valid = [k for k in range(len(values)) if not nodata or values[k] != nodata[0]]
order = sorted(valid, key=lambda k: values[k])[:30000]
random.seed(3)
chosen = set(random.sample(order, 10000))
ncols = int(header[0].split()[1])
rows = [" ".join("1" if r * ncols + c in chosen else "0" for c in range(ncols)) for r in range(len(values) // ncols)]
with open(f"{out}/inventory.asc", "w") as f:
    f.write("\n".join(header[:5]) + "\nNODATA_value -9999\n" + "\n".join(rows) + "\n")
EOF
"$ops" convert "$out/inventory.asc" -q -o "$out/inventory.tif" || exit 1

elapsed() { /usr/bin/time -f '%e %U %S' -o "$out/time" "$@" > /dev/null 2>"$out/err" || { cat "$out/err" >&2; echo "failed: $*" >&2; exit 1; }; awk '{print $1, $2 + $3}' "$out/time"; }

read -r wall cpu < <(elapsed "$ops" calibrate --slope "$out/slope.tif" --area "$out/area.tif" \
  --inventory "$out/inventory.tif" --density 1700 --friction-angle 25:44.5:0.5 --soil-depth 1 \
  --cohesion 0:4800:200 --table "$out/sets.csv" -q)
sets=$(($(wc -l < "$out/sets.csv") - 1))
cells=$(awk -F, 'NR == 2 {print $12 " valid cells, " $13 " landslide cells"}' "$out/sets.csv")
echo "calibrate: $sets sets on $cells: ${wall} s wall, ${cpu} s CPU"

start=$(date +%s.%N)
k=0
for phi in 25 30 35 40 44.5; do
  for c in 0 1200 2400 3600 4800; do
    ((k < scripted)) || break 2
    "$ops" qovert-cohesive "$out/slope.tif" "$out/area.tif" --density 1700 --friction-angle "$phi" --soil-depth 1 \
      --cohesion "$c" -q -o "$out/q.tif" || exit 1
    "$ops" validate "$out/q.tif" --inventory "$out/inventory.tif" -q > /dev/null || exit 1
    k=$((k + 1))
  done
done
end=$(date +%s.%N)
awk -v n="$k" -v s="$start" -v e="$end" -v w="$wall" -v sets="$sets" 'BEGIN {
  per = (e - s) / n
  printf "scripted qovert-cohesive + validate: %d sets in %.1f s, %.2f s a set, %.0f s for %d sets (extrapolated)\n", n, e - s, per, per * sets, sets
  printf "calibrate / scripted: %.0fx faster\n", per * sets / w
}'
