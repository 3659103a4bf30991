/* SPDX-License-Identifier: MIT */
/* Run by console.rexx in a session of its own, input from /dev/null, without
   tmux: no terminal at all. The checks are appended. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
call check 'no terminal: SysCls', SysCls(), 0
call check 'no terminal: SysCurState', SysCurState('OFF') SysCurState('ON'), '0 0'
call check 'no terminal: SysCurPos', SysCurPos(), '0 0'
call check 'no terminal: SysCurPos moving', SysCurPos(3, 4), '0 0'
call check 'no terminal: SysTextScreenSize', SysTextScreenSize(), '25 80'
call value 'LINES', 40, 'ENVIRONMENT'
call value 'COLUMNS', 120, 'ENVIRONMENT'
call check 'no terminal: LINES and COLUMNS', SysTextScreenSize(), '40 120'
call value 'COLUMNS', 'wide', 'ENVIRONMENT'
call check 'no terminal: COLUMNS not a number', SysTextScreenSize(), '25 80'
call check 'no terminal: SysTextScreenRead', SysTextScreenRead(0, 0), ''
call check 'no terminal: SysGetKey', SysGetKey(), ''
call check 'no terminal: SysGetKey again', SysGetKey('NOECHO'), ''
exit done()
