#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The halt watch's begin and end pair, as a search of a file of several chunks
# or a tree search pays it once per call, against three look-ups of the
# watched signals' actions (what a watch that notices the interpreter's new
# actions cannot do without).
# Usage: bench/run-halt-watch.sh [PAIRS]   (after `make bench`)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
bench="$root/build-bench/bench/halt_watch_bench"
[ -x "$bench" ] || { echo "run make bench first" >&2; exit 1; }
. "$here/lib.sh"
out=$("$bench" "${1:-200000}")
echo "$out"
record "Halt watch" "DosBeginHaltWatch + DosEndHaltWatch, one pair" "$(field pair <<<"$out")" \
  "three sigaction look-ups" "$(field lookups <<<"$out")"
