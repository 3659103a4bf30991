#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page opens with man -l, without errors or warnings, and gives every function
# of the library (src/frame/entries.h) a subsection of its own: a heading line
# holding the name alone (in any case, as REXX reads names).
# Usage: check_manpage.sh MANPAGE ENTRIES_H
set -u
page=$1
entries=$2
out=$(mktemp -d /tmp/vormelak-man.XXXXXX)
trap 'rm -rf "$out"' EXIT

if ! MANWIDTH=80 timeout 60 man --no-hyphenation --no-justification -l "$page" >"$out/page.txt" 2>"$out/errors.txt"; then
  echo "man -l $page fails:"
  cat "$out/errors.txt"
  exit 1
fi
if grep -qi 'error' "$out/errors.txt"; then
  echo "man -l $page reports errors:"
  cat "$out/errors.txt"
  exit 1
fi
# Nothing for groff to warn about either: no table wider than the page, no line
# it cannot adjust.
MANWIDTH=80 timeout 60 man --warnings -l "$page" >/dev/null 2>"$out/warnings.txt"
if [ -s "$out/warnings.txt" ]; then
  echo "man --warnings -l $page warns:"
  cat "$out/warnings.txt"
  exit 1
fi
head -1 "$out/page.txt" | grep -q '^VORMELAK(7) ' || { echo "the page does not open as VORMELAK(7)"; exit 1; }
grep -q '^NAME$' "$out/page.txt" || { echo "the page has no NAME section"; exit 1; }

failed=0
count=0
while read -r name; do
  count=$((count + 1))
  # A subsection heading is indented by three blanks.
  if ! grep -qix "   $name" "$out/page.txt"; then
    echo "no subsection for $name"
    failed=1
  fi
done < <(grep -o 'ENTRY("[A-Za-z]*"' "$entries" | sed 's/.*("//; s/"//')
[ "$count" -eq 31 ] || { echo "entries.h gave $count names, not 31"; exit 1; }
[ "$failed" -eq 0 ] && echo "man -l shows all $count functions"
exit $failed
