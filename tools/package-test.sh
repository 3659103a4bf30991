#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages as a user meets them: builds them (make package, which
# runs dpkg-buildpackage), installs vormelak and vormelak-dbgsym with
# apt-get, runs the installed tour under a bare environment from a folder
# outside the checkout (HOME, the XDG folders and both profiles in a
# temporary folder), checks that the interpreter loaded the installed library,
# that it is stripped and its debug symbols are found by its build ID, and that
# the default message file gives the installed text; then writes the system
# profile /etc/vormelak/system.ini, purges the packages and checks that
# nothing they listed is left while that profile, the administrator's data,
# is kept. Runs as root (CI does).
# Usage: tools/package-test.sh
set -euo pipefail
# A grep on a pipe reads all its input (no -q): under pipefail, grep -q stopping at the
# first match would fail the pipeline when the writer is killed by SIGPIPE.
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "the package test installs a package: run it as root" >&2; exit 2; }
for package in vormelak vormelak-dbgsym; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep 'install ok installed' >/dev/null; then
    echo "$package is installed on this machine already; the package test would replace it" >&2
    exit 2
  fi
done
export DEBIAN_FRONTEND=noninteractive
apt() { apt-get -y -qq -o DPkg::Lock::Timeout=300 "$@"; }

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
work=$(mktemp -d /tmp/vormelak-package-test.XXXXXX)
installed=no
made_etc=no
cleanup() {
  [ "$installed" = yes ] && apt purge vormelak vormelak-dbgsym >/dev/null 2>&1
  [ "$made_etc" = yes ] && rm -rf /etc/vormelak
  rm -rf "$work"
}
trap cleanup EXIT

