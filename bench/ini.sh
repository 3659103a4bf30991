#!/usr/bin/env bash
# Runs the SysIni benchmarks: in-process query and write against their floors,
# then a loop of 10,000 queries through regina against 10,000 floor SELECTs.
# Usage: bench/ini.sh [BUILD-BENCH-DIR] [WORK-DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-bench}" && pwd)
work=${2:-$(mktemp -d /tmp/vormelak-ini-bench.XXXXXX)}
mkdir -p "$work"
"$build/bench/ini_bench" "$work"
floor=$("$build/bench/ini_bench" "$work" --floor-only 10000)
echo "$floor"
loop=$(LD_LIBRARY_PATH="$build" regina "$here/ini_loop.rexx" "$work/bench.ini")
echo "$loop"
f=${floor##*seconds=}
l=${loop##*seconds=}
awk -v f="$f" -v l="$l" 'BEGIN { printf "regina loop: ratio %.2f\n", l / f }'
