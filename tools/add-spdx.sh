#!/usr/bin/env bash
# Puts the line "SPDX-License-Identifier: MIT" at the top of every source file
# of the project, in the comment form of its language, and leaves a file that
# has it alone, so it can run again at any time. A first line that must stay
# first (#!) keeps its place and the line follows it; a REXX script's first line
# must be a comment, which the line itself is. With --check it changes nothing
# and fails, naming them, when files lack the line (make check runs that).
# Data, fixtures, generated and Debian control files are not sources.
# Usage: tools/add-spdx.sh [--check] [SOURCE-DIR]
set -euo pipefail
check=no
if [ "${1:-}" = --check ]; then check=yes; shift; fi
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
tag='SPDX-License-Identifier: MIT'

# The comment line for a file, by its name; nothing for a file that is no source.
comment_for() {
  case "$1" in
    *.cpp | *.h) echo "// $tag" ;;
    *.rexx | *.map) echo "/* $tag */" ;;
    *.msgs) echo "\$ $tag" ;;
    *.sh | *.py | *.cmake | */CMakeLists.txt | */Makefile | *.gp | */.ci/run | *.supp | *.dict | \
      */tools/*packages*.txt | */.clang-format | */.gitignore) echo "# $tag" ;;
  esac
}

# Every file below the root but the build folders, the repository, the fuzz
# corpus and the kept transcripts (data, compared byte for byte).
sources() {
  find "$root" \( -path "$root/build*" -o -path "$root/.git" -o -path "$root/tests/fuzz/corpus" \
    -o -path "$root/tests/docs/transcripts" -o -name __pycache__ \) -prune -o \( -type f -print \) | sort
}

missing=0
while IFS= read -r file; do
  line=$(comment_for "$file")
  [ -n "$line" ] || continue
  head -n 3 "$file" | grep -qF "$tag" && continue
  if [ "$check" = yes ]; then
    echo "no SPDX line: ${file#"$root"/}"
    missing=$((missing + 1))
    continue
  fi
  mode=$(stat -c %a "$file")
  if head -n 1 "$file" | grep -q '^#!'; then
    { head -n 1 "$file"; printf '%s\n' "$line"; tail -n +2 "$file"; } >"$file.spdx"
  else
    { printf '%s\n' "$line"; cat "$file"; } >"$file.spdx"
  fi
  chmod "$mode" "$file.spdx"
  mv "$file.spdx" "$file"
  echo "added: ${file#"$root"/}"
done < <(sources)

if [ "$check" = yes ]; then
  [ "$missing" -eq 0 ] || { echo "$missing source files lack the SPDX line: run tools/add-spdx.sh"; exit 1; }
  echo "every source file has its SPDX line"
fi
