#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The console functions in a tmux pane of 30 rows and 100 columns on a private
# socket: the time per call of each; then, for scale, the time of one
# `tmux capture-pane` run directly, which is what a screen read runs.
# Usage: bench/run-console.sh [CALLS]   (after `make`; uses build/).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
calls=${1:-200}
work=$(mktemp -d /tmp/vormelak-console-bench.XXXXXX)
# The server's socket lies in the work folder, so tmux makes no folder of its own.
socket="$work/tmux.sock"
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
printf 'set -g status off\n' > "$work/tmux.conf"
LD_LIBRARY_PATH="$root/build" tmux -S "$socket" -f "$work/tmux.conf" new-session -d -s b -x 100 -y 30 \
  "regina $here/console.rexx $calls $work/times.txt; exec sleep 600"
for _ in $(seq 600); do
  grep -qx done "$work/times.txt" 2>/dev/null && break
  sleep 0.1
done
grep -v '^done$' "$work/times.txt"

. "$here/lib.sh"
reads=$((calls / 20 > 5 ? calls / 20 : 5))
total=$(seconds bash -c "for _ in \$(seq $reads); do tmux -S '$socket' capture-pane -p -t b; done")
capture=$(awk "BEGIN {print $total / $reads}")
echo "tmux capture-pane -p, run directly   $(awk "BEGIN {printf \"%.3f\", $capture * 1000}") ms"
# "SysTextScreenRead(0, 0)   4.800 ms": the seconds of one call.
per_call() { grep -F "$1 " "$work/times.txt" | awk '{print $(NF-1) / 1000}'; }
record Console "SysTextScreenRead(0, 0), 3,000 cells" "$(per_call 'SysTextScreenRead(0, 0)')" \
  "tmux capture-pane -p, run directly" "$capture"
