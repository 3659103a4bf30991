/* SPDX-License-Identifier: MIT */
/* Child of halt.rexx: a search, and how a halt ended it.
     regina halt_child.rexx tree DIR [hidden] [once | WHOLE]   SysFileTree of every file below DIR
     regina halt_child.rexx file FILE [once | WHOLE]           SysFileSearch in FILE
     regina halt_child.rexx untrapped DIR [hidden]             as tree, HALT not trapped
   With 'once' the search runs once and the child prints 'ended COUNT'.
   Otherwise it starts the same search again each time it ends, so that only a
   halt can end the child, however late the signals come. A halt that ended a
   search in its middle (something found, fewer than the WHOLE a search finds
   left alone) ends the child: it prints 'halted COUNT PASS SIGNAL', whether
   the last line and the one after it are assigned, that last line, and its
   open descriptors before the searches and after them. Any other halt (one
   that came between two searches, or as one began or ended) is let go, and
   the searches go on until the next one. The child writes 'ready' just before
   the first search. With 'hidden' the searches change the hidden attribute of
   every file they list: the odd ones set it, the even ones clear it again, so
   that each one changes every file it lists; every file starts without it. */
parse arg how target options
once = wordpos('once', options) > 0
whole = ''
do w = 1 to words(options)
  if datatype(word(options, w), 'W') then whole = word(options, w)
end
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
masks = '* *'
if wordpos('hidden', options) > 0 then do
  masks = '**+** **-**'
  call SysFileTree target'/*', 'cleared.', 'SFO', , '**-**'
  drop cleared.
end
if how \= 'untrapped' then call on halt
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
  if symbol('s.0') \= 'VAR' then return
  last = s.0
  if \datatype(last, 'W') | \datatype(whole, 'W') then return
  if last = 0 | last >= whole then return
  say 'halted' last pass condition('D')
  say 'assigned' symbol('s.'last) symbol('s.'||(last + 1))
  say 'last' s.last
  say 'descriptors' before descriptors()
  exit 0

/* The number of descriptors this process has open. */
descriptors: procedure
  address system 'ls /proc/$PPID/fd | wc -l' with output stem n.
  return strip(n.1)
