/* SPDX-License-Identifier: MIT */
/* Run in a tmux pane by console.rexx: reads keys, one step per argument pair
   (ECHO or NOECHO, and the number of SysGetKey calls the key takes), each
   after the marker "wait N"; notes "N codes" in keys.out. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
parse arg steps
do n = 1 while steps <> ''
  parse var steps opt calls steps
  say 'wait' n
  k = ''
  do calls
    k = k || SysGetKey(opt)
  end
  say ''
  call lineout 'keys.out', n c2x(k)
  call lineout 'keys.out'
end
