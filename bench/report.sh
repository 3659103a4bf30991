#!/usr/bin/env bash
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
command -v gnuplot >/dev/null || { echo "the chart needs gnuplot: apt-get install gnuplot-nox" >&2; exit 2; }
make -C "$root" all bench >/dev/null

work=$(mktemp -d /tmp/vormelak-bench-report.XXXXXX)
trap 'rm -rf "$work"' EXIT
export VORMELAK_BENCH_RESULTS=$work/rows.tsv
: >"$VORMELAK_BENCH_RESULTS"
started=$(date -u '+%Y-%m-%d %H:%M UTC')
load=$(cut -d' ' -f1-3 /proc/loadavg)

failed=()
run() {
  local name=$1
  shift
  echo "== $name"
  "$@" 2>&1 | tee "$work/$name.log" || failed+=("$name")
}
run SysFileTree "$here/run-filetree.sh" "$runs"
run SysFileSearch "$here/run-filesearch.sh" "$runs"
run SysIni "$here/ini.sh" "$root/build-bench" "$work/ini"
run SysTempFileName "$here/run-tempname.sh" "$runs"
run Desktop "$here/run-desktop.sh" 1000 3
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
