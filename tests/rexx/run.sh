#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every end-to-end script of tests/rexx with the real regina against the
# built module, each in a fresh temporary directory, and prints the totals.
# A script is named by its path or by its name alone (halt for halt.rexx).
# Each script is stopped after VORMELAK_E2E_TIMEOUT seconds (default 3000): an
# outer bound for a hung script on a loaded machine, reported as such. A
# failing script's folder is removed too, after its output is shown, unless
# VORMELAK_E2E_KEEP=1 keeps it for a closer look. A case a script skips (one
# that needs root, run as an ordinary user) is shown with its reason.
# Usage: run.sh LIBDIR [script.rexx | name ...]
set -u
# The scripts' own locale, whatever the caller's: the tools they judge with
# read and write UTF-8. And the shell that tools which run a command line
# (flock -c, tmux) start, whatever the caller's login shell is.
export LC_ALL=C.UTF-8 SHELL=/bin/sh
# No trace unless a script asks for one.
unset VORMELAK_TRACE
here=$(cd "$(dirname "$0")" && pwd)
libdir=$(cd "${1:?usage: run.sh LIBDIR [scripts]}" && pwd)
builddir=$libdir
shift
scripts=()
for script in "$@"; do
  case "$script" in
    */* | *.rexx) scripts+=("$script") ;;
    *) scripts+=("$here/$script.rexx") ;;
  esac
done
[ ${#scripts[@]} -gt 0 ] || scripts=("$here"/*.rexx)
bound=${VORMELAK_E2E_TIMEOUT:-3000}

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
skipped=0
for script in "${scripts[@]}"; do
  name=$(basename "$script" .rexx)
  if [ ! -f "$script" ]; then
    echo "FAIL $name (no script $script)"
    failed=$((failed + 1))
    continue
  fi
  work=$(mktemp -d "/tmp/vormelak-e2e-$name.XXXXXX")
  chmod 0777 "$work"
  mkdir -p "$work/home" "$work/config" "$work/data"
  chmod 0777 "$work/home" "$work/config" "$work/data"
  cat "$script" "$here/lib/check.rexx" > "$work/test.rexx"
  out="$work/output.txt"
  (cd "$work" && env LD_LIBRARY_PATH="$libdir" VORMELAK_LIB="$libdir" VORMELAK_BUILD="$builddir" TEST_SRC="$here" \
     VORMELAK_CHECK_LIB="$here/lib/check.rexx" VORMELAK_CHECK_PASSED=0 VORMELAK_CHECK_FAILED=0 VORMELAK_CHECK_SKIPPED=0 \
     HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
     timeout -k 10 "$bound" regina "$work/test.rexx" </dev/null >"$out" 2>&1)
  code=$?
  p=0; f=0; s=0
  while read -r _ rp rf rs; do
    p=$((p + rp)); f=$((f + rf)); s=$((s + ${rs:-0}))
  done < <(grep -a -E '^RESULT [0-9]+ [0-9]+( [0-9]+)?$' "$out")
  if [ "$code" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi
  if ! grep -aq '^RESULT ' "$out"; then f=$((f + 1)); fi
  if [ "$f" -gt 0 ]; then
    case $code in
      124 | 137) why="stopped after the outer bound of $bound s" ;;
      *) why="exit $code" ;;
    esac
    echo "FAIL $name ($p passed, $f failed, $why)"
    grep -av '^RESULT ' "$out" | sed 's/^/    /' | head -60
    if [ "${VORMELAK_E2E_KEEP:-0}" = 1 ]; then echo "    (kept in $work)"; else rm -rf "$work"; fi
  else
    if [ "$s" -gt 0 ]; then
      echo "ok   $name ($p passed, $s skipped)"
      grep -a '^skip - ' "$out" | sed "s/^skip - /skip $name: /"
    else
      echo "ok   $name ($p passed)"
    fi
    rm -rf "$work"
  fi
  passed=$((passed + p)); failed=$((failed + f)); skipped=$((skipped + s))
done
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
