#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SysFileTree, with options B and F (both with S), side by side with the floor
# listing, with find and with fd, warm cache, medians of several runs; then
# the memory of a big tree against a small one. Below 4 cores the trees are a
# tenth of the size (VORMELAK_BENCH_DIRS sets the directories of the tree).
# Usage: bench/run-filetree.sh [RUNS]   (after `make bench`)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build-bench"
# The shared yardsticks sit beside the project (or beside its worktrees).
. "$here/lib.sh"
shared=$(yardsticks "$root")
runs=${1:-7}
dirs=$(tree_dirs)
work=$(mktemp -d /tmp/vormelak-tree-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

g++ -O2 -o "$work/floor" "$shared/floor.cpp"
bench="$build/bench/filetree_bench"
[ -x "$bench" ] || { echo "run make bench first" >&2; exit 1; }
tree="$work/tree"
mkdir "$tree"
python3 "$shared/make-tree.py" "$tree" "$dirs"
export LD_LIBRARY_PATH="$build"

# fd (Debian's fd-find) lists what find lists, with a stat per file (--size),
# on one core and on all.
fd=$(command -v fdfind || command -v fd || true)

# Warm the cache.
"$work/floor" "$tree" >/dev/null
"$bench" "$tree/" BS >/dev/null
"$bench" "$tree/" FS >/dev/null
find "$tree" >/dev/null

: >"$work/floor.t"; : >"$work/treeB.t"; : >"$work/treeF.t"; : >"$work/plain.t"; : >"$work/find.t"
: >"$work/findutc.t"; : >"$work/rexx.t"; : >"$work/rexxfind.t"; : >"$work/ratioB.t"; : >"$work/ratioF.t"
: >"$work/fd1.t"; : >"$work/fdn.t"
for ((i = 0; i < runs; i++)); do
  f=$("$work/floor" "$tree" | field seconds)
  b=$("$bench" "$tree/" BS | field seconds)
  fs=$("$bench" "$tree/" FS | field seconds)
  echo "$f" >>"$work/floor.t"; echo "$b" >>"$work/treeB.t"; echo "$fs" >>"$work/treeF.t"
  awk "BEGIN {print $b / $f}" >>"$work/ratioB.t"; awk "BEGIN {print $fs / $f}" >>"$work/ratioF.t"
  "$bench" --no-cache "$tree/" BS | field seconds >>"$work/plain.t"
  (unset TZ; seconds find "$tree" -printf '%TD %TH:%TM %s %p\n') >>"$work/find.t"
  TZ=UTC seconds find "$tree" -printf '%TD %TH:%TM %s %p\n' >>"$work/findutc.t"
  if [ -n "$fd" ]; then
    seconds "$fd" -HI --size -1t -j1 . "$tree" >>"$work/fd1.t"
    seconds "$fd" -HI --size -1t -j"$(nproc)" . "$tree" >>"$work/fdn.t"
  fi
  (unset TZ; regina "$here/filetree.rexx" vormelak "$tree" | awk '{print $2 + 0}') >>"$work/rexx.t"
  (unset TZ; regina "$here/filetree.rexx" find "$tree" | awk '{print $2 + 0}') >>"$work/rexxfind.t"
done
floor=$(median <"$work/floor.t"); oursB=$(median <"$work/treeB.t"); oursF=$(median <"$work/treeF.t")
plain=$(median <"$work/plain.t"); find=$(median <"$work/find.t"); findutc=$(median <"$work/findutc.t")
rexx=$(median <"$work/rexx.t"); rexxfind=$(median <"$work/rexxfind.t")
ratioB=$(median <"$work/ratioB.t"); ratioF=$(median <"$work/ratioF.t")
two() { awk "BEGIN {printf \"%.2f\", $1}"; }
echo "tree of $(find "$tree" -mindepth 1 | wc -l) entries, medians of $runs runs (seconds), $(nproc) cores"
echo "floor                         $floor"
echo "SysFileTree BS in-process     $oursB   (x$(ratio "$oursB" "$floor") of the floor; median ratio of a round x$(two "$ratioB"))"
echo "SysFileTree FS in-process     $oursF   (x$(ratio "$oursF" "$floor") of the floor; median ratio of a round x$(two "$ratioF"))"
echo "  BS with the cache off       $plain   (x$(ratio "$plain" "$floor") of the floor)"
echo "find -printf, TZ unset        $find   (SysFileTree BS is x$(ratio "$find" "$oursB") faster)"
echo "find -printf, TZ=UTC          $findutc   (SysFileTree BS is x$(ratio "$findutc" "$oursB") faster)"
if [ -n "$fd" ]; then
  fd1=$(median <"$work/fd1.t"); fdn=$(median <"$work/fdn.t")
  echo "fd --size, 1 thread           $fd1   (SysFileTree BS is x$(ratio "$fd1" "$oursB") faster)"
  echo "fd --size, $(nproc) threads        $fdn   (SysFileTree BS is x$(ratio "$fdn" "$oursB") faster)"
else
  echo "fd: not installed (apt-get install fd-find)"
fi
echo "regina, SysFileTree           $rexx"
echo "regina, find with output stem $rexxfind   (SysFileTree script is x$(ratio "$rexxfind" "$rexx") faster)"

# The cached search gives exactly the lines of the plain one. The arguments
# are split at blanks but not expanded as file names.
set -f
for args in "$tree/ BS" "$tree/ FS" "$tree/*.txt ST" "$tree/*.txt FST" "$tree/d00? SB" "$tree/.* SO" \
  "$tree/d001/e001/* F" "$tree/d001/ D" "$tree/d001/ DS"; do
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
# A relative search gives the lines of the absolute one: the full names made
# from the working directory match those made from the parent's.
for options in BS FS; do
  "$bench" --print "$tree/" "$options" >"$work/lines.absolute"
  (cd "$work" && "$bench" --print tree/ "$options") >"$work/lines.relative"
  if cmp -s "$work/lines.absolute" "$work/lines.relative"; then
    echo "lines identical for a relative and an absolute search: $options"
  else
    echo "LINES DIFFER for a relative and an absolute search: $options"; exit 1
  fi
done
set +f
rm -rf "$tree"

# Memory: 1,000 directories of 1,000 files (100 below 4 cores) against 10 of 100.
rss() { /usr/bin/time -v "$bench" "$1/" S 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'; }
bigdirs=$((dirs / 10))
mkdir "$work/small" "$work/big"
python3 "$shared/make-tree.py" "$work/small" 10 100
python3 "$shared/make-tree.py" "$work/big" "$bigdirs" 1000
small=$(rss "$work/small"); big=$(rss "$work/big")
echo "peak resident size: 10x100 tree ${small} KiB, ${bigdirs}x1000 tree ${big} KiB (difference $((big - small)) KiB)"
