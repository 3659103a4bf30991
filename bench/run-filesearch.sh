#!/usr/bin/env bash
# SysFileSearch against grep on the 1 GiB benchmark text: makes the text under
# /tmp (after checking there is room), builds the benchmark, runs it, and
# deletes the text again. Usage: bench/run-filesearch.sh [RUNS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
yardsticks=
for d in "$root/../shared/bench" "$root/../../shared/bench"; do
  if [ -f "$d/make-text.py" ]; then yardsticks=$(cd "$d" && pwd); break; fi
done
[ -n "$yardsticks" ] || { echo "the shared yardsticks (shared/bench/make-text.py) are not found" >&2; exit 2; }
runs=${1:-7}

free_kib=$(df -Pk /tmp | awk 'NR == 2 {print $4}')
if [ "$free_kib" -lt $((3 * 1024 * 1024)) ]; then
  echo "need 3 GiB free under /tmp, have $((free_kib / 1024)) MiB" >&2
  exit 2
fi
text=$(mktemp /tmp/filesearch-bench.XXXXXX.txt)
trap 'rm -f "$text"' EXIT
python3 "$yardsticks/make-text.py" "$text"
make -C "$root" bench >/dev/null
"$root/build-bench/bench/filesearch_bench" "$text" "$runs"
