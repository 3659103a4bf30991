/* SPDX-License-Identifier: MIT */
/* Child of halt.rexx: a search, and how it ended.
     regina halt_child.rexx tree DIR [hidden] [once]   SysFileTree of every file below DIR
     regina halt_child.rexx file FILE [once]           SysFileSearch in FILE
     regina halt_child.rexx untrapped DIR [hidden]     as tree, HALT not trapped
   With 'once' the search runs once and the child prints 'ended COUNT'.
   Otherwise it starts the same search again each time it ends, so that only a
   halt can end the child, however late the signal comes; on a halt it prints
   'halted COUNT PASS SIGNAL' (COUNT 'none' when the halt came between two
   searches, before the next one had begun), whether the last line and the
   one after it are assigned, that last line, and its open descriptors before
   the searches and after them. It writes 'ready' just before the first search.
   With 'hidden' the searches change the hidden attribute of every file they
   list: the odd ones set it, the even ones clear it again, so that each one
   changes every file it lists; every file starts without it. */
parse arg how target options
if how \= 'untrapped' then signal on halt
once = wordpos('once', options) > 0
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
masks = '* *'
if wordpos('hidden', options) > 0 then do
  masks = '**+** **-**'
  call SysFileTree target'/*', 'cleared.', 'SFO', , '**-**'
  drop cleared.
end
before = descriptors()
call lineout 'ready', 'go'
call lineout 'ready'
do pass = 1
  drop s.
  mask = word(masks, 2 - pass // 2)
  if how = 'file' then call SysFileSearch 'needle', target, 's.'
  else if mask = '*' then call SysFileTree target'/*', 's.', 'SF'
  else call SysFileTree target'/*', 's.', 'SF', , mask
  if once then leave
end
say 'ended' s.0
exit 0

halt:
  if symbol('s.0') \= 'VAR' then do
    say 'halted none' pass condition('D')
    exit 0
  end
  last = s.0
  say 'halted' last pass condition('D')
  say 'assigned' symbol('s.'last) symbol('s.'||(last + 1))
  say 'last' s.last
  say 'descriptors' before descriptors()
  exit 0

/* The number of descriptors this process has open. */
descriptors: procedure
  address system 'ls /proc/$PPID/fd | wc -l' with output stem n.
  return strip(n.1)
