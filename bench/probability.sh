#!/usr/bin/env bash
# The Monte Carlo probability of failure, terrastab against the numpy yardstick on
# the same synthetic grid and the same sampling (four random inputs, uniform
# recharge), side by side, with the ratio of their rates.
#   bench/probability.sh PATH/TO/terrastab-probability-bench [SIZE] [SAMPLES] [REPEAT]
set -euo pipefail
bench=$1
size=${2:-300}
samples=${3:-1000}
repeat=${4:-3}
here=$(cd "$(dirname "$0")" && pwd)
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
one=$("$bench" --size "$size" --samples "$samples" --threads 1 --repeat "$repeat")
echo "$one"
two=$("$bench" --size "$size" --samples "$samples" --threads 2 --repeat "$repeat")
echo "$two"
quant=$("$bench" --size "$size" --samples "$samples" --threads 2 --repeat "$repeat" --quantiles)
echo "$quant"
py=$(/usr/bin/python3 "$here/probability_numpy.py" --size "$size" --samples "$samples" --repeat "$repeat")
echo "$py"
rate() { sed -E 's/.*s, ([0-9.e+]+) cell-samples\/s;.*/\1/' <<<"$1"; }
cpurate() { sed -E 's/.*, ([0-9.e+]+) cell-samples per CPU second.*/\1/' <<<"$1"; }
awk -v a="$(rate "$two")" -v b="$(rate "$py")" -v c="$(cpurate "$one")" -v d="$(cpurate "$py")" \
  'BEGIN { printf "terrastab (2 threads) / numpy: %.1fx wall; per CPU second: %.1fx\n", a / b, c / d }'
