#!/usr/bin/env bash
# Regenerates the bundled example from the seeded synthetic terrain: the elevation
# grid, and the slope (radians) and specific-catchment-area grids that the pipeline
# derives from it after removing its sinks. Usage: examples/regenerate.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
"$build/terrastab-terrain" 200 7 10 > examples/dem.asc
"$build/terrastab-ops" pipeline examples/dem.asc -q --density 1700 --friction-angle 35 \
  --slope-output examples/slope.asc --area-output examples/area.asc -o examples/qovert.asc
rm -f examples/*.old
