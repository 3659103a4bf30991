/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by console.rexx: the screen functions, step by step.
   Each step notes itself in screen.out and waits for a key, so that the
   pane can be looked at in between. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
call out 'size' SysTextScreenSize()
say 'text to clear'
call SysCls
call out 'step cleared'
call SysGetKey 'NOECHO'
call SysCurPos 5, 12
call out 'pos' SysCurPos(10, 0)
call out 'step moved'
call SysGetKey 'NOECHO'
state = SysCurState('OFF')
call out 'step hidden'
call SysGetKey 'NOECHO'
state = state SysCurState('on')
call out 'step shown'
call SysGetKey 'NOECHO'
/* Text written at known places, read back. */
call SysCls
call SysCurPos 2, 95
say 'abcdefghij'
call SysCurPos 7, 0
say 'héllo 漢字 wide'
call out 'read1' c2x(SysTextScreenRead(2, 95, 10))
call out 'read2' c2x(SysTextScreenRead(7, 0, 10))
call out 'read3' c2x(SysTextScreenRead(2, 98, 4))
call out 'read4' c2x(SysTextScreenRead(29, 95))
call out 'read5' c2x(SysTextScreenRead(30, 0))
call out 'state' state
call out 'step read'
exit

out:
  call lineout 'screen.out', arg(1)
  call lineout 'screen.out'
  return
