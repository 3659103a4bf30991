#!/usr/bin/env bash
# Makes the manual page vormelak(7) from docs/reference.md with pandoc. The
# page's own title gives way to the NAME and SYNOPSIS that a manual page opens
# with, section titles are in capitals as manual pages have them, links become
# their text (a terminal cannot follow them) and each example's output is
# marked as such; all the rest is the reference as it stands.
# Usage: make-manpage.sh PANDOC REFERENCE OUTPUT [VERSION]
set -euo pipefail
pandoc=$1
reference=$2
output=$3
version=${4:-}

{
  printf '## NAME\n\nvormelak - external functions for REXX scripts on Linux\n\n'
  printf '## SYNOPSIS\n\n'
  printf '```\ncall RxFuncAdd '\''SysLoadFuncs'\'', '\''vormelak'\'', '\''SysLoadFuncs'\''\ncall SysLoadFuncs\n```\n\n'
  sed -e '1{/^# /d;}' \
      -e '/^## /s/.*/\U&/' \
      -e 's/\[\([^]]*\)\]([^)]*)/\1/g' \
      -e 's/^```text output$/It prints:\n\n```text/' \
      -e 's/^```\([a-z]*\) .*/```\1/' "$reference"
} | "$pandoc" -f markdown-smart -t man -s --shift-heading-level-by=-1 \
      -M title=VORMELAK -M section=7 -M footer="vormelak${version:+ $version}" \
      -M header="VORMELAK functions for REXX" -o "$output.tmp"
mv "$output.tmp" "$output"
