#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when an object of the host's Linux code calls a function of the
# system-call table directly (or another call the table stands in for, fopen, a
# file stream or std::filesystem), instead of through the table.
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
listed+=$'\n'"openat2 faccessat faccessat2 statx lseek pread pwrite readv writev preadv pwritev fsync fdatasync"
listed+=$'\n'"sync_file_range utime utimes utimensat futimens fchown fchownat lchown statfs fstatfs sendfile"
listed+=$'\n'"copy_file_range mknod mknodat mkfifo mkfifoat renameat2 readdir_r scandirat nftw ftw glob fts_open"
listed+=$'\n'"canonicalize_file_name getpwnam getpwnam_r getpwuid_r getgrgid getgrnam gettimeofday time"
listed+=$'\n'"epoll_create epoll_create1 epoll_wait eventfd timerfd_create signalfd sigprocmask alarm setitimer"
listed+=$'\n'"accept accept4 listen send recv socketpair shutdown getsockopt setsockopt"
# Files are read, never mapped: a mapped file another process cuts short
# ends the interpreter with SIGBUS (the C library's catalogs map theirs).
listed+=$'\n'"mmap catopen catgets catclose"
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
    [ -n "$symbol" ] || continue  # an object that needs nothing from outside
    # The C library's variants of a name (__open_2, open64, __read_chk, ...):
    # each form on the way to the plain name counts.
    form=${symbol##_}; form=${form##_}
    forms=("$form")
    form=${form%_chk}; forms+=("$form")
    form=${form%_2}; forms+=("$form")
    form=${form%64}; forms+=("$form")
    for plain in "${forms[@]}"; do
      if [ -n "${banned[$plain]:-}" ]; then
        echo "$object: calls $symbol directly" >&2
        status=1
        break
      fi
    done
  done <<<"$symbols"
  demangled=$(nm -uC "$object")
  if grep -Eq 'basic_(i|o)?fstream<|basic_filebuf<[^>]*>::open' <<<"$demangled"; then
    echo "$object: opens a file with a file stream" >&2
    status=1
  fi
  if grep -q 'std::filesystem::' <<<"$demangled"; then
    echo "$object: reaches the file system through std::filesystem" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no direct calls in ${#objects[@]} objects"
exit "$status"
