#!/bin/bash
# Hillshade of a 2000 x 2000 terrain against gdaldem hillshade, in one run: the
# synthetic bench terrain (terrastab-terrain) as a GeoTIFF (Float64, UTM 33N), then
# REPEAT interleaved runs of each command (so both see the same load); medians of
# the wall time and of the CPU time (user + system, all threads).
#
#   bench/relief.sh BUILD_DIR [REPEAT]        (REPEAT: 3 unless told)
#
# gdaldem writes bytes (its hillshade rounded); terrastab-ops is timed writing
# Float32 (--float32) and Float64. Both write GeoTIFF with the same creation
# options. No timing is asserted anywhere: the figures go into docs/performance.md.
set -u
build=${1:?usage: bench/relief.sh BUILD_DIR [REPEAT]}
repeat=${2:-3}
ops="$build/terrastab-ops"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for tool in gdaldem gdalsrsinfo; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
times_of() {
  /usr/bin/time -f '%e %U %S' -o "$out/time" "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  awk '{print $1, $2 + $3}' "$out/time"
}

"$build/terrastab-terrain" 2000 1 > "$out/dem.asc" || exit 1
gdalsrsinfo -o wkt_esri EPSG:32633 > "$out/dem.prj"
"$ops" convert "$out/dem.asc" -q -o "$out/dem.tif" || exit 1
co=(-co TILED=YES -co BLOCKXSIZE=512 -co BLOCKYSIZE=512 -co COMPRESS=ZSTD -co ZSTD_LEVEL=1 -co BIGTIFF=IF_SAFER
    -co NUM_THREADS=ALL_CPUS)
for ((k = 0; k < repeat; ++k)); do
  a=$(times_of gdaldem hillshade -q "${co[@]}" "$out/dem.tif" "$out/g.tif")
  b=$(times_of "$ops" hillshade "$out/dem.tif" -q --float32 -o "$out/h32.tif")
  c=$(times_of "$ops" hillshade "$out/dem.tif" -q -o "$out/h64.tif")
  d=$(times_of gdaldem hillshade -q -multidirectional "${co[@]}" "$out/dem.tif" "$out/gm.tif")
  e=$(times_of "$ops" hillshade "$out/dem.tif" -q --multidirectional --float32 -o "$out/m32.tif")
  echo "$a $b $c $d $e" >> "$out/times"
  rm -f "$out"/g.tif "$out"/gm.tif "$out"/h*.tif "$out"/m*.tif
done
col() { awk -v c="$1" '{print $c}' "$out/times" | median; }
row() { printf '%-52s %8.3f s  CPU %7.3f s\n' "$1" "$(col "$2")" "$(col $(($2 + 1)))"; }
echo "2000 x 2000 cells, GeoTIFF Float64 in, median of $repeat interleaved runs"
row "gdaldem hillshade (Byte out)" 1
row "terrastab-ops hillshade --float32" 3
row "terrastab-ops hillshade (Float64 out)" 5
row "gdaldem hillshade -multidirectional (Byte out)" 7
row "terrastab-ops hillshade --multidirectional --float32" 9
