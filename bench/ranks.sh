#!/bin/bash
# What a rank costs: the pipeline with the priority-flood fill on the synthetic bench
# terrain, once by terrastab-ops on one thread and once by terrastab-mpi on 1 and on
# 2 ranks, in one run (ArcInfo in and out), each under /usr/bin/time -v: wall time,
# CPU time (user + system, all processes) and the peak resident memory of the
# largest process; the load average beside every figure (uptime), and rank 0's
# report of the communication phases (-v 1). The outputs are compared byte for byte.
#
#   bench/ranks.sh BUILD_DIR [SIZE] [RANKS...]     (SIZE: 4000, RANKS: 1 2 unless told)
#
# No timing is asserted anywhere: the figures go into docs/mpi.md.
set -u
build=${1:?usage: bench/ranks.sh BUILD_DIR [SIZE] [RANKS...]}
size=${2:-4000}
shift $(($# < 2 ? $# : 2))
ranks=("$@")
[ ${#ranks[@]} -eq 0 ] && ranks=(1 2)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
root=()
[ "$(id -u)" = 0 ] && root=(--allow-run-as-root)
"$build/terrastab-terrain" "$size" 1 > "$out/dem.asc" || exit 1
args=(pipeline "$out/dem.asc" --fill priority-flood --density 1700 --friction-angle 35)

measure() {  # NAME COMMAND...: one line of figures
  local name=$1
  shift
  local load
  load=$(uptime | sed 's/.*load average: //')
  /usr/bin/time -v -o "$out/time" "$@" > /dev/null 2> "$out/err" || { cat "$out/err" >&2; exit 1; }
  awk -v name="$name" -v load="$load" '
    /Elapsed \(wall clock\)/ {n = split($NF, t, ":"); wall = (n == 3) ? t[1] * 3600 + t[2] * 60 + t[3] : t[1] * 60 + t[2]}
    /User time/ {user = $NF} /System time/ {sys = $NF}
    /Maximum resident set size/ {rss = $NF}
    END {printf "%-28s wall %7.2f s  CPU %7.2f s  peak %6.0f MiB  (load %s)\n", name, wall, user + sys, rss / 1024, load}' \
    "$out/time"
  grep -E "^(Fill|Area):" "$out/err" | sed 's/^/    /'
}

measure "terrastab-ops --threads 1" "$build/terrastab-ops" --threads 1 "${args[@]}" --area-output "$out/want-area.asc" \
  --sink-output "$out/want-fill.asc" -o "$out/want.asc" -q
for k in "${ranks[@]}"; do
  measure "terrastab-mpi, $k rank(s)" mpirun "${root[@]}" --oversubscribe -n "$k" "$build/terrastab-mpi" "${args[@]}" \
    --area-output "$out/got-area.asc" --sink-output "$out/got-fill.asc" -o "$out/got.asc" -v 1
  for f in fill area; do cmp -s "$out/want-$f.asc" "$out/got-$f.asc" || echo "    $f differs from terrastab-ops!"; done
  cmp -s "$out/want.asc" "$out/got.asc" || echo "    q/T differs from terrastab-ops!"
done
