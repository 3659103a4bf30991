/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by console.rexx: sleeps with the terminal in its
   normal mode until the file "go3" exists (Enter has been typed by then),
   then reads a key. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
say 'wait enter'
do while stream('go3', 'c', 'query exists') = ''
  call SysSleep 1
end
key = SysGetKey('NOECHO')
call lineout 'enter.out', c2x(key)
call lineout 'enter.out'
