#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Many small files: a regina script that lists a tree of 10,000 small files
# with SysFileTree and calls SysFileSearch on each, side by side with
# `grep -rcF` on the same tree; then the same calls in-process against the
# scan-many floor (open, read, search, close per file) and the checked floor
# (the same, opening only a name whose status shows a regular file, and
# checking the open file's status, as the library must), with and without the
# halt watch (a file of one chunk is searched without one, so the two are
# alike: the report keeps the first). Warm cache, medians of several runs.
# Usage: bench/run-smallfiles.sh [RUNS]   (after `make bench`)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build-bench"
. "$here/lib.sh"
shared=$(yardsticks "$root")
runs=${1:-7}
bench="$build/bench/smallfiles_bench"
[ -x "$bench" ] || { echo "run make bench first" >&2; exit 1; }
work=$(mktemp -d /tmp/vormelak-smallfiles-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir "$tree"
python3 "$shared/make-tree.py" "$tree" 1000 10
files=$(find "$tree" -type f | wc -l)
target=xxxxx
export LD_LIBRARY_PATH="$build"

# The script finds the lines grep counts.
read -r listed found < <(regina "$here/smallfiles.rexx" "$tree" "$target")
counted=$(LC_ALL=C grep -rcF "$target" "$tree" | awk -F: '{n += $NF} END {print n}')
[ "$listed" = "$files" ] && [ "$found" = "$counted" ] ||
  { echo "the script found $found lines in $listed files; grep $counted in $files" >&2; exit 1; }

: >"$work/rexx.t"; : >"$work/grep.t"
for ((i = 0; i < runs; i++)); do
  seconds regina "$here/smallfiles.rexx" "$tree" "$target" >>"$work/rexx.t"
  LC_ALL=C seconds grep -rcF "$target" "$tree" >>"$work/grep.t"
done
rexx=$(median <"$work/rexx.t"); grep=$(median <"$work/grep.t")
line=$("$bench" "$tree" "$target" "$runs")
floor=$(field floor <<<"$line"); checked=$(field checked <<<"$line")
search=$(field search <<<"$line"); nowatch=$(field nowatch <<<"$line")
echo "tree of $files small files, medians of $runs runs (seconds)"
echo "regina, SysFileTree + SysFileSearch each   $rexx   (x$(ratio "$rexx" "$grep") of grep -rcF)"
echo "grep -rcF                                  $grep"
echo "SysFileSearch each, in-process             $search   (x$(ratio "$search" "$floor") of the floor," \
  "x$(ratio "$search" "$checked") of the checked floor)"
echo "  without the halt watch                   $nowatch   (x$(ratio "$nowatch" "$floor") of the floor)"
echo "scan-many floor (open, read, close)        $floor"
echo "checked floor (stat, open, fstat, ...)     $checked"
case="of $files small files"
record "Small files" "regina script: SysFileTree, then SysFileSearch on each $case" "$rexx" "grep -rcF" "$grep" 1.2
record "Small files" "SysFileSearch on each $case, in-process" "$search" "scan-many floor (open, read, close)" \
  "$floor" 1.5
record "Small files" "SysFileSearch on each $case, in-process" "$search" \
  "checked floor (stat, open, fstat, read, close)" "$checked"
