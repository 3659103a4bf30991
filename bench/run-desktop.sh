#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop shell's launchers: desktop_bench (N made, found, changed, found
# without the index, destroyed) several times, and the median time of each
# step per object against the floor of one small file written, synced and
# renamed; then WRITERS processes at once, ROUNDS rounds of five calls each
# (an application with a fresh identifier, a change to it, a folder, both
# destroyed), the 99th percentile and the median of a call against one writer
# alone (fails when any call failed).
# Usage: bench/run-desktop.sh [N] [RUNS] [WRITERS] [ROUNDS]   (after `make bench`)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
bench="$root/build-bench/bench/desktop_bench"
[ -x "$bench" ] || { echo "run make bench first" >&2; exit 1; }
n=${1:-1000}
runs=${2:-3}
writers=${3:-8}
rounds=${4:-200}
. "$here/lib.sh"
work=$(mktemp -d /tmp/vormelak-desktop-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
for ((i = 0; i < runs; i++)); do
  "$bench" "$n" | tee -a "$work/out"
done
# "WHAT   S s   U us each": the median of U over the runs, in seconds.
each() { grep -F "$1 " "$work/out" | awk '{print $(NF-2) / 1e6}' | median; }
floor=$(each 'floor: write, fsync, rename one file')
echo "medians of $runs runs, per object: floor $floor s"
for step in 'WinCreateObject, new identifier' 'WinQueryObject + WinSetObjectData' \
  'WinQueryObject + WinDestroyObject' 'WinQueryObject through the index' \
  'WinQueryObject without the index (a scan)'; do
  record Desktop "$step, desktop of $n" "$(each "$step")" "floor: one file written, synced, renamed" "$floor"
done

# "writers=W | calls=C | failures=F | ... | median=S | p99=S | max=S"
alone=$("$bench" writers 1 "$rounds")
echo "$alone"
many=$("$bench" writers "$writers" "$rounds")
echo "$many"
calls=$(sed -n 's/.*calls=\([0-9]*\).*/\1/p' <<<"$many")
record Desktop "$writers writers at once, p99 of a call ($calls calls, none failed)" "$(field p99 <<<"$many")" \
  "one writer alone, p99 of a call" "$(field p99 <<<"$alone")"
record Desktop "$writers writers at once, median call" "$(field median <<<"$many")" \
  "one writer alone, median call" "$(field median <<<"$alone")"
