#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the Depends field of the Debian package: the packages of the shared
# libraries the library links, with the versions its symbols need, as
# dpkg-shlibdeps finds them. The package computes them here rather than in
# CPack, whose own run would also add maintainer scripts calling ldconfig,
# where the package has an ldconfig trigger instead.
# Usage: deb-depends.sh LIBRARY
set -euo pipefail
library=$(readlink -f "${1:?usage: deb-depends.sh LIBRARY}")
work=$(mktemp -d /tmp/vormelak-deb-depends.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debian"
printf 'Source: vormelak\n\nPackage: vormelak\nArchitecture: any\n' >"$work/debian/control"
(cd "$work" && dpkg-shlibdeps -O "$library") | sed -n 's/^shlibs:Depends=//p'
