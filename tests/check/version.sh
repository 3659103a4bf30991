#!/usr/bin/env bash
# The version is set once, in CMakeLists.txt; the docs show it. Checks that the
# newest entry of CHANGELOG.md is that version, that README.md names it as
# "VORMELAK <version>", and that no doc names any other "VORMELAK x.y.z".
# Usage: version.sh SOURCE-DIR VERSION
set -euo pipefail
source=$(cd "${1:?usage: version.sh SOURCE-DIR VERSION}" && pwd)
version=${2:?usage: version.sh SOURCE-DIR VERSION}
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

newest=$(grep -m1 -E '^## ' "$source/CHANGELOG.md" | awk '{print $2}')
[ "$newest" = "$version" ] || fail "the newest entry of CHANGELOG.md is '$newest', the project's version $version"
grep -qF "VORMELAK $version" "$source/README.md" || fail "README.md does not show 'VORMELAK $version'"
while IFS= read -r hit; do
  [ "${hit##*VORMELAK }" = "$version" ] || fail "another version is shown: $hit"
done < <(cd "$source" && grep -oHE 'VORMELAK [0-9]+\.[0-9]+\.[0-9]+' README.md CHANGELOG.md docs/*.md || true)

[ "$failures" -eq 0 ] && echo "version $version: CHANGELOG.md, README.md and docs agree"
exit $((failures > 0))
