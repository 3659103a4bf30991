/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by console.rexx, with a tmux first on PATH that closes
   its output at once and goes on running: the screen read gives up on it
   within its bound. Writes the seconds it took (for the reader) and the
   result. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
call time 'R'
text = SysTextScreenRead(0, 0, 5)
call lineout 'helper.out', 'helper' time('E') '['text']'
call lineout 'helper.out'
