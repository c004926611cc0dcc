#!/usr/bin/env bash
# The modeller's walk-through on the bundled example: from a GeoTIFF DEM, a
# soil-depth grid and a landslide inventory to a class raster, its summary table,
# the AUC with the success-rate (ROC) curve, and maps: the classes on the hillshade, and
# the critical rainfall and the classes with the inventory over them (the pictures of
# README.md and docs/maps.md, docs/rainfall-example.png and docs/classes-example.png).
#
# The inputs are made here from the bundled grids: the DEM as a GeoTIFF in UTM zone
# 33N, a soil depth that thins from 2 m on the lowest ground to 0.5 m on the
# highest, and an inventory of small square scars (GeoJSON polygons) on steep
# convergent ground and two landslides mapped as points. Usage: examples/modeller.sh [BUILD_DIR
# [OUTPUT_DIR]] (defaults: build, modeller-run; relative folders are taken from the
# repository's top folder).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-modeller-run}
ops="$build/terrastab-ops"
mkdir -p "$out"

# --- the inputs ---------------------------------------------------------------
cp examples/dem.asc "$out/dem.asc"
printf '%s\n' 'PROJCS["WGS_1984_UTM_Zone_33N",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",15.0],PARAMETER["Scale_Factor",0.9996],PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]]' \
  > "$out/dem.prj"
"$ops" convert "$out/dem.asc" -q -o "$out/dem.tif"

# Soil depth, metres: 2 on the lowest cell, 0.5 on the highest, nodata where the DEM is.
awk 'NR == FNR { if (FNR > 6) for (i = 1; i <= NF; i++) if ($i != -9999) { lo = (n++ ? (lo < $i ? lo : $i) : $i); hi = (hi > $i ? hi : $i) } next }
     FNR <= 6 { print; next }
     { line = ""; for (i = 1; i <= NF; i++) line = line (i > 1 ? " " : "") ($i == -9999 ? -9999 : sprintf("%.3f", 2 - 1.5 * ($i - lo) / (hi - lo))); print line }' \
  "$out/dem.asc" "$out/dem.asc" > "$out/soil_depth.asc"
cp "$out/dem.prj" "$out/soil_depth.prj"

# The inventory: a 3 x 3-cell scar around steep (slope > 0.5 rad) convergent (area
# > 300) cells at least 12 cells apart, and a point three cells north of the first two.
awk -v cell=10 -v rows=200 -v n=0 '
  NR == FNR { if (FNR > 6) { r = FNR - 7; for (c = 1; c <= NF; c++) slope[r, c - 1] = $c } next }
  FNR > 6 {
    r = FNR - 7
    for (c = 2; c < NF - 2; c++) {
      if (r < 2 || r > rows - 3 || slope[r, c] <= 0.5 || $(c + 1) <= 300) continue
      far = 1
      for (k = 0; k < n; k++) if ((R[k] - r) ^ 2 + (C[k] - c) ^ 2 < 144) { far = 0; break }
      if (far) { R[n] = r; C[n] = c; n++ }
    }
  }
  END {
    print "{\"type\": \"FeatureCollection\", \"crs\": {\"type\": \"name\", \"properties\": {\"name\": \"urn:ogc:def:crs:EPSG::32633\"}},"
    print " \"features\": ["
    for (k = 0; k < n; k++) {
      x0 = (C[k] - 1) * cell; x1 = (C[k] + 2) * cell; y1 = (rows - R[k] + 1) * cell; y0 = (rows - R[k] - 2) * cell
      printf "  {\"type\": \"Feature\", \"properties\": {\"id\": %d}, \"geometry\": {\"type\": \"Polygon\", \"coordinates\": [[[%g, %g], [%g, %g], [%g, %g], [%g, %g], [%g, %g]]]}},\n", k + 1, x0, y0, x1, y0, x1, y1, x0, y1, x0, y0
    }
    for (k = 0; k < 2 && k < n; k++)
      printf "  {\"type\": \"Feature\", \"properties\": {\"id\": %d}, \"geometry\": {\"type\": \"Point\", \"coordinates\": [%g, %g]}}%s\n", n + k + 1, (C[k] + 0.5) * cell, (rows - R[k] - 0.5 + 3) * cell, k == 1 || k == n - 1 ? "" : ","
    print " ]}"
  }' examples/slope.asc examples/area.asc > "$out/inventory.geojson"

# --- the chain ------------------------------------------------------------------
# log10(q/T) with the soil depth as a grid, and the critical rainfall for a
# transmissivity of 20 m2/day.
"$ops" pipeline-cohesive "$out/dem.tif" -q --density 1700 --friction-angle 35 --soil-depth "$out/soil_depth.asc" \
  --cohesion 2000 --transmissivity 20 --rainfall-output "$out/rainfall.tif" -o "$out/qovert.tif" || [ $? -eq 10 ]
# The seven classes as a GeoTIFF with colours and names, and their areas.
"$ops" classes "$out/qovert.tif" -q -o "$out/classes.tif" --summary "$out/classes.csv"
# The map against the inventory: AUC, per-class report, ROC curve and its plot.
"$ops" validate "$out/qovert.tif" --inventory "$out/inventory.geojson" -q --report "$out/report.csv" \
  --curve "$out/roc.csv" --curve-step 0.001 --plot "$out/roc.png"
# A map of the classes on the hillshade.
"$ops" map "$out/qovert.tif" --relief "$out/dem.tif" -q -o "$out/map.png"
# The critical rainfall and the classes with the inventory over them.
"$ops" map "$out/rainfall.tif" --relief "$out/dem.tif" --inventory "$out/inventory.geojson" --scale 2 -q \
  --title 'Critical rainfall of the bundled example\nand its landslide inventory' -o "$out/rainfall-map.png"
"$ops" map "$out/classes.tif" --relief "$out/dem.tif" --inventory "$out/inventory.geojson" --scale 2 -q \
  --title 'Stability classes of the bundled example\nand its landslide inventory' -o "$out/classes-map.png"
