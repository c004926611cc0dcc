#!/bin/sh
# The GRASS chain that users run for the same work, for bench/peers.sh; run inside a
# GRASS session:  grass --tmp-location XY --exec sh bench/grass_chain.sh MODE DEM.asc OUT.asc
#   MODE pipeline: r.in.gdal, r.fill.dir, r.slope.aspect, r.watershed (MFD, convergence 1),
#                  r.mapcalc (cohesionless log10 q/T, density 2000, friction angle 35 degrees,
#                  cell size 10), r.out.gdal to ArcInfo ASCII with 8 significant digits
#   MODE fill:     r.in.gdal, r.fill.dir, r.out.gdal (the sink removal alone)
set -e
mode=$1
export AAIGRID_DATATYPE=Float64
r.in.gdal -o input="$2" output=p_in --o --q
g.region raster=p_in
r.fill.dir input=p_in output=p_fill direction=p_fdir --o --q
if [ "$mode" = fill ]; then
  r.out.gdal -c -m --q input=p_fill output="$3" format=AAIGrid type=Float64 createopt=SIGNIFICANT_DIGITS=8 nodata=-9999 --o
  exit 0
fi
r.slope.aspect elevation=p_fill slope=p_slope format=degrees precision=DCELL --o --q
r.watershed -a elevation=p_fill accumulation=p_acc convergence=1 --o --q
# slope in degrees (r.mapcalc trigonometry works in degrees); specific catchment area =
# cells * cellsize^2 / cellsize = p_acc * 10 for a cell size of 10
r.mapcalc --o --q expression="p_qt = if(tan(p_slope) >= 0.7002075382, -10, if(0.3501037691 > tan(p_slope), 10, log((1 - tan(p_slope) / 0.7002075382) * sin(p_slope) / (p_acc * 10.0) * 2, 10)))"
r.out.gdal -c -m --q input=p_qt output="$3" format=AAIGrid type=Float64 createopt=SIGNIFICANT_DIGITS=8 nodata=-9999 --o
