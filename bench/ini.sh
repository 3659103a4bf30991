#!/usr/bin/env bash
# Runs the SysIni benchmarks: in-process query and write against their floors,
# then loops of 10,000 queries through regina against 10,000 floor SELECTs, the
# two run alternately five times; prints the median of the five ratios.
# Usage: bench/ini.sh [BUILD-BENCH-DIR] [WORK-DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-bench}" && pwd)
work=${2:-$(mktemp -d /tmp/vormelak-ini-bench.XXXXXX)}
mkdir -p "$work"
"$build/bench/ini_bench" "$work"
ratios=()
for round in 1 2 3 4 5; do
  floor=$("$build/bench/ini_bench" "$work" --floor-only 10000)
  loop=$(LD_LIBRARY_PATH="$build" regina "$here/ini_loop.rexx" "$work/bench.ini")
  f=${floor##*seconds=}
  l=${loop##*seconds=}
  ratios+=("$(awk -v f="$f" -v l="$l" 'BEGIN { printf "%.2f", l / f }')")
  echo "floor ${f}s, regina ${l}s"
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { printf "regina loop: ratio %.2f (median of %d: %s..%s)\n", r[3], NR, r[1], r[NR] }'
