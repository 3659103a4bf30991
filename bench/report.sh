#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The performance report (make bench-report): runs every benchmark side by
# side with its anchors (the floor programs, find, grep, SQLite's own floor,
# the small folder of the temporary-name benchmark, tmux run directly), then
# writes the rows to bench/report.tsv, the table of ratios into bench/README.md
# and the chart bench/report.png (gnuplot). A goal missed is marked in both
# and makes the exit status 1; the report is written all the same.
# Usage: bench/report.sh [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
runs=${1:-7}
. "$here/lib.sh"
command -v gnuplot >/dev/null || { echo "the chart needs gnuplot: apt-get install gnuplot-nox" >&2; exit 2; }
make -C "$root" all bench >/dev/null

work=$(mktemp -d /tmp/vormelak-bench-report.XXXXXX)
trap 'rm -rf "$work"' EXIT
export VORMELAK_BENCH_RESULTS=$work/rows.tsv
: >"$VORMELAK_BENCH_RESULTS"
started=$(date -u '+%Y-%m-%d %H:%M UTC')
load=$(cut -d' ' -f1-3 /proc/loadavg)

# The tree search's script prints its medians as lines "NAME  SECONDS  (...)";
# its rows are read from them: each option set it runs (S, or BS and FS)
# against the floor, the first against find and fd, the cache off, the two
# scripts. The tree's size is in the cases' names.
filetree_rows() {
  local log=$1 floor first='' options seconds tree
  value() { sed -n "s/^$1 *\([0-9][0-9.]*\).*/\1/p" "$log" | head -1; }
  floor=$(value floor)
  tree="tree of $(sed -n 's/^tree of \([0-9]*\) entries.*/\1/p' "$log" | head -1)"
  while read -r options seconds; do
    record SysFileTree "SysFileTree($tree, s, '$options') in-process" "$seconds" "floor program" "$floor" 1.25
    [ -n "$first" ] || first="$options $seconds"
  done < <(sed -n 's/^SysFileTree \([A-Z]*\) in-process *\([0-9][0-9.]*\).*/\1 \2/p' "$log")
  read -r options seconds <<<"$first"
  record SysFileTree "SysFileTree($tree, s, '$options') in-process" "$seconds" "find -printf, TZ unset" \
    "$(value 'find -printf, TZ unset')" 1
  record SysFileTree "SysFileTree($tree, s, '$options') in-process" "$seconds" "find -printf, TZ=UTC" \
    "$(value 'find -printf, TZ=UTC')"
  if grep -q '^fd --size' "$log"; then
    record SysFileTree "SysFileTree($tree, s, '$options') in-process" "$seconds" "fd --size, 1 thread" \
      "$(value 'fd --size, 1 thread')"
    record SysFileTree "SysFileTree($tree, s, '$options') in-process" "$seconds" "fd --size, all threads" \
      "$(sed -n 's/^fd --size, [0-9]* threads *\([0-9][0-9.]*\).*/\1/p' "$log")" "" "$(nproc)"
  fi
  record SysFileTree "the same, directory cache off" \
    "$(sed -n 's/^ .*cache off *\([0-9][0-9.]*\).*/\1/p' "$log" | head -1)" "floor program" "$floor"
  record SysFileTree "regina script: SysFileTree into a stem" "$(value 'regina, SysFileTree')" \
    "regina script: find with output stem" "$(value 'regina, find with output stem')" 0.67
}

failed=()
run() {
  local name=$1
  shift
  echo "== $name"
  "$@" 2>&1 | tee "$work/$name.log" || failed+=("$name")
}
run SysFileTree "$here/run-filetree.sh" "$runs"
filetree_rows "$work/SysFileTree.log"
run SysFileSearch "$here/run-filesearch.sh" "$runs"
run SmallFiles "$here/run-smallfiles.sh" "$runs"
run Names "$here/run-names.sh" "$runs"
run HaltWatch "$here/run-halt-watch.sh"
run SysIni "$here/ini.sh" "$root/build-bench" "$work/ini"
run SysTempFileName "$here/run-tempname.sh" "$runs"
run Desktop "$here/run-desktop.sh" 1000 3 8 200
run DesktopScale "$here/run-desktop-scale.sh" 5
run Console "$here/run-console.sh" 300

machine="$(nproc) cores ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)),"
machine+=" $(free -g | awk '/^Mem:/ {print $2}') GiB, Linux $(uname -r), /tmp on $(df -PT /tmp | awk 'NR == 2 {print $2}')"
missed=no
python3 "$here/report_table.py" "$VORMELAK_BENCH_RESULTS" "$here" \
  "$started; $machine; load average $load at the start; medians of $runs runs" || missed=yes
gnuplot -e "data='$here/report.tsv'" -e "out='$here/report.png'" "$here/report.gp"
echo "wrote bench/README.md (the table), bench/report.tsv and bench/report.png"
[ "$missed" = no ] || failed+=("goals")
if [ ${#failed[@]} -gt 0 ]; then
  echo "goals missed or benchmarks failed: ${failed[*]}"
  exit 1
fi
