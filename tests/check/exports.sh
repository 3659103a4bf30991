#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The module exports exactly the entries of src/frame/entries.h, and carries
# none of the tests' machinery (fault plans, wrappers, sweeps) inside it.
# Usage: exports.sh LIBRARY ENTRIES-HEADER
set -euo pipefail
library=${1:?usage: exports.sh LIBRARY ENTRIES-HEADER}
entries=${2:?usage: exports.sh LIBRARY ENTRIES-HEADER}
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

expected=$(sed -n 's/.*ENTRY("[^"]*", *\([A-Z]*\),.*/\1/p' "$entries" | sort)
[ "$(wc -l <<<"$expected")" -eq 31 ] || fail "entries.h lists $(wc -l <<<"$expected") entries, not 31"
exported=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort)
[ "$exported" = "$expected" ] || fail "the exports differ from entries.h:
$(diff <(echo "$expected") <(echo "$exported") || true)"

machinery='linux_host::(FailSystemCall|SystemCallsCounted|SystemCallsFailed|ClearSystemCallFault|RestoreSystemCall|SetSystemCall|GetSystemCall|SystemCallNames|BeginFaultSweep|EndFaultSweep|Swept[A-Za-z]*|Sweep|FailProfileCall|ProfileCallsCounted|ProfileCallsFailed|ClearProfileFault|ProfileCallNames)\(|FaultPlan|SweepPlan|Faulty<'
faulty=$(nm -C "$library" | grep -E "$machinery" || true)
[ -z "$faulty" ] || fail "the library holds test machinery:
$faulty"

[ "$failures" -eq 0 ] && echo "the library exports the 31 entries and nothing of the tests"
exit $((failures > 0))
