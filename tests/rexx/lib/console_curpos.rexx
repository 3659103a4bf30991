/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by console.rexx: asks the cursor position once. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
say 'wait curpos'
position = SysCurPos()
call lineout 'curpos.out', position
call lineout 'curpos.out'
