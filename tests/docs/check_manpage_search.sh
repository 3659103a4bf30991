#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The pages of docs/man as a user meets them once installed: laid out as a
# manual tree (man3, man7) in a temporary folder, indexed there by mandb, and
# looked up through MANPATH alone, so nothing is installed and nothing of the
# machine's own manual is read. whatis gives each function its own summary,
# apropos finds pages by a word of it, and man opens a function's page by
# section 3, by 3rexx and without a section, in any case.
# Usage: check_manpage_search.sh MAN-DIR
set -u
pages=$(cd "$1" && pwd)
tree=$(mktemp -d /tmp/vormelak-manpath.XXXXXX)
trap 'rm -rf "$tree"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

mkdir "$tree/man3" "$tree/man7"
cp "$pages"/*.3rexx "$tree/man3/"
cp "$pages/vormelak.7" "$tree/man7/"
if ! HOME=$tree timeout 300 mandb -q -c "$tree" >"$tree/mandb.log" 2>&1; then
  echo "mandb cannot index $tree:"
  cat "$tree/mandb.log"
  exit 1
fi
export MANPATH=$tree MANWIDTH=80 COLUMNS=200 LC_ALL=C.UTF-8
unset MANSECT MANOPT

# The summary whatis gives a page: the text after "NAME (SECTION) - ".
summary() { whatis -l "$1" 2>/dev/null | sed -n "s/^$1 ($2) *- //p"; }
# The first line of the page man opens.
opened() { man "$@" 2>/dev/null | head -1; }

[ "$(summary SysIni 3rexx)" = "read, write and list profile values" ] ||
  fail "whatis SysIni gives: $(whatis SysIni 2>&1)"
[ "$(summary vormelak 7)" = "external functions for REXX scripts on Linux" ] ||
  fail "whatis vormelak gives: $(whatis vormelak 2>&1)"
# Each function's own summary, none the overview's.
for page in "$pages"/*.3rexx; do
  name=$(basename "$page" .3rexx)
  text=$(summary "$name" 3rexx)
  [ -n "$text" ] && [ "$text" != "$(summary vormelak 7)" ] || fail "whatis $name gives: $(whatis "$name" 2>&1)"
done

apropos -l profile 2>/dev/null | grep -q '^SysIni (3rexx) ' || fail "apropos profile gives: $(apropos profile 2>&1)"
desktop=$(apropos -l "desktop entry" 2>/dev/null | sed 's/ .*//' | sort | paste -sd' ')
for name in SysCreateObject SysDestroyObject SysSetIcon SysSetObjectData; do
  grep -qw "$name" <<<"$desktop" || fail "apropos \"desktop entry\" does not find $name: $desktop"
done
man -k sysini 2>/dev/null | grep -q '^SysIni (3rexx) ' || fail "man -k sysini gives: $(man -k sysini 2>&1)"

for way in "3 SysFileTree" "3rexx SysFileTree" "SysFileTree" "sysfiletree"; do
  # shellcheck disable=SC2086
  first=$(opened $way)
  [[ "$first" == "SysFileTree(3rexx) "* ]] || fail "man $way opens: $first"
done
first=$(opened vormelak)
[[ "$first" == "VORMELAK(7) "* ]] || fail "man vormelak opens: $first"
[[ "$(opened 7 vormelak)" == "VORMELAK(7) "* ]] || fail "man 7 vormelak opens: $(opened 7 vormelak)"

[ "$failed" -eq 0 ] && echo "whatis, apropos and man find the 31 function pages and vormelak(7) through MANPATH"
exit $failed
