#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The version is set once, in CMakeLists.txt; the docs show it. Checks that the
# newest release of CHANGELOG.md (the first "## [x.y.z] - date" heading after
# Unreleased) is that version, that the newest entry of debian/changelog is
# the same, that README.md names it as "VORMELAK <version>",
# that no doc names any other "VORMELAK x.y.z", and, given the built library,
# that the library file holds the text "VORMELAK <version>".
# Usage: version.sh SOURCE-DIR VERSION [LIBRARY]
set -euo pipefail
source=$(cd "${1:?usage: version.sh SOURCE-DIR VERSION [LIBRARY]}" && pwd)
version=${2:?usage: version.sh SOURCE-DIR VERSION [LIBRARY]}
library=${3:-}
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

newest=$(grep -m1 -E '^## \[[0-9]' "$source/CHANGELOG.md" | sed 's/^## \[\([^]]*\)\].*/\1/')
[ "$newest" = "$version" ] || fail "the newest release of CHANGELOG.md is '$newest', the project's version $version"
grep -qE '^## \[Unreleased\]$' "$source/CHANGELOG.md" || fail "CHANGELOG.md has no Unreleased section"
packaged=$(sed -n '1s/^vormelak (\([^)]*\)).*/\1/p' "$source/debian/changelog")
[ "$packaged" = "$version" ] || fail "the newest entry of debian/changelog is '$packaged', the project's version $version"
grep -qF "VORMELAK $version" "$source/README.md" || fail "README.md does not show 'VORMELAK $version'"
while IFS= read -r hit; do
  [ "${hit##*VORMELAK }" = "$version" ] || fail "another version is shown: $hit"
done < <(cd "$source" && grep -oHE 'VORMELAK [0-9]+\.[0-9]+\.[0-9]+' README.md CHANGELOG.md docs/*.md || true)
if [ -n "$library" ]; then
  LC_ALL=C grep -qaF "VORMELAK $version" "$library" || fail "$library holds no text 'VORMELAK $version'"
fi

[ "$failures" -eq 0 ] && echo "version $version: CHANGELOG.md, debian/changelog, README.md, docs and the library agree"
exit $((failures > 0))
