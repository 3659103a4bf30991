#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages of one or more lists (tools/packages-build.txt
# unless others are named) that this machine lacks: with apt-get when running
# as root, otherwise stops naming the install line. The install names the
# packages and shows apt's own progress; while another install holds the
# package manager's locks (as on a machine just booted) it waits for them, up
# to VORMELAK_APT_LOCK_WAIT seconds (default 300), and says so.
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
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]}" >&2
  echo "run: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

wait_for=${VORMELAK_APT_LOCK_WAIT:-300}
export DEBIAN_FRONTEND=noninteractive
echo "installing the Debian packages this needs: ${missing[*]}"
echo "(apt-get waits up to $wait_for s for the package manager's lock while another install holds it)"

# apt-get waits for the lock of dpkg itself (DPkg::Lock::Timeout), but not for
# the lock of the package lists, which a background update may hold: the
# update is tried again until that lock is free or the time is up.
log=$(mktemp /tmp/vormelak-apt.XXXXXX)
trap 'rm -f "$log"' EXIT
deadline=$((SECONDS + wait_for))
said=no
until apt-get -q -o DPkg::Lock::Timeout="$wait_for" update >"$log" 2>&1; do
  if ! grep -q 'Could not get lock' "$log" || [ "$SECONDS" -ge "$deadline" ]; then
    cat "$log" >&2
    echo "apt-get update failed" >&2
    exit 1
  fi
  if [ "$said" = no ]; then
    echo "waiting for the package lists' lock: $(grep -m1 'Could not get lock' "$log" | sed 's/^E: //')"
    said=yes
  fi
  sleep 5
done
cat "$log"
left=$((deadline - SECONDS))
[ "$left" -gt 30 ] || left=30
apt-get install -y -q -o DPkg::Lock::Timeout="$left" "${missing[@]}"
