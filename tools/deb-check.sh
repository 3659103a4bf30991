#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian package as Debian would: lintian, at every level and
# pedantic, must print nothing (each accepted info or warning is overridden,
# with its reason, in debian/lintian-overrides), and hardening-check must
# find the library built with the stack protector, _FORTIFY_SOURCE and full
# RELRO with BIND_NOW. Control-flow protection is not checked: this release
# of dpkg-buildflags does not give it on amd64 (nor stack clash protection,
# which hardening-check reports but does not fail on).
# Usage: tools/deb-check.sh [DEB]   (default: the one `make package` made)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=${1:-}
if [ -z "$deb" ]; then
  version=$(sed -n 's/^project(vormelak VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  deb=$root/build-package/vormelak_${version}_$(dpkg --print-architecture).deb
fi
[ -f "$deb" ] || { echo "no package $deb: run make package" >&2; exit 2; }
work=$(mktemp -d /tmp/vormelak-deb-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

if ! lintian -I -E --pedantic "$deb" >"$work/lintian" 2>"$work/lintian.err"; then
  echo "FAILED: lintian could not check $deb:"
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
if ! hardening-check --nocfprotection "$library" >"$work/hardening" 2>&1; then
  echo "FAILED: hardening-check:"
  cat "$work/hardening"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "$(basename "$deb"): lintian silent, library hardened"
exit $((failures > 0))
