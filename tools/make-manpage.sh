#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the manual page vormelak(7) from docs/reference.md with pandoc. The
# page's own title gives way to the NAME and SYNOPSIS that a manual page opens
# with (NAME lists every function, so that `man -k` finds the page by any of
# them), section titles are in capitals as manual pages have them, links become
# their text (a terminal cannot follow them) and each example's output is
# marked as such; all the rest is the reference as it stands. The footer shows
# the version (CMakeLists.txt) and the date of the newest release
# (CHANGELOG.md), so the same sources always give the same page.
# Usage: make-manpage.sh PANDOC SOURCE-DIR OUTPUT
set -euo pipefail
pandoc=$1
source=$2
output=$3
reference=$source/docs/reference.md
version=$(sed -n 's/^project(vormelak VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
date=$(sed -n 's/^## \[[0-9][0-9.]*\] - \([0-9-]*\).*/\1/p' "$source/CHANGELOG.md" | head -1)
[ -n "$version" ] && [ -n "$date" ] || { echo "no version or release date found in $source" >&2; exit 1; }
names=$(grep -o 'ENTRY("[A-Za-z]*"' "$source/src/frame/entries.h" | sed 's/ENTRY("//; s/"//' | paste -sd, | sed 's/,/, /g')

{
  printf '## NAME\n\nvormelak, %s - external functions for REXX scripts on Linux\n\n' "$names"
  printf '## SYNOPSIS\n\n'
  printf '```\ncall RxFuncAdd '\''SysLoadFuncs'\'', '\''vormelak'\'', '\''SysLoadFuncs'\''\ncall SysLoadFuncs\n```\n\n'
  sed -e '1{/^# /d;}' \
      -e '/^## /s/.*/\U&/' \
      -e 's/\[\([^]]*\)\]([^)]*)/\1/g' \
      -e 's/^```text output$/It prints:\n\n```text/' \
      -e 's/^```\([a-z]*\) .*/```\1/' "$reference"
} | "$pandoc" -f markdown-smart -t man -s --columns=64 --shift-heading-level-by=-1 \
      -M title=VORMELAK -M section=7 -M date="$date" -M footer="vormelak $version" \
      -M header="VORMELAK functions for REXX" -o "$output.tmp"
# pandoc gives a table 70 ens whatever the page's width: cut that to 60, which
# fits an 80-column terminal with the indent and the gaps between columns, and
# set table text flush left, as its narrow columns cannot be justified.
perl -pi -e 's/lw\(([0-9.]+)n\)/sprintf("lw(%.1fn)", $1 * 60 \/ 70)/ge;
             s/^\.TS$/.ad l\n.TS/; s/^\.TE$/.TE\n.ad b/' "$output.tmp"
mv "$output.tmp" "$output"
