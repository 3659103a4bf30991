#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The include arrows of the host point down only: a file of
# src/host/linux/base/ includes nothing of the other folders of the Linux host
# (only base/ itself, the host's interface headers src/host/*.h and the system's
# headers), the interface headers include nothing of src/host/linux/, and no
# file outside src/host/ includes one of src/host/linux/. The host table
# (host_table.cpp) includes the entry headers alone, in the order of its
# blocks: each family's own, named after it (files/files.h, ...), and base's
# (the halt watch's and the trace's); every entry it holds is declared in one header of the Linux host,
# one of those.
# Usage: layers.sh SOURCE-DIR
set -euo pipefail
source=$(cd "${1:?usage: layers.sh SOURCE-DIR}" && pwd)
cd "$source/src"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The quoted includes of FILE, one a line.
includes() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"; }

for file in host/linux/base/*; do
  while read -r included; do
    [ -n "$included" ] || continue
    case $included in
      host/linux/base/*) ;;
      host/linux/*) fail "$file includes $included, above base/" ;;
      host/*/*) fail "$file includes $included" ;;
      host/*) ;;
      *) fail "$file includes $included, outside the host" ;;
    esac
  done < <(includes "$file")
done
for file in host/*.h; do
  includes "$file" | grep -q '^host/linux/' && fail "$file (the host's interface) includes the Linux host"
done
while read -r file; do
  includes "$file" | grep -q '^host/linux/' && fail "$file includes a file of src/host/linux/"
done < <(find . -path ./host -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print)

table=host/linux/host_table.cpp
mapfile -t included < <(includes "$table" | grep -vx 'host/host\.h')
for folder in host/linux/*/; do
  family=${folder%/}
  [ "${family##*/}" = base ] && continue
  printf '%s\n' "${included[@]}" | grep -qx "$family/${family##*/}.h" ||
    fail "$table does not include $family/${family##*/}.h, its family's entry header"
done
blocks=()
while read -r entry; do
  declared=$(grep -lE "^[A-Za-z_][A-Za-z0-9_:<>* ]*[ *&]$entry\(" host/linux/*/*.h || true)
  count=$(printf '%s' "$declared" | grep -c . || true)
  if [ "$count" -ne 1 ]; then
    fail "the entry $entry is declared in $count headers of the Linux host, not in one"
    continue
  fi
  case " ${blocks[*]} " in *" $declared "*) ;; *) blocks+=("$declared") ;; esac
done < <(sed -n 's/.*Shield<linux_host::\([A-Za-z0-9_]*\),.*/\1/p' "$table")
[ "${included[*]}" = "${blocks[*]}" ] ||
  fail "$table includes ${included[*]}; the entry headers of its blocks, in their order, are ${blocks[*]}"

[ "$failures" -eq 0 ] && echo "the includes of the host point down only"
exit $((failures > 0))
