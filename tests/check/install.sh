#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the built tree into a staging folder (DESTDIR) under a prefix of its
# own, as `make install` does (stripped), checks what landed where (the users'
# docs and no others) and that the installed library, run from
# there, finds the installed message file; installs a second time, then
# uninstalls and checks that nothing installed is left, while a file the
# install did not put there stays.
# Usage: install.sh BUILD-DIR SOURCE-DIR
set -euo pipefail
build=$(cd "${1:?usage: install.sh BUILD-DIR SOURCE-DIR}" && pwd)
source=$(cd "${2:?usage: install.sh BUILD-DIR SOURCE-DIR}" && pwd)
work=$(mktemp -d /tmp/vormelak-install-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
prefix=/opt/staged
root=$stage$prefix
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

install_tree() { DESTDIR=$stage cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log"; }
install_tree || { cat "$work/install.log"; exit 1; }

# The library where the build's configuration puts it (lib, or lib/<multiarch> for /usr).
library=$(find "$root" -name libvormelak.so -type f)
[ -n "$library" ] || { fail "no libvormelak.so under $root"; exit 1; }
libdir=$(dirname "$library")
[ "$(readlink "$libdir/libVORMELAK.so")" = libvormelak.so ] || fail "libVORMELAK.so is no link to libvormelak.so"
for file in share/vormelak/KVE001.MSG share/doc/vormelak/README.md share/doc/vormelak/CHANGELOG.md \
  share/doc/vormelak/SECURITY.md share/doc/vormelak/LICENSE share/doc/vormelak/docs/reference.md \
  share/doc/vormelak/docs/host.md share/doc/vormelak/examples/tour.rexx share/vormelak/installed-files; do
  [ -f "$root/$file" ] || fail "$file is not installed"
done
# Only the users' docs: not the fuzzing notes, the benchmark report or the
# contributors' guide.
others=$(cd "$root/share/doc/vormelak" && find . \( -name 'fuzzing*' -o -path './bench*' -o -name 'CONTRIBUTING*' \) -print)
[ -z "$others" ] || fail "docs for developers are installed: $others"
# Stripped: no debug information and no symbol table beyond the dynamic one.
readelf -S -W "$library" | grep -qE ' \.(debug_info|symtab) ' && fail "the installed library is not stripped"
[ "$(stat -c %s "$library")" -lt "$(stat -c %s "$build/libvormelak.so")" ] ||
  fail "the installed library is no smaller than the built one"
if [ -f "$source/docs/reference.md" ]; then
  [ -f "$root/share/man/man7/vormelak.7" ] || fail "the overview's manual page is not installed"
  [ -f "$root/share/man/man3/SysFileTree.3rexx" ] || fail "the functions' manual pages are not installed"
fi
cmp -s "$build/KVE001.MSG" "$root/share/vormelak/KVE001.MSG" || fail "the installed message file is not the built one"
# Every installed file is listed for uninstalling, and nothing else.
(cd "$stage" && find . ! -type d | sed 's/^\.//' | sort) >"$work/present"
diff "$work/present" "$root/share/vormelak/installed-files" >"$work/listed.diff" ||
  { fail "the list of installed files differs from what is there:"; cat "$work/listed.diff"; }

# The installed library alone: nothing beside it, so the message file can only
# come from the installed share/vormelak.
mkdir "$work/run"
expected=$(sed -n 's/^2 //p' "$source/messages/KVE001.msgs")
output=$(cd "$work/run" && env -i PATH=/usr/bin:/bin HOME="$work/run" LD_LIBRARY_PATH="$libdir" \
  timeout 60 regina "$source/tools/installed-check.rexx")
[ "$(grep '^mapped ' <<<"$output")" = "mapped $library" ] ||
  fail "the installed library was not the one loaded: $output"
[ "$(sed -n 's/^message //p' <<<"$output")" = "$expected" ] ||
  fail "message 2 is not the installed text: $output"

# A second install lists the same files once; a file of the user's own in the
# project's data folder survives the uninstall, and so does that folder.
install_tree || { cat "$work/install.log"; exit 1; }
[ "$(sort -u "$root/share/vormelak/installed-files" | wc -l)" -eq "$(wc -l <"$root/share/vormelak/installed-files")" ] ||
  fail "a second install lists a file twice"
echo mine >"$root/share/vormelak/mine.txt"
# A line of the list naming something outside the prefix is not followed.
mkdir -p "$stage/etc" && echo keep >"$stage/etc/outside"
printf '%s\n' /etc/outside "$prefix/../../etc/outside" >>"$root/share/vormelak/installed-files"
cmake -DPREFIX="$prefix" -DDESTDIR="$stage" -P "$source/cmake/uninstall.cmake" >"$work/uninstall.log" ||
  { cat "$work/uninstall.log"; exit 1; }
left=$(cd "$stage" && find . ! -type d | sort)
[ "$left" = $'./etc/outside\n./opt/staged/share/vormelak/mine.txt' ] || fail "after uninstalling, these are left: $left"
rm "$root/share/vormelak/mine.txt" "$stage/etc/outside"
rmdir "$stage/etc"
rmdir "$root/share/vormelak" 2>/dev/null || true
left=$(cd "$stage" && find . -name '*vormelak*')
[ -z "$left" ] || fail "folders of the project are left: $left"

# Nothing installed there: a clear refusal, not a silent success.
if cmake -DPREFIX="$prefix" -DDESTDIR="$stage" -P "$source/cmake/uninstall.cmake" >/dev/null 2>&1; then
  fail "uninstalling where nothing is installed reports success"
fi

[ "$failures" -eq 0 ] && echo "install, second install and uninstall: as expected"
exit $((failures > 0))
