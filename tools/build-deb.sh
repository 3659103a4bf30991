#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages from debian/ as dpkg-buildpackage does on a clean
# checkout, without writing into the checkout: the project's files (those git
# tracks, and new ones it does not ignore; every file but the build folders
# outside a git checkout) are copied to OUTPUT/vormelak-VERSION, and
# `dpkg-buildpackage -us -uc` there leaves in OUTPUT the source package
# (.dsc, .tar.xz), vormelak_VERSION_ARCH.deb, its vormelak-dbgsym and the
# .changes that lists them. The copy is removed afterwards.
# Usage: tools/build-deb.sh OUTPUT [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:?usage: build-deb.sh OUTPUT [JOBS]}"
out=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
tree=$out/vormelak-$version
rm -rf "$tree" "$out"/vormelak_"$version"* "$out"/vormelak-dbgsym_"$version"*
mkdir "$tree"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] || [ -L "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -xf - -C "$tree"
else
  (cd "$root" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -xf - -C "$tree"
fi
trap 'rm -rf "$tree"' EXIT
(cd "$tree" && dpkg-buildpackage -us -uc --jobs="$jobs")
