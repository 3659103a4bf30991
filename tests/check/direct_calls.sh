#!/usr/bin/env bash
# Fails when an object of the host's Linux code calls a function of the
# system-call table directly (or another call the table stands in for, fopen or
# a file-stream constructor), instead of through the table.
# Usage: direct_calls.sh NAMES-PROGRAM OBJECT...
set -euo pipefail
names_program=$1
shift
# The table's entries, and the calls they stand in for.
listed=$("$names_program")
listed+=$'\n'"open creat stat lstat access unlink rmdir mkdir chmod chown rename truncate readlink"
listed+=$'\n'"opendir readdir closedir fdopendir scandir setxattr lsetxattr getxattr lgetxattr removexattr"
listed+=$'\n'"lremovexattr listxattr llistxattr syscall usleep nanosleep sleep select pselect ppoll signal"
listed+=$'\n'"fopen fdopen freopen popen system fork vfork execve execvp posix_spawn posix_spawnp"
listed+=$'\n'"waitpid wait4 kill socket connect bind sendmsg recvmsg sendto recvfrom tcgetattr tcsetattr"
listed+=$'\n'"ioctl dup dup2 dup3 pipe mkstemp mkdtemp link symlink symlinkat linkat"
declare -A banned=()
for name in $listed; do banned[$name]=1; done

# CMake hands the objects over as one ';'-separated argument.
objects=()
for argument in "$@"; do
  IFS=';' read -r -a part <<<"$argument"
  objects+=("${part[@]}")
done
[ ${#objects[@]} -gt 0 ] || { echo "no objects to check" >&2; exit 2; }

status=0
for object in "${objects[@]}"; do
  [ -f "$object" ] || { echo "$object: not found" >&2; exit 2; }
  symbols=$(nm -u "$object" | awk '{print $NF}')
  while read -r symbol; do
    [ -n "$symbol" ] || continue  # an object without undefined symbols
    plain=${symbol##_}; plain=${plain##_}
    plain=${plain%_chk}; plain=${plain%_2}; plain=${plain%64}
    if [ -n "${banned[$plain]:-}" ]; then
      echo "$object: calls $symbol directly" >&2
      status=1
    fi
  done <<<"$symbols"
  if nm -uC "$object" | grep -Eq 'basic_(i|o)?fstream<'; then
    echo "$object: opens a file with a file stream" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no direct calls in ${#objects[@]} objects"
exit "$status"
