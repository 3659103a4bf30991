#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sends each key of the key table to a key-reading script in a real xterm on a
# private Xvfb display, with xdotool, and prints one line per key:
#   KEY EXPECTED GOT
# or a single "skip: REASON" line where the display cannot be had. Every wait
# is on an event (a file's content, the window mapped), bounded generously;
# xterm and Xvfb are ended on every way out.
# Usage: xterm_keys.sh READER.rexx   (run in the test's own folder)
set -u
reader=$1
work=$PWD

for tool in Xvfb xterm xdotool; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit 0; }
done

xvfb=''
xterm=''
cleanup() {
  [ -n "$xterm" ] && kill "$xterm" 2>/dev/null && wait "$xterm" 2>/dev/null
  # SIGTERM lets Xvfb take its socket and lock file away.
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# until SECONDS COMMAND...: 0 once the command succeeds, 1 when the bound runs out.
until_true() {
  local end=$((SECONDS + $1))
  shift
  while ! "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.02
  done
}

# A display number of its own: Xvfb picks a free one and writes it to fd 3. It
# listens on its abstract socket alone, so that it makes no folder for a socket
# file under /tmp that would be left behind.
Xvfb -displayfd 3 -nolisten tcp -nolisten unix -screen 0 640x480x24 3>"$work/display.txt" >"$work/xvfb.log" 2>&1 &
xvfb=$!
has_display() { [ -s "$work/display.txt" ] || ! kill -0 "$xvfb" 2>/dev/null; }
if ! until_true 60 has_display || ! [ -s "$work/display.txt" ]; then
  echo "skip: Xvfb cannot start here ($(tail -n 1 "$work/xvfb.log" 2>/dev/null))"
  exit 0
fi
export DISPLAY=":$(tr -dc 0-9 <"$work/display.txt")"

keys=()
expect=()
add() { keys+=("$1"); expect+=("$2"); }
# F1 to F12, plain, with Shift, Ctrl and Alt.
plain=(3B 3C 3D 3E 3F 40 41 42 43 44 85 86)
shift=(54 55 56 57 58 59 5A 5B 5C 5D 87 88)
ctrl=(5E 5F 60 61 62 63 64 65 66 67 89 8A)
alt=(68 69 6A 6B 6C 6D 6E 6F 70 71 8B 8C)
for n in $(seq 0 11); do
  f=F$((n + 1))
  add "$f" "00${plain[n]}"
  add "shift+$f" "00${shift[n]}"
  add "ctrl+$f" "00${ctrl[n]}"
  add "alt+$f" "00${alt[n]}"
done
# The cursor and editing keys: plain and with Shift E0 and the key's code, with
# Ctrl E0 and another, with Alt 00 and a third. xterm keeps Shift with Page
# Up, Page Down and Insert for itself (scrolling, pasting): they never reach
# the program.
while read -r key code ctrlcode altcode ownshift; do
  add "$key" "E0$code"
  [ "$ownshift" = own ] || add "shift+$key" "E0$code"
  add "ctrl+$key" "E0$ctrlcode"
  add "alt+$key" "00$altcode"
done <<'TABLE'
Up 48 8D 98
Down 50 91 A0
Left 4B 73 9B
Right 4D 74 9D
Home 47 77 97
End 4F 75 9F
Prior 49 84 99 own
Next 51 76 A1 own
Insert 52 92 A2 own
Delete 53 93 A3
TABLE
# Alt with each letter and digit.
scans=(1E 30 2E 20 12 21 22 23 17 24 25 26 32 31 18 19 10 13 1F 14 16 2F 11 2D 15 2C)
letters=(a b c d e f g h i j k l m n o p q r s t u v w x y z)
for n in $(seq 0 25); do add "alt+${letters[n]}" "00${scans[n]}"; done
for d in 1 2 3 4 5 6 7 8 9; do add "alt+$d" "00$(printf %02X $((0x77 + d)))"; done
add alt+0 0081
add Tab 09
add shift+Tab 000F
add Return 0D
add BackSpace 08
add Escape 1B
add alt+Tab 00A5
add alt+Return 001C
add alt+BackSpace 000E
# The keypad: without Num Lock the cursor block's codes, with it the digits.
add KP_Enter 0D
add KP_Add 2B
add KP_Subtract 2D
add KP_Multiply 2A
add KP_Divide 2F
add KP_Home E047
add KP_Up E048
add KP_Prior E049
add KP_Left E04B
add KP_Right E04D
add KP_End E04F
add KP_Down E050
add KP_Next E051
add KP_Insert E052
add KP_Delete E053
numlock_from=${#keys[@]}
for d in 0 1 2 3 4 5 6 7 8 9; do add "KP_$d" "3$d"; done
add KP_Decimal 2E

# xterm logs what it reads from the program: a read has asked for Alt as a
# prefix once its request is in the log. Alt-Enter is xterm's full-screen key
# by default; here it is a key like the others.
xterm -l -lf "$work/xterm.log" -geometry 80x24 \
  -xrm 'XTerm.vt100.translations: #override Alt<Key>Return: insert()' \
  -e env LD_LIBRARY_PATH="${LD_LIBRARY_PATH:-}" regina "$reader" "${#keys[@]}" >"$work/xterm.err" 2>&1 &
xterm=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$xterm" 2>/dev/null | head -n 1)
if [ -z "$window" ]; then
  echo "not ok: the xterm window was never mapped ($(tail -n 1 "$work/xterm.err" 2>/dev/null))"
  exit 1
fi
timeout 60 xdotool windowfocus --sync "$window"

requests() { grep -ao $'\e\\[?1036h' "$work/xterm.log" 2>/dev/null | wc -l; }
read_count() { [ -f "$work/keys.out" ] && wc -l <"$work/keys.out" || echo 0; }
asked() { [ "$(requests)" -ge "$1" ]; }
answered() { [ "$(read_count)" -ge "$1" ]; }

for i in "${!keys[@]}"; do
  if [ "$i" = "$numlock_from" ]; then xdotool key Num_Lock; fi
  if ! until_true 60 asked $((i + 1)); then
    echo "not ok: the script never waited for key $((i + 1)), ${keys[i]}"
    exit 1
  fi
  xdotool key "${keys[i]}"
  if ! until_true 60 answered $((i + 1)); then
    echo "${keys[i]} ${expect[i]} none"
    exit 1
  fi
  echo "${keys[i]} ${expect[i]} $(sed -n "$((i + 1))p" "$work/keys.out")"
done
xdotool key Num_Lock
