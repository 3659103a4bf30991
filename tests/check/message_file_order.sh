#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The default message file is installed in one byte order on every
# architecture (tools/catalog-byte-order.pl): the built one is little-endian,
# the script turns it into the big-endian form a big-endian gencat writes and
# back unchanged, and the library reads that form with the same texts.
# Usage: message_file_order.sh BUILD-DIR SOURCE-DIR
set -euo pipefail
build=$(cd "${1:?usage: message_file_order.sh BUILD-DIR SOURCE-DIR}" && pwd)
source=$(cd "${2:?usage: message_file_order.sh BUILD-DIR SOURCE-DIR}" && pwd)
work=$(mktemp -d /tmp/vormelak-catalog-order.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

[ "$(head -c 4 "$build/KVE001.MSG" | od -An -tx1 | tr -d ' ')" = de080496 ] ||
  fail "the built message file is not little-endian"
cp "$build/KVE001.MSG" "$work/big.msg"
"$source/tools/catalog-byte-order.pl" --big "$work/big.msg"
[ "$(head -c 4 "$work/big.msg" | od -An -tx1 | tr -d ' ')" = 960408de ] || fail "--big wrote no big-endian catalog"
cmp -s "$work/big.msg" "$build/KVE001.MSG" && fail "the big-endian catalog is the little-endian one"

printf '%s\n' "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'" 'call SysLoadFuncs' \
  'do n = 1 to 40; say SysGetMessage(n, arg(1)); end' >"$work/read.rexx"
# Each read in a folder of its own, under the same name, which a message
# that names its file shows.
mkdir "$work/little" "$work/big"
cp "$build/KVE001.MSG" "$work/little/app.msg"
cp "$work/big.msg" "$work/big/app.msg"
little=$(cd "$work/little" && LD_LIBRARY_PATH="$build" regina "$work/read.rexx" app.msg)
big=$(cd "$work/big" && LD_LIBRARY_PATH="$build" regina "$work/read.rexx" app.msg)
[ -n "$little" ] && [ "$big" = "$little" ] || fail "the big-endian catalog reads [$big], the little-endian [$little]"

cp "$work/big.msg" "$work/back.msg"
"$source/tools/catalog-byte-order.pl" "$work/back.msg"
cmp -s "$work/back.msg" "$build/KVE001.MSG" || fail "turned back, the catalog is not the built one"

[ "$failures" -eq 0 ] && echo "the message file in either byte order reads the same; turned back it is unchanged"
exit $((failures > 0))
