/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by console.rexx: once the file "go" exists (a key has
   been typed by then), asks the cursor position and ends without reading a
   key: the key typed goes back to the terminal for the shell. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
say 'give back'
do while stream('go2', 'c', 'query exists') = ''
  address system 'sleep 0.02'
end
call lineout 'giveback.out', 'giveback' SysCurPos()
call lineout 'giveback.out'
