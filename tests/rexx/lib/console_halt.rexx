/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by console.rexx: waits for a key until Ctrl-C halts it. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
signal on halt name halted
say 'wait halt'
key = SysGetKey()
call lineout 'halt.out', 'not halted' c2x(key)
exit 1
halted:
  call lineout 'halt.out', 'halted'
  call lineout 'halt.out'
  exit 0
