#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package as a user meets it: builds it (make package), installs it
# with apt-get, runs the installed tour under a bare environment from a folder
# outside the checkout (HOME, the XDG folders and both profiles in a
# temporary folder), checks that the interpreter loaded the installed library
# and that the default message file gives the installed text, then purges the
# package and checks that nothing it listed is left. Runs as root (CI does).
# Usage: tools/package-test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "the package test installs a package: run it as root" >&2; exit 2; }
if dpkg-query -W -f='${Status}' vormelak 2>/dev/null | grep -q 'install ok installed'; then
  echo "vormelak is installed on this machine already; the package test would replace it" >&2
  exit 2
fi
export DEBIAN_FRONTEND=noninteractive
apt() { apt-get -y -qq -o DPkg::Lock::Timeout=300 "$@"; }

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
work=$(mktemp -d /tmp/vormelak-package-test.XXXXXX)
installed=no
cleanup() {
  [ "$installed" = yes ] && apt purge vormelak >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

make -C "$root" package >"$work/package.log" 2>&1 || { cat "$work/package.log"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build-package/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$root/build-package/vormelak_${version}_${arch}.deb
[ -f "$deb" ] || { echo "make package made no $deb" >&2; exit 1; }

# What the package declares.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vormelak ] || fail "the package is named $(field Package)"
[ "$(field Version)" = "$version" ] || fail "the package's version is $(field Version), the project's $version"
grep -q 'libsqlite3-0' <<<"$(field Depends)" || fail "no dependency on the SQLite runtime: $(field Depends)"
grep -q 'regina-rexx' <<<"$(field Recommends)" || fail "the interpreter is not recommended: $(field Recommends)"

apt install "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
installed=yes
dpkg -L vormelak | sort >"$work/listed"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
library=/usr/lib/$multiarch/libvormelak.so
for file in "$library" "/usr/lib/$multiarch/libVORMELAK.so" /usr/share/vormelak/KVE001.MSG \
  /usr/share/doc/vormelak/README.md.gz /usr/share/doc/vormelak/changelog.gz \
  /usr/share/doc/vormelak/changelog.Debian.gz /usr/share/doc/vormelak/copyright \
  /usr/share/doc/vormelak/docs/reference.md.gz /usr/share/doc/vormelak/examples/tour.rexx \
  /usr/share/man/man7/vormelak.7.gz /usr/share/man/man3/SysFileTree.3rexx.gz; do
  grep -qx "$file" "$work/listed" || fail "the package does not hold $file"
done
# Only the users' docs: no fuzzing notes, no benchmark report.
grep -E '/(fuzzing\.md|bench)' "$work/listed" && fail "the package holds developers' docs"
# ldconfig runs through the trigger, with no maintainer script of its own.
[ "$(dpkg-deb --info "$deb" triggers)" = "activate-noawait ldconfig" ] || fail "no ldconfig trigger"
for script in preinst postinst prerm postrm; do
  dpkg-deb --info "$deb" "$script" >/dev/null 2>&1 && fail "the package has a $script script"
done
# A function's manual page opens under its name, and the index finds it by a
# word of its summary (man-db's trigger updates the index on install; mandb
# brings it up to date here in case the trigger left that for later).
MANWIDTH=80 man SysFileTree 2>/dev/null | grep -q '^SysFileTree(3rexx) ' || fail "man SysFileTree does not open its page"
mandb -q 2>/dev/null || true
apropos -l profile 2>/dev/null | grep -q '^SysIni (3rexx) ' || fail "apropos profile does not find SysIni: $(apropos profile 2>&1)"
# The library file says which release it is.
LC_ALL=C grep -qaF "VORMELAK $version" "$library" || fail "$library holds no text 'VORMELAK $version'"
[ "$(readlink "/usr/lib/$multiarch/libVORMELAK.so")" = libvormelak.so ] || fail "libVORMELAK.so is no link to libvormelak.so"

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
head -1 "$work/tour.txt" | grep -q "^VORMELAK $version loaded from " || fail "the tour does not open with VORMELAK $version"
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

# Purged, nothing it listed is left: no file or link, and none of its own folders.
apt purge vormelak >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; exit 1; }
installed=no
while IFS= read -r path; do
  if [ -L "$path" ] || { [ -e "$path" ] && [ ! -d "$path" ]; }; then fail "left after the purge: $path"; fi
  case "$path" in
    */vormelak | */vormelak/*) [ ! -e "$path" ] || fail "left after the purge: $path" ;;
  esac
done <"$work/listed"
if dpkg-query -W -f='${Status}' vormelak 2>/dev/null | grep -q 'install ok installed'; then
  fail "vormelak is still installed after the purge"
fi

[ "$failures" -eq 0 ] &&
  echo "package vormelak $version: built, installed, the tour ran on the installed library, purged clean"
exit $((failures > 0))
