/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by console.rexx: once the file "go" exists (a key has
   been typed by then), asks the cursor position and reads a key. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
say 'typed ahead'
do while stream('go', 'c', 'query exists') = ''
  address system 'sleep 0.02'
end
parse value SysCurPos() with row col
key = SysGetKey('NOECHO')
call lineout 'ahead.out', 'ahead' c2x(key) row col
call lineout 'ahead.out'
