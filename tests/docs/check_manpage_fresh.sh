#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page kept in the repository (docs/vormelak.7) is the one that
# docs/reference.md, the version and the release date make now: fails, naming
# `make man`, when the reference changed and the page was not made again.
# Usage: check_manpage_fresh.sh PANDOC SOURCE-DIR
set -euo pipefail
pandoc=$1
source=$2
out=$(mktemp -d /tmp/vormelak-man-fresh.XXXXXX)
trap 'rm -rf "$out"' EXIT
"$source/tools/make-manpage.sh" "$pandoc" "$source" "$out/vormelak.7"
if ! diff -u "$source/docs/vormelak.7" "$out/vormelak.7" >"$out/diff"; then
  head -40 "$out/diff"
  echo "docs/vormelak.7 is out of date: run make man and commit it"
  exit 1
fi
echo "docs/vormelak.7 is up to date"