make -C "$root" package >"$work/package.log" 2>&1 || { cat "$work/package.log"; exit 1; }
version=$(sed -n 's/^project(vormelak VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb=$root/build-package/vormelak_${version}_${arch}.deb
dbgsym=$root/build-package/vormelak-dbgsym_${version}_${arch}.deb
[ -f "$deb" ] || { echo "make package made no $deb" >&2; exit 1; }
[ -f "$dbgsym" ] || { echo "make package made no $dbgsym" >&2; exit 1; }

# What the packages declare.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vormelak ] || fail "the package is named $(field Package)"
[ "$(field Version)" = "$version" ] || fail "the package's version is $(field Version), the project's $version"
grep -q 'libsqlite3-0' <<<"$(field Depends)" || fail "no dependency on the SQLite runtime: $(field Depends)"
grep -q 'regina-rexx' <<<"$(field Recommends)" || fail "the interpreter is not recommended: $(field Recommends)"
[ "$(field Suggests)" = "attr, desktop-file-utils" ] || fail "Suggests is [$(field Suggests)], not the tour's tools"
[ "$(field Multi-Arch)" = same ] || fail "Multi-Arch is [$(field Multi-Arch)]"
[ "$(field Section) $(field Priority)" = "interpreters optional" ] || fail "Section and Priority: $(field Section) $(field Priority)"
[ "$(dpkg-deb -f "$dbgsym" Depends)" = "vormelak (= $version)" ] ||
  fail "vormelak-dbgsym depends on [$(dpkg-deb -f "$dbgsym" Depends)]"

apt install "$deb" "$dbgsym" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
installed=yes
dpkg -L vormelak vormelak-dbgsym | sort -u >"$work/listed"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
library=/usr/lib/$multiarch/libvormelak.so
for file in "$library" "/usr/lib/$multiarch/libVORMELAK.so" /usr/share/vormelak/KVE001.MSG \
  /usr/share/doc/vormelak/README.md.gz /usr/share/doc/vormelak/changelog.gz \
  /usr/share/doc/vormelak/changelog.Debian.gz /usr/share/doc/vormelak/copyright \
  /usr/share/doc/vormelak/docs/reference.md.gz /usr/share/doc/vormelak/examples/tour.rexx \
  /usr/share/man/man7/vormelak.7.gz /usr/share/man/man3/SysFileTree.3rexx.gz \
  /usr/share/lintian/overrides/vormelak; do
  grep -qx "$file" "$work/listed" || fail "the package does not hold $file"
done
# Only the users' docs: no fuzzing notes, no benchmark report.
grep -E '/(fuzzing\.md|bench)' "$work/listed" && fail "the package holds developers' docs"
# changelog.gz is the project's own changelog, changelog.Debian.gz the packaging's.
zcat /usr/share/doc/vormelak/changelog.gz | cmp -s - "$root/CHANGELOG.md" || fail "changelog.gz is not CHANGELOG.md"
zcat /usr/share/doc/vormelak/changelog.Debian.gz | sed -n 1p | grep "^vormelak ($version)" >/dev/null ||
  fail "changelog.Debian.gz does not open with $version"
# ldconfig runs through the trigger, with no maintainer script of its own.
[ "$(dpkg-deb --info "$deb" triggers)" = "activate-noawait ldconfig" ] || fail "no ldconfig trigger"
for script in preinst postinst prerm postrm; do
  dpkg-deb --info "$deb" "$script" >/dev/null 2>&1 && fail "the package has a $script script"
done
# A function's manual page opens under its name, from the package, and the
# index finds it by its name and by a word of its summary (man-db's trigger
# updates the index on install; mandb brings it up to date here in case the
# trigger left that for later).
page=$(man -w SysFileTree 2>/dev/null) || true
xargs -r -n1 readlink -f <"$work/listed" >"$work/resolved"
grep -qx "$(readlink -f "${page:-none}")" "$work/resolved" ||
  fail "man SysFileTree opens no page of the package: [$page]"
MANWIDTH=80 man SysFileTree 2>/dev/null | grep '^SysFileTree(3rexx) ' >/dev/null || fail "man SysFileTree does not open its page"
mandb -q 2>/dev/null || true
man -k sysini 2>/dev/null | grep '^SysIni (' >/dev/null || fail "man -k sysini does not find the page: $(man -k sysini 2>&1)"
apropos -l profile 2>/dev/null | grep '^SysIni (3rexx) ' >/dev/null || fail "apropos profile does not find SysIni: $(apropos profile 2>&1)"
# The library file says which release it is.
LC_ALL=C grep -qaF "VORMELAK $version" "$library" || fail "$library holds no text 'VORMELAK $version'"
[ "$(readlink "/usr/lib/$multiarch/libVORMELAK.so")" = libvormelak.so ] || fail "libVORMELAK.so is no link to libvormelak.so"
# Stripped, with its debug symbols in vormelak-dbgsym under its build ID.
readelf -S -W "$library" | grep -E ' \.(debug_info|symtab) ' >/dev/null && fail "$library is not stripped"
build_id=$(readelf -n "$library" | sed -n 's/^ *Build ID: //p')
debug=/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
grep -qx "$debug" "$work/listed" || fail "vormelak-dbgsym holds no $debug for the library's build ID [$build_id]"
[ -f "$debug" ] && { readelf -S -W "$debug" | grep ' \.debug_info ' >/dev/null || fail "$debug holds no debug information"; }

# The installed tour and check script, run as a user would: a bare environment,
# a folder of its own, no terminal, everything personal in the temporary folder.
mkdir -p "$work/run" "$work/home" "$work/config" "$work/data" "$work/cache" "$work/state" "$work/runtime"
chmod 0700 "$work/runtime"
cp "$root/tools/installed-check.rexx" "$work/check.rexx"
bare() {
  (cd "$work/run" && env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" \
    XDG_RUNTIME_DIR="$work/runtime" VORMELAK_USER_PROFILE="$work/user.ini" \
    VORMELAK_SYSTEM_PROFILE="$work/system.ini" "$@" </dev/null)
}
if ! bare LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld" timeout 300 setsid -w regina \
  /usr/share/doc/vormelak/examples/tour.rexx >"$work/tour.txt" 2>&1; then
  fail "the installed tour failed:"
  cat "$work/tour.txt"
fi
grep -q 'the tour is over' "$work/tour.txt" || fail "the tour did not run to its end"
head -1 "$work/tour.txt" | grep "^VORMELAK $version loaded from " >/dev/null || fail "the tour does not open with VORMELAK $version"
sed 's/^/  tour: /' "$work/tour.txt"
# Every copy of the module the loader started was the installed one (the
# loader may name it through /lib, which is /usr/lib on a merged-/usr system).
started=$(cat "$work"/ld.* | sed -n 's/.*calling init: \(.*[Vv][Oo][Rr][Mm][Ee][Ll][Aa][Kk].*\)/\1/p' |
  xargs -r -n1 readlink -f | sort -u)
[ "$started" = "$(readlink -f "$library")" ] || fail "the loader started [$started], not the installed $library"

output=$(bare timeout 60 setsid -w regina "$work/check.rexx")
[ "$(grep '^mapped ' <<<"$output")" = "mapped $library" ] ||
  fail "the interpreter mapped another library: $output"
expected=$(sed -n 's/^2 //p' "$root/messages/KVE001.msgs")
[ "$(sed -n 's/^message //p' <<<"$output")" = "$expected" ] ||
  fail "message 2 is not the installed text [$expected]: $output"

# The system profile that SysIni('SYSTEM', ...) writes (here as root, in its
# default place) is the administrator's data, not the package's: it is kept
# on purge. A machine that has /etc/vormelak already is left alone.
system_ini=/etc/vormelak/system.ini
if [ -e /etc/vormelak ]; then
  echo "skipped: /etc/vormelak is there already, so the kept system profile is not checked"
else
  made_etc=yes
  cat >"$work/system.rexx" <<'REXX'
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
say 'wrote' SysIni('SYSTEM', 'package-test', 'kept', 'after the purge')
REXX
  (cd "$work/run" && env -i PATH=/usr/bin:/bin HOME="$work/home" timeout 60 regina "$work/system.rexx") \
    >"$work/system.txt" 2>&1 || fail "writing the system profile failed: $(cat "$work/system.txt")"
  [ -f "$system_ini" ] || fail "SysIni('SYSTEM', ...) wrote no $system_ini: $(cat "$work/system.txt")"
  grep -qx "$system_ini" "$work/listed" && fail "the package lists $system_ini"
  cp "$system_ini" "$work/system.before" 2>/dev/null || true
fi

# Purged, nothing it listed is left: no file or link, and none of its own folders.
apt purge vormelak vormelak-dbgsym >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; exit 1; }
installed=no
if [ "$made_etc" = yes ]; then
  cmp -s "$system_ini" "$work/system.before" || fail "the purge did not keep the system profile $system_ini as it was"
fi
while IFS= read -r path; do
  if [ -L "$path" ] || { [ -e "$path" ] && [ ! -d "$path" ]; }; then fail "left after the purge: $path"; fi
  case "$path" in
    */vormelak | */vormelak/*) [ ! -e "$path" ] || fail "left after the purge: $path" ;;
  esac
done <"$work/listed"
for package in vormelak vormelak-dbgsym; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep 'install ok installed' >/dev/null; then
    fail "$package is still installed after the purge"
  fi
done

[ "$failures" -eq 0 ] &&
  echo "packages vormelak and vormelak-dbgsym $version: built, installed, the tour ran on the installed library, purged clean, the system profile kept"
exit $((failures > 0))
