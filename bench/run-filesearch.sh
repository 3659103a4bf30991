#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SysFileSearch against grep on the 1 GiB benchmark text: makes the text under
# /tmp (after checking there is room), builds the benchmark, runs it, times the
# plain search of the shared yardsticks (scan-floor) and the read of the file
# (dd) on it for scale, and deletes the text again. Below 4 cores the text is
# a quarter of the size (VORMELAK_BENCH_MIB sets it).
# Usage: bench/run-filesearch.sh [RUNS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
yardsticks=
for d in "$root/../shared/bench" "$root/../../shared/bench"; do
  if [ -f "$d/make-text.py" ]; then yardsticks=$(cd "$d" && pwd); break; fi
done
[ -n "$yardsticks" ] || { echo "the shared yardsticks (shared/bench/make-text.py) are not found" >&2; exit 2; }
runs=${1:-7}
if [ "$(nproc)" -ge 4 ]; then mib=${VORMELAK_BENCH_MIB:-1024}; else mib=${VORMELAK_BENCH_MIB:-256}; fi

free_kib=$(df -Pk /tmp | awk 'NR == 2 {print $4}')
if [ "$free_kib" -lt $((3 * mib * 1024)) ]; then
  echo "need $((3 * mib)) MiB free under /tmp, have $((free_kib / 1024)) MiB" >&2
  exit 2
fi
. "$here/lib.sh"
work=$(mktemp -d /tmp/filesearch-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
text=$work/text.txt
python3 "$yardsticks/make-text.py" "$text" "$mib"
make -C "$root" bench >/dev/null
"$root/build-bench/bench/filesearch_bench" "$text" "$runs" | tee "$work/bench.out"
status=${PIPESTATUS[0]}

g++ -O2 -o "$work/scan-floor" "$yardsticks/scan-floor.cpp"
: >"$work/scan.t"; : >"$work/dd.t"
for ((i = 0; i < runs; i++)); do
  seconds "$work/scan-floor" "$text" NeedleWord >>"$work/scan.t"
  seconds dd if="$text" of=/dev/null bs=1M status=none >>"$work/dd.t"
done
scan=$(median <"$work/scan.t"); copy=$(median <"$work/dd.t")
echo "scan-floor $text NeedleWord: $scan s; dd of the file: $copy s (medians of $runs runs)"

# The rows of the table above: the case's name, then its seconds and grep's.
row() { grep "^$1 " "$work/bench.out" | awk '{print $(NF-5), $(NF-4)}'; }
read -r exact grep_exact < <(row 'C (exact case)')
read -r folded grep_folded < <(row 'folded case')
read -r numbered grep_numbered < <(row 'N (numbers)')
record SysFileSearch "SysFileSearch('NeedleWord', text of $mib MiB, s, 'C')" "$exact" "grep -c -F NeedleWord" "$grep_exact" 2
record SysFileSearch "SysFileSearch('needleword', text of $mib MiB, s)" "$folded" "grep -c -i -F needleword" "$grep_folded" 2
record SysFileSearch "SysFileSearch('NeedleWord', text of $mib MiB, s, 'N')" "$numbered" "grep -c -F NeedleWord" "$grep_numbered" 2.5
record SysFileSearch "SysFileSearch('NeedleWord', text of $mib MiB, s, 'C')" "$exact" "scan-floor (read, memmem)" "$scan"
record SysFileSearch "SysFileSearch('NeedleWord', text of $mib MiB, s, 'C')" "$exact" "dd (reading the file)" "$copy"
exit "$status"
