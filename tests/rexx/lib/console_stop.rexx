/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by console.rexx: reads a key, stopped by Ctrl-Z and
   continued by fg in between. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
say 'wait stop'
key = SysGetKey('NOECHO')
call lineout 'stop.out', c2x(key)
call lineout 'stop.out'
