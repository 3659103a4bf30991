/* SPDX-License-Identifier: MIT */
/* Child of halt.rexx: one long search, timed, and how it ended.
     regina halt_child.rexx tree DIR [hidden]   SysFileTree of every file below DIR
     regina halt_child.rexx file FILE          SysFileSearch in FILE
     regina halt_child.rexx untrapped DIR      as tree, HALT not trapped
   Writes 'ready' just before the search. Prints 'ended COUNT SECONDS', or,
   when halted, 'halted COUNT SECONDS SIGNAL', whether the last line and the
   one after it are assigned, that last line, and its open descriptors before
   the search and after it. With 'hidden' the search makes every file it lists
   hidden. */
parse arg how target change
if how \= 'untrapped' then signal on halt
mask = ''
if change = 'hidden' then mask = '**+**'
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
before = descriptors()
call lineout 'ready', 'go'
call lineout 'ready'
call time 'R'
if how = 'file' then call SysFileSearch 'needle', target, 's.'
else call SysFileTree target'/*', 's.', 'SF', , mask
say 'ended' s.0 time('E')
exit 0

halt:
  elapsed = time('E')
  last = s.0
  say 'halted' last elapsed condition('D')
  say 'assigned' symbol('s.'last) symbol('s.'||(last + 1))
  say 'last' s.last
  say 'descriptors' before descriptors()
  exit 0

/* The number of descriptors this process has open. */
descriptors: procedure
  address system 'ls /proc/$PPID/fd | wc -l' with output stem n.
  return strip(n.1)
