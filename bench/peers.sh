#!/bin/bash
# Times the peer tools that users run for the same work, on the terrains that
# terrastab-bench wrote: read + write of the ArcInfo grid (gdal_translate) and
# slope with ASCII in and out (gdaldem slope), median wall time of REPEAT runs.
# The peers are not dependencies of the build; a peer that is not installed is
# skipped.
#
#   bench/peers.sh BENCH_DIR [REPEAT]     (BENCH_DIR holds SIZE/dem.asc)
set -u
dir=${1:?usage: bench/peers.sh BENCH_DIR [REPEAT]}
repeat=${2:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Wall time of one run of the command, in seconds; the command's output is dropped.
wall() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}

timed() {  # label command...
  local label=$1
  shift
  if ! command -v "$1" > /dev/null; then
    printf '%-44s not installed\n' "$label"
    return
  fi
  local times=()
  for ((k = 0; k < repeat; ++k)); do times+=("$(wall "$@")") || return; done
  printf '%-44s %8.3f s\n' "$label" "$(printf '%s\n' "${times[@]}" | median)"
}

for dem in "$dir"/*/dem.asc; do
  [ -f "$dem" ] || continue
  size=$(basename "$(dirname "$dem")")
  echo "$size x $size, median of $repeat runs"
  timed "gdal_translate -of AAIGrid" gdal_translate -q -of AAIGrid "$dem" "$out/copy.asc"
  timed "gdaldem slope (AAIGrid out)" gdaldem slope -q -of AAIGrid "$dem" "$out/slope.asc"
  rm -f "$out"/*
done
