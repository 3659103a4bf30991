/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by console.rexx: hides the cursor, waits for a key and
   ends without showing it again. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
call SysCurState 'OFF'
say 'wait hide'
call SysGetKey 'NOECHO'
