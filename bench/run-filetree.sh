#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SysFileTree, with options B and F (both with S), side by side with the floor
# listing and with find, warm cache, medians of several runs; then the memory
# of a big tree against a small one.
# Usage: bench/run-filetree.sh [RUNS]   (after `make bench`)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build-bench"
# The shared yardsticks sit beside the project (or beside its worktrees).
shared=""
for candidate in "$root/../shared/bench" "$root/../../shared/bench"; do
  [ -f "$candidate/floor.cpp" ] && { shared=$(cd "$candidate" && pwd); break; }
done
[ -n "$shared" ] || { echo "the shared bench yardsticks are not found" >&2; exit 1; }
runs=${1:-7}
work=$(mktemp -d /tmp/vormelak-tree-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

g++ -O2 -o "$work/floor" "$shared/floor.cpp"
bench="$build/bench/filetree_bench"
[ -x "$bench" ] || { echo "run make bench first" >&2; exit 1; }
tree="$work/tree"
mkdir "$tree"
python3 "$shared/make-tree.py" "$tree"
export LD_LIBRARY_PATH="$build"

seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N); awk "BEGIN {print $t1 - $t0}"; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

# Warm the cache.
"$work/floor" "$tree" >/dev/null
"$bench" "$tree/" BS >/dev/null
"$bench" "$tree/" FS >/dev/null
find "$tree" >/dev/null

: >"$work/floor.t"; : >"$work/treeB.t"; : >"$work/treeF.t"; : >"$work/plain.t"; : >"$work/find.t"
: >"$work/findutc.t"; : >"$work/rexx.t"; : >"$work/rexxfind.t"; : >"$work/ratioB.t"; : >"$work/ratioF.t"
for ((i = 0; i < runs; i++)); do
  f=$("$work/floor" "$tree" | field seconds)
  b=$("$bench" "$tree/" BS | field seconds)
  fs=$("$bench" "$tree/" FS | field seconds)
  echo "$f" >>"$work/floor.t"; echo "$b" >>"$work/treeB.t"; echo "$fs" >>"$work/treeF.t"
  awk "BEGIN {print $b / $f}" >>"$work/ratioB.t"; awk "BEGIN {print $fs / $f}" >>"$work/ratioF.t"
  "$bench" --no-cache "$tree/" BS | field seconds >>"$work/plain.t"
  (unset TZ; seconds find "$tree" -printf '%TD %TH:%TM %s %p\n') >>"$work/find.t"
  TZ=UTC seconds find "$tree" -printf '%TD %TH:%TM %s %p\n' >>"$work/findutc.t"
  (unset TZ; regina "$here/filetree.rexx" vormelak "$tree" | awk '{print $2}') >>"$work/rexx.t"
  (unset TZ; regina "$here/filetree.rexx" find "$tree" | awk '{print $2}') >>"$work/rexxfind.t"
done
floor=$(median <"$work/floor.t"); oursB=$(median <"$work/treeB.t"); oursF=$(median <"$work/treeF.t")
plain=$(median <"$work/plain.t"); find=$(median <"$work/find.t"); findutc=$(median <"$work/findutc.t")
rexx=$(median <"$work/rexx.t"); rexxfind=$(median <"$work/rexxfind.t")
ratioB=$(median <"$work/ratioB.t"); ratioF=$(median <"$work/ratioF.t")
ratio() { awk "BEGIN {printf \"%.2f\", $1 / $2}"; }
two() { awk "BEGIN {printf \"%.2f\", $1}"; }
echo "tree of $(find "$tree" -mindepth 1 | wc -l) entries, medians of $runs runs (seconds)"
echo "floor                         $floor"
echo "SysFileTree BS in-process     $oursB   (x$(ratio "$oursB" "$floor") of the floor; median ratio of a round x$(two "$ratioB"))"
echo "SysFileTree FS in-process     $oursF   (x$(ratio "$oursF" "$floor") of the floor; median ratio of a round x$(two "$ratioF"))"
echo "  BS with the cache off       $plain   (x$(ratio "$plain" "$floor") of the floor)"
echo "find -printf, TZ unset        $find   (SysFileTree BS is x$(ratio "$find" "$oursB") faster)"
echo "find -printf, TZ=UTC          $findutc   (SysFileTree BS is x$(ratio "$findutc" "$oursB") faster)"
echo "regina, SysFileTree           $rexx"
echo "regina, find with output stem $rexxfind   (SysFileTree script is x$(ratio "$rexxfind" "$rexx") faster)"

# The cached search gives exactly the lines of the plain one. The arguments
# are split at blanks but not expanded as file names.
set -f
for args in "$tree/ BS" "$tree/ FS" "$tree/*.txt ST" "$tree/d00? SB" "$tree/.* SO"; do
  # shellcheck disable=SC2086
  "$bench" --print $args >"$work/lines.cached"
  # shellcheck disable=SC2086
  "$bench" --print --no-cache $args >"$work/lines.plain"
  if cmp -s "$work/lines.cached" "$work/lines.plain"; then
    echo "lines identical with and without the cache: $args ($(wc -l <"$work/lines.plain") lines)"
  else
    echo "LINES DIFFER with and without the cache: $args"; exit 1
  fi
done
set +f
rm -rf "$tree"

# Memory: 1,000 directories of 1,000 files against 10 of 100.
rss() { /usr/bin/time -v "$bench" "$1/" S 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'; }
mkdir "$work/small" "$work/big"
python3 "$shared/make-tree.py" "$work/small" 10 100
python3 "$shared/make-tree.py" "$work/big" 1000 1000
small=$(rss "$work/small"); big=$(rss "$work/big")
echo "peak resident size: 10x100 tree ${small} KiB, 1000x1000 tree ${big} KiB (difference $((big - small)) KiB)"
