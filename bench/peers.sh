#!/bin/bash
# Times the peer tools that users run for the same work, on the terrains that
# terrastab-bench wrote: read + write of the ArcInfo grid (gdal_translate) and
# slope with ASCII in and out (gdaldem slope), median wall time of REPEAT runs.
# The peers are not dependencies of the build; a peer that is not installed is
# skipped.
#
#   bench/peers.sh BENCH_DIR [REPEAT]     (BENCH_DIR holds SIZE/dem.asc)
#
# With OPS=path/to/terrastab-ops it also times rasters side by side: the DEM as a
# compressed GeoTIFF in UTM 33N (made by terrastab-ops convert from dem.asc and a
# .prj), terrastab-ops slope against gdaldem slope with the same output type
# (Float32) and the same creation options, and the cohesive pipeline from GeoTIFF
# to GeoTIFF against the same pipeline from ArcInfo to ArcInfo (medians of wall and
# of CPU seconds, user + system, over all threads; PIPELINES=0 leaves out the
# pipelines, which take minutes). With OPS set and GRASS
# installed, also the priority-flood sink removal and cohesionless pipeline against the
# GRASS chain of bench/grass_chain.sh (ArcInfo in and out on both sides).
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

# Wall and CPU (user + system) seconds of one run of the command, on one line.
times_of() {
  /usr/bin/time -f '%e %U %S' -o "$out/time" "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  awk '{print $1, $2 + $3}' "$out/time"
}

timed() {  # label command...
  local label=$1
  shift
  if ! command -v "$1" > /dev/null; then
    printf '%-50s not installed\n' "$label"
    return
  fi
  local times=()
  for ((k = 0; k < repeat; ++k)); do times+=("$(wall "$@")") || return; done
  printf '%-50s %8.3f s\n' "$label" "$(printf '%s\n' "${times[@]}" | median)"
}

for dem in "$dir"/*/dem.asc; do
  [ -f "$dem" ] || continue
  size=$(basename "$(dirname "$dem")")
  echo "$size x $size, median of $repeat runs"
  timed "gdal_translate -of AAIGrid" gdal_translate -q -of AAIGrid "$dem" "$out/copy.asc"
  timed "gdaldem slope (AAIGrid out)" gdaldem slope -q -of AAIGrid "$dem" "$out/slope.asc"
  rm -f "$out"/*
  if [ -n "${OPS:-}" ] && command -v gdalsrsinfo > /dev/null; then
    cp "$dem" "$out/dem.asc"
    gdalsrsinfo -o wkt_esri EPSG:32633 > "$out/dem.prj"
    "$OPS" convert "$out/dem.asc" -q -o "$out/dem.tif" || exit 1
    co=(-co TILED=YES -co BLOCKXSIZE=512 -co BLOCKYSIZE=512 -co COMPRESS=ZSTD -co ZSTD_LEVEL=1 -co PREDICTOR=3
        -co BIGTIFF=IF_SAFER -co NUM_THREADS=ALL_CPUS)
    soil=(--density 1700 --friction-angle 35 --soil-depth 1 --cohesion 2000)
    for ((k = 0; k < repeat; ++k)); do  # interleaved, so both see the same load
      a=$(times_of gdaldem slope -q "${co[@]}" "$out/dem.tif" "$out/gslope.tif")
      b=$(times_of "$OPS" slope "$out/dem.tif" -q --float32 -o "$out/slope.tif")
      c=$(times_of "$OPS" slope "$out/dem.tif" -q -o "$out/slope64.tif")
      d="0 0" e="0 0"
      if [ "${PIPELINES:-1}" != 0 ]; then
        d=$(times_of "$OPS" pipeline-cohesive "$out/dem.asc" -q "${soil[@]}" -o "$out/q.asc")
        e=$(times_of "$OPS" pipeline-cohesive "$out/dem.tif" -q "${soil[@]}" -o "$out/q.tif")
      fi
      echo "$a $b $c $d $e" >> "$out/times"
      rm -f "$out"/gslope.tif "$out"/slope*.tif "$out"/q.*
    done
    col() { awk -v c="$1" '{print $c}' "$out/times" | median; }
    row() { printf '%-50s %8.3f s  CPU %7.3f s\n' "$1" "$(col "$2")" "$(col $(($2 + 1)))"; }
    row "gdaldem slope (GeoTIFF Float32 out)" 1
    row "terrastab-ops slope --float32 (GeoTIFF)" 3
    row "terrastab-ops slope (GeoTIFF Float64)" 5
    if [ "${PIPELINES:-1}" != 0 ]; then
      row "pipeline-cohesive ArcInfo -> ArcInfo" 7
      row "pipeline-cohesive GeoTIFF -> GeoTIFF" 9
    fi
    rm -f "$out"/*
  fi
  if [ -n "${OPS:-}" ] && command -v grass > /dev/null; then
    # The sink removal and the cohesionless pipeline against the GRASS chain, ArcInfo in
    # and out on both sides, interleaved; our peak resident memory per cell alongside.
    chain="$(dirname "$0")/grass_chain.sh"
    cells=$(awk 'NR <= 2 {n = n ? n * $2 : $2} END {print n}' "$dem")
    rss() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1; }
    rm -f "$out/gtimes"
    for ((k = 0; k < repeat; ++k)); do
      a=$(wall grass --tmp-location XY --exec sh "$chain" fill "$dem" "$out/gfill.asc")
      b=$(wall "$OPS" remove-sinks "$dem" -q --fill priority-flood -o "$out/fill.asc")
      c=$(wall grass --tmp-location XY --exec sh "$chain" pipeline "$dem" "$out/gq.asc")
      d=$(wall "$OPS" pipeline "$dem" -q --fill priority-flood --density 2000 --friction-angle 35 -o "$out/q.asc")
      echo "$a $b $c $d" >> "$out/gtimes"
      rm -f "$out"/*.asc "$out"/*.prj
    done
    peak=$(rss "$OPS" pipeline "$dem" -q --fill priority-flood --density 2000 --friction-angle 35 -o "$out/q.asc")
    rm -f "$out"/*.asc
    gcol() { awk -v c="$1" '{print $c}' "$out/gtimes" | median; }
    printf '%-50s %8.3f s\n' "GRASS r.in.gdal + r.fill.dir + r.out.gdal" "$(gcol 1)"
    printf '%-50s %8.3f s\n' "terrastab-ops remove-sinks --fill priority-flood" "$(gcol 2)"
    printf '%-50s %8.3f s\n' "GRASS pipeline chain" "$(gcol 3)"
    printf '%-50s %8.3f s  peak %.1f B/cell\n' "terrastab-ops pipeline --fill priority-flood" "$(gcol 4)" \
      "$(awk -v kb="$peak" -v n="$cells" 'BEGIN {print kb * 1024 / n}')"
    rm -f "$out"/*
  fi
done
