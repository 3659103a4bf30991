#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages kept in the repository (docs/man) are the ones that
# docs/reference.md, the version and the release date make now, no page more
# and none less: fails, naming `make man`, when the reference changed and the
# pages were not made again.
# Usage: check_manpage_fresh.sh PANDOC SOURCE-DIR
set -euo pipefail
pandoc=$1
source=$2
out=$(mktemp -d /tmp/vormelak-man-fresh.XXXXXX)
trap 'rm -rf "$out"' EXIT
"$source/tools/make-manpages.py" "$pandoc" "$source" "$out/man"
if ! diff -ru "$source/docs/man" "$out/man" >"$out/diff"; then
  head -40 "$out/diff"
  echo "docs/man is out of date: run make man and commit it"
  exit 1
fi
echo "docs/man is up to date"
