#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages of one or more lists (tools/packages-build.txt
# unless others are named) that this machine lacks: with apt-get when running
# as root, otherwise stops naming the install line.
# Usage: tools/ensure-deps.sh [LIST...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || set -- "$here/packages-build.txt"
missing=()
for list in "$@"; do
  while read -r pkg; do
    case "$pkg" in '' | '#'*) continue ;; esac
    case " ${missing[*]} " in *" $pkg "*) continue ;; esac
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done <"$list"
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "missing packages: ${missing[*]}" >&2
  echo "run: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
