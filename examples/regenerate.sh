#!/usr/bin/env bash
# Regenerates the bundled example from the seeded synthetic terrain: the elevation
# grid, and the slope (radians) and specific-catchment-area grids that the pipeline
# derives from it after removing its sinks, with the cohesionless log10(q/T).
# Usage: examples/regenerate.sh [BUILD_DIR [OUTPUT_DIR]]  (defaults: build, examples;
# relative folders are taken from the repository's top folder). The tests run it
# into a scratch folder and compare the bytes with the bundled files.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-examples}
"$build/terrastab-terrain" 200 7 10 > "$out/dem.asc"
"$build/terrastab-ops" pipeline "$out/dem.asc" -q --density 1700 --friction-angle 35 \
  --slope-output "$out/slope.asc" --area-output "$out/area.asc" -o "$out/qovert.asc"
rm -f "$out"/*.old
