/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by console.rexx: once the file "go2" exists (a key has
   been typed by then), asks the cursor position and ends without reading a
   key: the key typed is kept for a key read that never comes, and lost. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
say 'unread'
do while stream('go2', 'c', 'query exists') = ''
  address system 'sleep 0.02'
end
call lineout 'unread.out', 'unread' SysCurPos()
call lineout 'unread.out'
