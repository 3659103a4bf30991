#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the end-to-end scripts with every regina process under valgrind's
# memcheck: no invalid access and no definite or indirect leak may come from
# the library. Each regina a script starts (children, other users, processes
# inside tmux) goes through the same wrapper, found first on PATH, and writes a
# log of its own; a log with an error fails the run.
# Usage: run.sh LIBDIR [script.rexx ...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
rexx=$(cd "$here/../rexx" && pwd)
libdir=$(cd "${1:?usage: run.sh LIBDIR [scripts]}" && pwd)
shift
regina=$(command -v regina) || { echo "regina not found" >&2; exit 2; }

# Left out, each for its reason (valgrind makes a process twenty to fifty
# times slower, and these scripts time what a child does):
#   valgrind_long_results  runs valgrind itself, on a script of its own;
#   console                types into a tmux pane and waits fixed times (tens to
#                          hundreds of milliseconds) for the script to react, to
#                          Ctrl-Z and to a hidden cursor among others;
#   attribute_safety       kills a child 20 to 300 ms after it starts, to catch
#                          it in the middle of an attribute change it has not
#                          yet begun under valgrind.
skipped=" valgrind_long_results console attribute_safety "
scripts=("$@")
if [ ${#scripts[@]} -eq 0 ]; then
  for script in "$rexx"/*.rexx; do
    name=$(basename "$script" .rexx)
    case "$skipped" in *" $name "*) continue ;; esac
    scripts+=("$script")
  done
fi

# The wrapper and the logs, where the unprivileged user of the scripts can
# reach them too. No gdbserver (--vgdb=no): a process the scripts kill would
# leave its vgdb pipes in /tmp.
place=$(mktemp -d /tmp/vormelak-valgrind.XXXXXX)
trap 'rm -rf "$place"' EXIT
mkdir -p "$place/bin" "$place/logs"
chmod 0755 "$place" "$place/bin"
chmod 0777 "$place/logs"
cat > "$place/bin/regina" <<WRAPPER
#!/bin/sh
exec valgrind --vgdb=no --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=1 \\
  --num-callers=40 --suppressions="$here/regina.supp" --log-file="$place/logs/%p.log" "$regina" "\$@"
WRAPPER
chmod 0755 "$place/bin/regina"

PATH="$place/bin:$PATH" VORMELAK_E2E_TIMEOUT=3600 "$rexx/run.sh" "$libdir" "${scripts[@]}"
status=$?

# Every log that reports an error, whole.
found=0
for log in "$place"/logs/*.log; do
  [ -s "$log" ] || continue
  if grep -q "ERROR SUMMARY: [1-9]" "$log"; then
    found=$((found + 1))
    echo "valgrind found errors ($(basename "$log")):"
    sed 's/^/    /' "$log" | head -200
  fi
done
logs=$(ls "$place"/logs | wc -l)
echo "valgrind: $logs processes, $found with errors"
[ "$status" -eq 0 ] && [ "$found" -eq 0 ]
