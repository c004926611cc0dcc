#!/usr/bin/env bash
# A DEM larger than the memory the run may use: pipeline-cohesive --fill
# priority-flood on the SIZE x SIZE bench terrain (GeoTIFF) within --memory MIB,
# a stripe of rows at a time, its wall time, CPU time and peak resident memory
# beside those of the whole-grid run on a SMALL x SMALL terrain, per cell. Not a
# test: the default (20000 x 20000 within 4096 MiB) takes a large part of an hour
# and about 40 GB of disk in WORK (the text terrain, the GeoTIFF, the scratch files
# and the outputs).
#   bench/memory.sh BUILD_DIR [WORK] [SIZE] [MIB] [SMALL]
set -euo pipefail
build=$(cd "$1" && pwd)
work=${2:-bench-memory}
size=${3:-20000}
mib=${4:-4096}
small=${5:-4000}
mkdir -p "$work"
cd "$work"
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(free -g | awk '/Mem:/ {print $2}') GiB, load average $(cut -d' ' -f1-3 /proc/loadavg)"
soil=(--density 1700 --friction-angle 35 --soil-depth 1 --cohesion 2000)
terrain() {  # SIZE: dem-SIZE.tif, the text terrain removed once converted
  [ -e "dem-$1.tif" ] && return
  "$build/terrastab-terrain" "$1" 1 > "dem-$1.asc"
  "$build/terrastab-ops" convert "dem-$1.asc" -o "dem-$1.tif" -q
  rm -f "dem-$1.asc"
}
run() {  # LABEL CELLS ARGS...: wall and CPU seconds, peak MiB, per cell
  local label=$1 cells=$2
  shift 2
  /usr/bin/time -f "%e %U %S %M" -o time.txt "$build/terrastab-ops" "$@"
  read -r wall user sys peak < time.txt
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v p="$peak" -v n="$cells" 'BEGIN {
    printf "%s: %.1f s wall, %.1f s CPU, peak %.0f MiB; %.3g us wall and %.3g us CPU a cell\n",
           l, w, u + s, p / 1024, w / n * 1e6, (u + s) / n * 1e6 }'
}
terrain "$small"
run "whole grid, $small x $small" $((small * small)) pipeline-cohesive "dem-$small.tif" --fill priority-flood \
  "${soil[@]}" --sink-output small-filled.tif --slope-output small-slope.tif --area-output small-area.tif \
  -o small-qovert.tif -q
terrain "$size"
run "--memory $mib, $size x $size" $((size * size)) --memory "$mib" pipeline-cohesive "dem-$size.tif" \
  --fill priority-flood "${soil[@]}" --sink-output big-filled.tif --slope-output big-slope.tif \
  --area-output big-area.tif -o big-qovert.tif -v 2
