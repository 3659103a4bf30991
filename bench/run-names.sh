#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Names in any case (VORMELAK_CASE=blind): in a folder of 10,000 entries,
# 1,000 lookups of exact names with the variable unset and set, and of names
# spelt in another case within one call and across calls (each a folder read
# for its misses); then what an exact name costs where it counts, the tree
# walk and the search of many small files in-process, unset and set, their
# runs taken in turns. Warm cache, medians of several runs.
# Usage: bench/run-names.sh [RUNS]   (after `make bench`)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build-bench"
. "$here/lib.sh"
runs=${1:-7}
for program in names_bench filetree_bench smallfiles_bench; do
  [ -x "$build/bench/$program" ] || { echo "run make bench first" >&2; exit 1; }
done
work=$(mktemp -d /tmp/vormelak-names-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export LD_LIBRARY_PATH="$build"
unset VORMELAK_CASE VORMELAK_FORM

mkdir "$work/folder"
python3 -c 'import os, sys
for i in range(10000): open(os.path.join(sys.argv[1], "entry%06d" % i), "w").close()' "$work/folder"
names="$build/bench/names_bench"
"$names" "$work/folder" 1000 1 >/dev/null
# Exact names, unset and set, in turns: each run the median of 21 rounds.
: >"$work/exact.t"; : >"$work/exactBlind.t"
for ((i = 0; i < runs; i++)); do
  "$names" "$work/folder" 1000 21 exact | field exact >>"$work/exact.t"
  VORMELAK_CASE=blind "$names" "$work/folder" 1000 21 exact | field exact >>"$work/exactBlind.t"
done
exact=$(median <"$work/exact.t"); exactBlind=$(median <"$work/exactBlind.t")
blind_line=$(VORMELAK_CASE=blind "$names" "$work/folder" 1000 "$runs")
one=$(field other_one <<<"$blind_line"); calls=$(field other_calls <<<"$blind_line")

shared=$(yardsticks "$root")
dirs=$(tree_dirs)
mkdir "$work/tree" "$work/small"
python3 "$shared/make-tree.py" "$work/tree" "$dirs"
python3 "$shared/make-tree.py" "$work/small" 1000 10
tree="$build/bench/filetree_bench"; small="$build/bench/smallfiles_bench"
"$tree" "$work/tree/" BS >/dev/null
: >"$work/tree.t"; : >"$work/treeBlind.t"; : >"$work/small.t"; : >"$work/smallBlind.t"
for ((i = 0; i < runs; i++)); do
  "$tree" "$work/tree/" BS | field seconds >>"$work/tree.t"
  VORMELAK_CASE=blind "$tree" "$work/tree/" BS | field seconds >>"$work/treeBlind.t"
  "$small" "$work/small" xxxxx 1 | field search >>"$work/small.t"
  VORMELAK_CASE=blind "$small" "$work/small" xxxxx 1 | field search >>"$work/smallBlind.t"
done
walk=$(median <"$work/tree.t"); walkBlind=$(median <"$work/treeBlind.t")
search=$(median <"$work/small.t"); searchBlind=$(median <"$work/smallBlind.t")
entries=$(find "$work/tree" | wc -l)

echo "folder of 10000 entries, 1000 lookups, medians of $runs runs (seconds)"
echo "exact names, unset                         $exact"
echo "exact names, blind                         $exactBlind   (x$(ratio "$exactBlind" "$exact") of unset)"
echo "another case, one call                     $one   (x$(ratio "$one" "$exact") of exact)"
echo "another case, a call each                  $calls   (x$(ratio "$calls" "$exact") of exact)"
echo "tree walk of $entries, unset                 $walk"
echo "tree walk of $entries, blind                 $walkBlind   (x$(ratio "$walkBlind" "$walk") of unset)"
echo "10000 small files searched, unset          $search"
echo "10000 small files searched, blind          $searchBlind   (x$(ratio "$searchBlind" "$search") of unset)"
group="Names in any case"
unsetCase="1,000 exact names, folder of 10,000, unset"
record "$group" "1,000 exact names, folder of 10,000, blind" "$exactBlind" "$unsetCase" "$exact" 1.05
record "$group" "1,000 names in another case, one call" "$one" "$unsetCase" "$exact"
record "$group" "1,000 names in another case, a call each" "$calls" "$unsetCase" "$exact"
record "$group" "SysFileTree(tree of $entries, s, 'BS') in-process, blind" "$walkBlind" "the same, unset" "$walk" 1.05
record "$group" "SysFileSearch on each of 10000 small files, in-process, blind" "$searchBlind" "the same, unset" \
  "$search" 1.05
