/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by console.rexx, with a second copy of the library as
   libvormelak2.so on the library path. `halt`: each copy's tree search in
   the order 1, 2, 1, then a wait for a key of copy 2 that Ctrl-C halts; the
   HALT trap notes it. `quit`: the cursor hidden by copy 1, then by copy 2,
   shown by copy 1, and a key read of copy 1 that SIGQUIT ends, with both
   copies' guards of the terminal in place, in the order that chains them in
   front of each other. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
call RxFuncAdd 'S2FileTree', 'vormelak2', 'SYSFILETREE'
call RxFuncAdd 'S2GetKey', 'vormelak2', 'SYSGETKEY'
call RxFuncAdd 'S2CurState', 'vormelak2', 'SYSCURSTATE'
parse arg how
if how = 'halt' then do
  signal on halt
  call SysFileTree '*', 'f.'
  call S2FileTree '*', 'f.'
  call SysFileTree '*', 'f.'
  say 'wait two'
  key = S2GetKey('NOECHO')
  say 'not halted' c2x(key)
  exit 1
end
call SysCurState 'OFF'
call S2CurState 'OFF'
call SysCurState 'ON'
say 'wait quit'
call SysGetKey 'NOECHO'
exit 1

halt:
  say 'TRAPPED'
  exit 0
