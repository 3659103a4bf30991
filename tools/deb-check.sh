#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian packages as Debian would: lintian, at every level and
# pedantic, must print nothing for the source package, vormelak and
# vormelak-dbgsym (each accepted tag is overridden, with its reason, in
# debian/lintian-overrides or debian/source/lintian-overrides), and
# hardening-check must find the library built with the stack protector,
# _FORTIFY_SOURCE, full RELRO with BIND_NOW and control-flow protection.
#
# The library's code is built with -fcf-protection, but the linker marks a
# library as protected only when every object in it is, the C library's start
# files (crti.o, crtn.o) among them. Where those carry no mark (Debian 12 on
# amd64), no library can have it: the code's landing pads (endbr64) are
# checked instead, and the line saying so names the unmarked file.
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
if [ "$arch" = amd64 ]; then
  unmarked=''
  for start in crti.o crtn.o; do
    file=$(readlink -f "$(gcc -print-file-name="$start")")
    readelf -n "$file" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK' || unmarked="$unmarked $file"
  done
  if [ -n "$unmarked" ]; then
    cf=(--nocfprotection)
    echo "control-flow protection: the start files$unmarked carry no mark, so the library cannot; its code's landing pads are checked"
    objdump -d "$library" >"$work/code"
    grep -q 'endbr64' "$work/code" || {
      echo "FAILED: the library's code has no endbr64: it was not built with -fcf-protection"
      failures=$((failures + 1))
    }
  fi
else
  cf=(--nocfprotection)
fi
if ! hardening-check "${cf[@]}" "$library" >"$work/hardening" 2>&1; then
  echo "FAILED: hardening-check:"
  cat "$work/hardening"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "$(basename "$changes"): lintian silent on the source and both packages, library hardened"
exit $((failures > 0))
