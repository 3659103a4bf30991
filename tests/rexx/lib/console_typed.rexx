/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by console.rexx: asks the cursor position and sleeps,
   round after round, until Ctrl-C halts it. Each round is noted in
   rounds.out, so that the test knows when a line it typed has been read
   (and kept) by a position query. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
say 'typed rounds'
do round = 1
  position = SysCurPos()
  call lineout 'rounds.out', round
  call lineout 'rounds.out'
  call SysSleep 1
end
