#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop shell at 10, 1,000 and 10,000 objects: desktop_scale_bench
# (its sizes take turns round by round) and, for each step, the median time
# at 1,000 and 10,000 objects against the time at 10, with the goal 1.5; the
# misses after another program touched the desktop among them (the first
# looks through the folder, the others find it recorded).
# Usage: bench/run-desktop-scale.sh [ROUNDS]   (after `make bench`)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
bench="$root/build-bench/bench/desktop_scale_bench"
[ -x "$bench" ] || { echo "run make bench first" >&2; exit 1; }
rounds=${1:-5}
. "$here/lib.sh"
out=$("$bench" "$rounds" 20 10 1000 10000)
echo "$out"
# "STEP | objects=N | seconds=S | ratio=R": S of one step at N objects.
at() { grep -F "$1 |" <<<"$out" | grep -F "objects=$2 |" | field seconds; }
for step in 'SysCreateObject, new identifier' 'SysSetObjectData by identifier' 'SysDestroyObject by identifier' \
  'SysDestroyObject of an identifier that names nothing, desktop touched'; do
  small=$(at "$step" 10)
  for n in 1000 10000; do
    record Desktop "$step, $n objects" "$(at "$step" "$n")" "the same at 10 objects" "$small" 1.5
  done
done
