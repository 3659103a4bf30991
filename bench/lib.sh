# SPDX-License-Identifier: MIT
# Shared by the benchmark scripts (sourced): medians, fields of the programs'
# key=value lines, ratios, and the rows of the performance report.

# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# field NAME: the value of NAME=... on the lines of standard input.
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
# seconds COMMAND...: the wall-clock seconds the command takes, its output dropped.
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N); awk "BEGIN {print $t1 - $t0}"; }
# tree_dirs: the directories of the benchmark tree, 10,000, or a tenth of
# that below 4 cores; VORMELAK_BENCH_DIRS sets them.
tree_dirs() { if [ "$(nproc)" -ge 4 ]; then echo "${VORMELAK_BENCH_DIRS:-10000}"; else echo "${VORMELAK_BENCH_DIRS:-1000}"; fi; }
# ratio A B: A / B with two decimals.
ratio() { awk "BEGIN {printf \"%.2f\", $1 / $2}"; }
# record GROUP CASE SECONDS ANCHOR ANCHOR-SECONDS [GOAL] [ANCHOR-CORES]: one
# row of the report (bench/report.sh), the case's time against its anchor's,
# the goal as the highest ratio allowed, and the cores the anchor may use (1
# when not given; every case of the library runs on one); nothing when no
# report is being made.
record() {
  [ -n "${VORMELAK_BENCH_RESULTS:-}" ] || return 0
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" "${6:-}" "${7:-1}" >>"$VORMELAK_BENCH_RESULTS"
}
# yardsticks ROOT: the folder of the shared bench yardsticks, beside the
# project ROOT or beside its worktrees; fails when there is none.
yardsticks() {
  local d
  for d in "$1/../shared/bench" "$1/../../shared/bench"; do
    [ -f "$d/make-tree.py" ] && { (cd "$d" && pwd); return 0; }
  done
  echo "the shared bench yardsticks are not found" >&2
  return 1
}
