#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the fuzz targets built by `make fuzz` on their kept corpus.
#
#   run.sh TARGET SECONDS [libFuzzer options]   one target for SECONDS
#   run.sh --all SECONDS                        every target, SECONDS shared out
#   run.sh --merge TARGET DIR...                adds what DIR holds that covers
#                                               more to the kept corpus, minimized
#   run.sh --repro TARGET FILE...               runs each input once (a finding)
#
# New inputs a run finds are left in $FUZZ_OUT/TARGET (build-fuzz/found by
# default), findings in $FUZZ_OUT/TARGET-artifacts. The exit status is 1 when
# any target found a fault.
#
# The entry target runs sandboxed, so that it can touch only what it is given:
# in private mount, network and process namespaces (root only), chrooted into
# a private tmpfs that holds the binary, the libraries it needs and a shell
# (for libFuzzer's merge), its working corpus under a folder of a random name,
# and its tree (/tree, a tmpfs of its own, 64 MiB), as the user nobody, with
# RLIMIT_FSIZE and RLIMIT_NOFILE set, -rss_limit_mb and -timeout. Its /proc
# shows only its own processes (LeakSanitizer needs it). Stack traces are
# symbolized outside, after the run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD:-$source_dir/build-fuzz}
bin=$build/tests/fuzz
messages=$build/KVE001.MSG
out=${FUZZ_OUT:-$source_dir/build-fuzz/found}
targets=(entry format whole_number tree_options wildcard key_decoder message_inserts catalog setup_string
  entry_escapes mount_table user_dirs socket_diag stored_attributes alias_file)
# Options every run gets: findings stop it, time and memory are bounded.
common=(-timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1)

usage() { sed -n '2,10p' "$0" >&2; exit 2; }

# Source lines for the frames of a report that the sandbox could not name.
symbolize() {
  local binary=$1 log=$2
  python3 - "$binary" "$log" <<'EOF'
import re, subprocess, sys
binary, log = sys.argv[1], sys.argv[2]
frame = re.compile(r'\((/bin/[A-Za-z_]+)\+(0x[0-9a-f]+)\)')
for line in open(log, errors='replace'):
    m = frame.search(line)
    if m:
        where = subprocess.run(['llvm-symbolizer', '--obj=' + binary, m.group(2)],
                               capture_output=True, text=True).stdout.split('\n')
        line = line.rstrip('\n') + '  ' + ' '.join(w for w in where[:2] if w) + '\n'
    sys.stdout.write(line)
EOF
}

