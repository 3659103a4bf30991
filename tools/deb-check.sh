#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian packages as Debian would: lintian, at every level and
# pedantic, must print nothing for the source package, vormelak and
# vormelak-dbgsym (each accepted tag is overridden, with its reason, in
# debian/lintian-overrides or debian/source/lintian-overrides), and
# hardening-check must find the library built with the stack protector,
# _FORTIFY_SOURCE, full RELRO with BIND_NOW and control-flow protection.
#
# The library is built with -fcf-protection and linked without the C
# library's crti.o and crtn.o, which carry no mark on some systems (Debian 12),
# so that it is marked as protected (CMakeLists.txt says why); hardening-check
# checks the mark on amd64, where the protection exists.
# Usage: tools/deb-check.sh [CHANGES]   (default: the one `make package` made)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
changes=${1:-}
arch=$(dpkg --print-architecture)
if [ -z "$changes" ]; then
  version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
  changes=$root/build-package/vormelak_${version}_${arch}.changes
fi
[ -f "$changes" ] || { echo "no $changes: run make package" >&2; exit 2; }
deb=$(dirname "$changes")/$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(vormelak_[^ ]*\.deb\)$/\1/p' "$changes")
[ -f "$deb" ] || { echo "$changes lists no vormelak package" >&2; exit 2; }
work=$(mktemp -d /tmp/vormelak-deb-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# lintian warns on stderr that it runs as root; anything else there is shown.
if ! lintian -I -E --pedantic "$changes" >"$work/lintian" 2>"$work/lintian.err"; then
  echo "FAILED: lintian could not check $changes:"
  cat "$work/lintian.err"
  failures=$((failures + 1))
fi
if [ -s "$work/lintian" ]; then
  echo "FAILED: lintian reports:"
  cat "$work/lintian"
  failures=$((failures + 1))
fi

dpkg-deb -x "$deb" "$work/tree"
library=$(find "$work/tree" -name libvormelak.so -type f)
cf=()
[ "$arch" = amd64 ] || cf=(--nocfprotection)
if ! hardening-check "${cf[@]}" "$library" >"$work/hardening" 2>&1; then
  echo "FAILED: hardening-check:"
  cat "$work/hardening"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "$(basename "$changes"): lintian silent on the source and both packages, library hardened"
exit $((failures > 0))
