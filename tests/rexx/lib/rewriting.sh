#!/bin/sh
# SPDX-License-Identifier: MIT
# Usage: rewriting.sh CATALOG SOURCE COMMAND...
# Runs COMMAND while gencat rewrites CATALOG from SOURCE over and over, in
# place, as a build does; then stops the writer, waits for it and writes how
# often it wrote into CATALOG.written. Gives COMMAND's exit status (1 when the
# writer failed). The writer is this shell's own child, so it ends with the
# command however the command ends.
catalog=$1 source=$2
shift 2
rm -f "$catalog.stop" "$catalog.written"
(
  n=0
  while [ ! -e "$catalog.stop" ]; do
    gencat "$catalog" "$source" || exit 1
    n=$((n + 1))
  done
  echo "$n" >"$catalog.written"
) &
writer=$!
"$@"
status=$?
touch "$catalog.stop"
wait "$writer" || status=1
exit "$status"
