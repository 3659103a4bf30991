#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the SysIni benchmarks: in-process query and write against their floors,
# then loops of 10,000 queries through regina against 10,000 floor SELECTs, the
# two run alternately five times; prints the median of the five ratios.
# Usage: bench/ini.sh [BUILD-BENCH-DIR] [WORK-DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-bench}" && pwd)
work=${2:-$(mktemp -d /tmp/vormelak-ini-bench.XXXXXX)}
mkdir -p "$work"
. "$here/lib.sh"
inproc=$("$build/bench/ini_bench" "$work")
echo "$inproc"
# "query: floor F us, SysIni S us, ratio R": S and F in seconds.
micro() { sed -n "s/^$1: floor \([0-9.]*\) us, SysIni \([0-9.]*\) us.*/\2 \1/p" <<<"$inproc" | awk '{print $1 / 1e6, $2 / 1e6}'; }
read -r query query_floor < <(micro query)
read -r write write_floor < <(micro write)
record SysIni "SysIni(file, app, key), in-process" "$query" "prepared SELECT, open connection" "$query_floor" 1.5
record SysIni "SysIni(file, app, key, value), in-process" "$write" "committed upsert, same settings" "$write_floor" 1.5
ratios=()
floors=()
loops=()
for round in 1 2 3 4 5; do
  floor=$("$build/bench/ini_bench" "$work" --floor-only 10000)
  loop=$(LD_LIBRARY_PATH="$build" regina "$here/ini_loop.rexx" "$work/bench.ini")
  f=${floor##*seconds=}
  l=${loop##*seconds=}
  ratios+=("$(awk -v f="$f" -v l="$l" 'BEGIN { printf "%.2f", l / f }')")
  floors+=("$f")
  loops+=("$l")
  echo "floor ${f}s, regina ${l}s"
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { printf "regina loop: ratio %.2f (median of %d: %s..%s)\n", r[3], NR, r[1], r[NR] }'
record SysIni "regina loop of 10,000 SysIni queries" "$(printf '%s\n' "${loops[@]}" | median)" \
  "10,000 prepared SELECTs" "$(printf '%s\n' "${floors[@]}" | median)" 1.5
