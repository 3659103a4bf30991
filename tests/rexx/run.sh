#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every end-to-end script of tests/rexx with the real regina against the
# built module, each in a fresh temporary directory, and prints the totals.
# Usage: run.sh LIBDIR [script.rexx ...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
libdir=$(cd "${1:?usage: run.sh LIBDIR [scripts]}" && pwd)
builddir=$libdir
shift
scripts=("$@")
[ ${#scripts[@]} -gt 0 ] || scripts=("$here"/*.rexx)

# The module is run from a copy that every user can read: scripts also run
# parts as an unprivileged user, and the checkout may be private to its owner.
libcopy=$(mktemp -d /tmp/vormelak-e2e-lib.XXXXXX)
trap 'rm -rf "$libcopy"' EXIT
# The default message file lies beside the library, where it is looked for.
cp "$libdir/libvormelak.so" "$libdir/KVE001.MSG" "$libcopy/"
chmod 0755 "$libcopy"
chmod 0644 "$libcopy/libvormelak.so" "$libcopy/KVE001.MSG"
libdir=$libcopy

passed=0
failed=0
for script in "${scripts[@]}"; do
  name=$(basename "$script" .rexx)
  work=$(mktemp -d "/tmp/vormelak-e2e-$name.XXXXXX")
  chmod 0777 "$work"
  mkdir -p "$work/home" "$work/config" "$work/data"
  chmod 0777 "$work/home" "$work/config" "$work/data"
  cat "$script" "$here/lib/check.rexx" > "$work/test.rexx"
  out="$work/output.txt"
  (cd "$work" && env LD_LIBRARY_PATH="$libdir" VORMELAK_LIB="$libdir" VORMELAK_BUILD="$builddir" TEST_SRC="$here" \
     VORMELAK_CHECK_LIB="$here/lib/check.rexx" VORMELAK_CHECK_PASSED=0 VORMELAK_CHECK_FAILED=0 \
     HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
     timeout "${VORMELAK_E2E_TIMEOUT:-600}" regina "$work/test.rexx" </dev/null >"$out" 2>&1)
  code=$?
  p=0; f=0
  while read -r _ rp rf; do
    p=$((p + rp)); f=$((f + rf))
  done < <(grep -a '^RESULT [0-9]* [0-9]*$' "$out")
  if [ "$code" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi
  if ! grep -aq '^RESULT ' "$out"; then f=$((f + 1)); fi
  if [ "$f" -gt 0 ]; then
    echo "FAIL $name ($p passed, $f failed, exit $code)"
    grep -av '^RESULT ' "$out" | sed 's/^/    /' | head -60
  else
    echo "ok   $name ($p passed)"
    rm -rf "$work"
  fi
  passed=$((passed + p)); failed=$((failed + f))
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
