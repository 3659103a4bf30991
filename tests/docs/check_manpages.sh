#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages kept in docs/man: the overview vormelak(7) and one page in
# section 3rexx for every function of the library (src/frame/entries.h, names
# matched in any case, as REXX reads them), and no other page. Each opens with
# man -l without errors or warnings, under its own title, with the sections a
# reader looks for.
# Usage: check_manpages.sh MAN-DIR ENTRIES_H
set -u
pages=$1
entries=$2
out=$(mktemp -d /tmp/vormelak-man.XXXXXX)
trap 'rm -rf "$out"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Opens, silently, as TITLE(SECTION), holding each of the sections named.
check_page() {
  local page=$1 title=$2 sections=$3 section
  if ! MANWIDTH=80 timeout 60 man --no-hyphenation --no-justification -l "$page" >"$out/page.txt" 2>"$out/errors.txt"; then
    fail "man -l $page fails: $(cat "$out/errors.txt")"
    return
  fi
  [ -s "$out/errors.txt" ] && fail "man -l $page reports: $(cat "$out/errors.txt")"
  # Nothing for groff to warn about either: no table wider than the page, no
  # line it cannot adjust.
  MANWIDTH=80 timeout 60 man --warnings -l "$page" >/dev/null 2>"$out/warnings.txt"
  [ -s "$out/warnings.txt" ] && fail "man --warnings -l $page warns: $(cat "$out/warnings.txt")"
  head -1 "$out/page.txt" | grep -q "^$title " || fail "$page does not open as $title: $(head -1 "$out/page.txt")"
  while IFS= read -r section; do
    grep -qx "$section" "$out/page.txt" || fail "$page has no section $section"
  done <<<"$sections"
}

check_page "$pages/vormelak.7" 'VORMELAK(7)' $'NAME\nSYNOPSIS\nDESCRIPTION\nFUNCTIONS\nRETURN CODES\nTROUBLESHOOTING\nSEE ALSO'

count=0
expected=vormelak.7
while read -r name; do
  count=$((count + 1))
  page=$(find "$pages" -maxdepth 1 -iname "$name.3rexx" | head -1)
  if [ -z "$page" ]; then
    fail "no page $name.3rexx"
    continue
  fi
  expected+=$'\n'$(basename "$page")
  title=$(basename "$page" .3rexx)
  check_page "$page" "$title(3rexx)" $'NAME\nSYNOPSIS\nDESCRIPTION\nRETURN VALUE\nERRORS\nEXAMPLES\nSEE ALSO'
  # The overview lists it among the functions.
  MANWIDTH=80 man --no-hyphenation -l "$pages/vormelak.7" 2>/dev/null | grep -q "$title(3rexx)" ||
    fail "vormelak(7) does not name $title(3rexx)"
done < <(grep -o 'ENTRY("[A-Za-z]*"' "$entries" | sed 's/.*("//; s/"//')
[ "$count" -eq 31 ] || fail "entries.h gave $count names, not 31"
present=$(cd "$pages" && ls | sort)
[ "$present" = "$(sort <<<"$expected")" ] ||
  fail "docs/man holds other pages than the functions' and the overview: $(comm -3 <(echo "$present") <(sort <<<"$expected") | tr '\n' ' ')"

[ "$failed" -eq 0 ] && echo "man -l opens vormelak(7) and the $count function pages, silently"
exit $failed
