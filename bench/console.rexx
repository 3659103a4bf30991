/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by bench/run-console.sh: the time of each console
   function per call, over N calls, into the file named by the second argument. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
parse arg n out
call measure 'SysTextScreenSize()', n
call measure 'SysCurPos()', n
call measure 'SysCurPos(0, 0)', n
call measure "SysCurState('ON')", n
call measure 'SysCls()', n
call measure 'SysTextScreenRead(0, 0, 100)', max(n % 20, 5)
call measure 'SysTextScreenRead(0, 0)', max(n % 20, 5)
call lineout out, 'done'
call lineout out
exit

measure: procedure expose out
  parse arg expression, count
  call time 'R'
  do count
    interpret 'x =' expression
  end
  call lineout out, left(expression, 30) format(time('E') / count * 1000, , 3) 'ms'
  return