# The sandbox of the entry target: runs the binary inside it for SECONDS (or,
# with "merge", merges the seed folders into NEW; with "repro", runs each
# input of the seed folders once). The folders after
# ARTIFACTS are copied in as seeds; NEW is its working corpus, copied in and
# back out afterwards, and so are the findings.
sandboxed() {
  local binary=$1 seconds=$2 options=$3 new=$4 artifacts=$5; shift 5
  [ "$(id -u)" -eq 0 ] || { echo "run.sh: the entry target's sandbox needs root (unshare -m -n -p)" >&2; return 2; }
  local root state status=0
  root=$(mktemp -d /tmp/vormelak-fuzz-root.XXXXXX)
  state=state-$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')
  mkdir -p "$new" "$artifacts"
  unshare -m -n -p -f --kill-child bash -s -- "$root" "$state" "$binary" "$seconds" "$options" "$new" "$artifacts" \
    "$messages" "$here/dict/entry.dict" "$@" <<'EOF' || status=$?
set -euo pipefail
root=$1 state=$2 binary=$3 seconds=$4 options=$5 new=$6 artifacts=$7 messages=$8 dict=$9; shift 9
read -ra extra <<<"$options"
mount --make-rprivate /
mount -t tmpfs -o size=1g,mode=0711 fuzzroot "$root"
mkdir -p "$root/bin" "$root/tree" "$root/proc" "$root/$state/corpus" "$root/$state/seed" "$root/$state/artifacts" \
  "$root/$state/tmp"
mount -t tmpfs -o size=64m,mode=0755,uid=65534,gid=65534 fuzztree "$root/tree"
mount -t proc -o hidepid=invisible,subset=pid proc "$root/proc"
# The binary, a shell for libFuzzer's merge, and the libraries both load.
cp "$binary" "$root/bin/fuzz"
cp /bin/dash "$root/bin/sh"
for lib in $(ldd "$binary" /bin/dash | awk '$3 ~ /^\// {print $3} $1 ~ /^\// && $1 !~ /:$/ {print $1}' | sort -u); do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done
[ ! -f "$messages" ] || cp "$messages" "$root/tree/"
cp -r "$new"/. "$root/$state/corpus/"
for seed in "$@"; do [ ! -d "$seed" ] || cp -r "$seed"/. "$root/$state/seed/"; done
cp "$dict" "$root/$state/entry.dict"
chown -R 65534:65534 "$root/$state" "$root/tree"
chmod 0700 "$root/$state"
inputs=("/$state/corpus" "/$state/seed")
case "$seconds" in
  merge) mode=(-merge=1 -use_counters=0) ;;
  repro) mode=(); inputs=(); for f in "$root/$state/seed"/*; do inputs+=("/$state/seed/$(basename "$f")"); done ;;
  *) mode=(-max_total_time="$seconds" -dict="/$state/entry.dict") ;;
esac
ulimit -n 256
ulimit -f $((64 * 1024))
code=0
env -i PATH=/bin TMPDIR="/$state/tmp" VORMELAK_FUZZ_SANDBOX=1 \
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:symbolize=0 UBSAN_OPTIONS=print_stacktrace=1:symbolize=0 \
  /usr/sbin/chroot --userspec=65534:65534 --groups=65534 "$root" /bin/fuzz \
  -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 "${mode[@]}" ${extra[@]+"${extra[@]}"} \
  -artifact_prefix="/$state/artifacts/" "${inputs[@]}" || code=$?
cp -r "$root/$state/corpus"/. "$new/"
cp -r "$root/$state/artifacts"/. "$artifacts/"
exit $code
EOF
  rmdir "$root" 2>/dev/null || true
  return $status
}

# Runs one target for SECONDS; extra arguments go to libFuzzer.
run_target() {
  local target=$1 seconds=$2; shift 2
  local binary=$bin/${target}_fuzz
  [ -x "$binary" ] || { echo "run.sh: no $binary; run make fuzz first" >&2; return 2; }
  local corpus=$here/corpus/$target new=$out/$target artifacts=$out/$target-artifacts
  local log=$out/$target.log
  mkdir -p "$new" "$artifacts"
  local status=0
  if [ "$target" = entry ]; then
    sandboxed "$binary" "$seconds" "$*" "$new" "$artifacts" "$corpus" >"$log" 2>&1 || status=$?
  else
    ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$binary" "${common[@]}" -max_total_time="$seconds" -dict="$here/dict/$target.dict" \
      -artifact_prefix="$artifacts/" "$@" "$new" "$corpus" >"$log" 2>&1 || status=$?
  fi
  local stats
  stats=$(grep -E '^#[0-9]+.*(DONE|INITED)' "$log" | tail -1 | awk '{print $1, $3, $4, $7, $8}' || true)
  if [ "$status" -ne 0 ]; then
    echo "FAIL $target (exit $status): $stats"
    if [ "$target" = entry ]; then symbolize "$binary" "$log" | grep -av '^#[0-9]' | tail -60 | sed 's/^/    /'
    else grep -av '^#[0-9]' "$log" | tail -60 | sed 's/^/    /'; fi
    ls "$artifacts" | sed 's/^/    finding: /'
    return 1
  fi
  local runs
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
  echo "ok   $target: ${runs:-?} runs in ${seconds}s, $stats"
}

# Folds the inputs of DIRS that add coverage into the kept corpus, minimized
# by edges alone (hit counts left out), so that it stays small; a campaign's
# own corpus, in $FUZZ_OUT, keeps the finer one.
merge() {
  local target=$1; shift
  local binary=$bin/${target}_fuzz corpus=$here/corpus/$target
  mkdir -p "$corpus"
  local fresh
  fresh=$(mktemp -d /tmp/vormelak-fuzz-merge.XXXXXX)
  if [ "$target" = entry ]; then
    # Inside the sandbox: the merged corpus is its working corpus.
    sandboxed "$binary" merge "" "$fresh" "$fresh-artifacts" "$corpus" "$@" >"$fresh.log" 2>&1 || {
      tail -20 "$fresh.log"; return 1; }
  else
    "$binary" -merge=1 -use_counters=0 "$fresh" "$corpus" "$@" >"$fresh.log" 2>&1 || { tail -20 "$fresh.log"; return 1; }
  fi
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp "$fresh"/* "$corpus"/ 2>/dev/null || true
  echo "$target: $(ls "$corpus" | wc -l) inputs kept, $(du -sk "$corpus" | cut -f1) KiB"
  rm -rf "$fresh" "$fresh-artifacts"; mv "$fresh.log" "$out/$target-merge.log" 2>/dev/null || true
}

main() {
  [ $# -ge 2 ] || usage
  case "$1" in
    --all)
      seconds=$2
      # The entry target is the slow one: it gets a third of the time, the
      # others share the rest.
      first=$((seconds / 3 > 1 ? seconds / 3 : 1))
      share=$(((seconds - first) / (${#targets[@]} - 1)))
      [ "$share" -ge 1 ] || share=1
      failed=0
      for target in "${targets[@]}"; do
        if [ "$target" = entry ]; then t=$first; else t=$share; fi
        run_target "$target" "$t" || failed=$((failed + 1))
      done
      echo "$((${#targets[@]} - failed)) passed, $failed failed"
      [ "$failed" -eq 0 ]
      ;;
    --merge)
      target=$2; shift 2
      merge "$target" "$@"
      ;;
    --repro)
      [ $# -ge 3 ] || usage
      target=$2; shift 2
      if [ "$target" = entry ]; then
        inputs=$(mktemp -d /tmp/vormelak-fuzz-repro.XXXXXX)
        cp "$@" "$inputs/"
        status=0
        sandboxed "$bin/entry_fuzz" repro "" "$inputs-new" "$inputs-artifacts" "$inputs" >"$inputs.log" 2>&1 || status=$?
        symbolize "$bin/entry_fuzz" "$inputs.log"
        rm -rf "$inputs" "$inputs-new" "$inputs-artifacts" "$inputs.log"
        exit $status
      fi
      "$bin/${target}_fuzz" "$@"
      ;;
    -*) usage ;;
    *)
      run_target "$@"
      ;;
  esac
}

# Read whole before it runs, so that the file may change while it does.
main "$@"; exit $?
