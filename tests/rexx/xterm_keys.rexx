/* SPDX-License-Identifier: MIT */
/* The key table on a real terminal emulator: every key goes to SysGetKey in
   an xterm on a private Xvfb display, sent with xdotool, and each code read
   is compared with the table. Skipped, with a line saying why, where Xvfb or
   the tools are missing. */
src = value('TEST_SRC',,'ENVIRONMENT')'/lib/'
address system src'xterm_keys.sh' src'xterm_keys_read.rexx' with output stem line.
if line.0 = 1 & left(line.1, 5) = 'skip:' then do
  call skip strip(substr(line.1, 6))
  exit done()
end
call ok 'the xterm ran the keys', line.0 > 100
do i = 1 to line.0
  if left(line.i, 7) = 'not ok:' then do
    call ok substr(line.i, 9), 0
    iterate
  end
  parse var line.i key expected got
  call check 'xterm' key 'reads as' expected, got, expected
end
exit done()
