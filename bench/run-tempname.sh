#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SysTempFileName side by side in a folder of 10 entries and one of 100,000:
# 1,000 tries in each (1,000 calls that each find a free name at the first
# try), and in the big folder one call whose 1,000 tries are all taken.
# Medians of several rounds; exits 1 when the big folder takes more than
# twice as long as the small one.
# Usage: bench/run-tempname.sh [RUNS]   (after `make bench`)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
bench="$root/build-bench/bench/tempname_bench"
[ -x "$bench" ] || { echo "run make bench first" >&2; exit 1; }
runs=${1:-7}
work=$(mktemp -d /tmp/vormelak-tempname-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir "$work/small" "$work/big"
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
for i in range(10):
    open(os.path.join(work, "small", "e%02d" % i), "w").close()
# 99,000 other entries and every name of t???, so that t??? is full.
for i in range(99000):
    open(os.path.join(work, "big", "e%06d" % i), "w").close()
for i in range(1000):
    open(os.path.join(work, "big", "t%03d" % i), "w").close()
PY
echo "small folder: $(ls -f "$work/small" | wc -l) names, big folder: $(ls -f "$work/big" | wc -l) names (with . and ..)"

. "$here/lib.sh"
# Warm the cache.
"$bench" "$work/big/n????" 10 >/dev/null
: >"$work/small.t"; : >"$work/big.t"; : >"$work/full.t"
for ((i = 0; i < runs; i++)); do
  "$bench" "$work/small/n????" 1000 | tee -a "$work/small.out" | field seconds >>"$work/small.t"
  "$bench" "$work/big/n????" 1000 | tee -a "$work/big.out" | field seconds >>"$work/big.t"
  "$bench" "$work/big/t???" 1 | tee -a "$work/full.out" | field seconds >>"$work/full.t"
done
small=$(median <"$work/small.t"); big=$(median <"$work/big.t"); full=$(median <"$work/full.t")
tries() { tail -1 "$1" | field tries; }
echo "medians of $runs runs (seconds)"
echo "folder of 10, $(tries "$work/small.out") tries in 1,000 calls          $small"
echo "folder of 100,000, $(tries "$work/big.out") tries in 1,000 calls     $big   (x$(ratio "$big" "$small") of the small folder)"
echo "folder of 100,000, $(tries "$work/full.out") tries in one call, all taken  $full   (x$(ratio "$full" "$small") of the small folder; result $(tail -1 "$work/full.out" | sed 's/.*last=//'))"
record SysTempFileName "1,000 calls in a folder of 100,000" "$big" "1,000 calls in a folder of 10" "$small" 2
record SysTempFileName "1,000 tries in one call, all taken (100,000)" "$full" "1,000 calls in a folder of 10" "$small" 2
awk "BEGIN {exit !($big <= 2 * $small && $full <= 2 * $small)}" || { echo "GOAL MISSED: more than twice the small folder"; exit 1; }
echo "goal met: at most twice the small folder"
