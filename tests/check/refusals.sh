#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a function gives INVALID_ROUTINE itself rather than through one
# of the refusal operations of src/frame/refusal.h, which say why in the trace.
# Usage: refusals.sh SOURCE-ROOT
set -euo pipefail
root=$1
found=$(grep -rn 'INVALID_ROUTINE' "$root/src" --include='*.cpp' --include='*.h' |
  grep -v -e "^$root/src/frame/refusal\.\(cpp\|h\):" -e "^$root/src/frame/contract\.h:" || true)
if [ -n "$found" ]; then
  echo "$found" >&2
  echo "refuse a call with Refuse, RefuseMissing, RefuseCount, RefuseValue or RefuseCall (src/frame/refusal.h)" >&2
  exit 1
fi
