/* SPDX-License-Identifier: MIT */
/* A halt signal (Ctrl-C, SIGTERM, SIGHUP) ends a tree or file search where it
   is: the script is halted in the middle of the search, not after its end;
   what was found stays assigned with its count; an attribute change in
   progress completes; nothing is left open. The child starts its search again
   each time it ends and is sent the signal again and again until a halt ends
   one of its searches in the middle, so that no check depends on when the
   signals come on a loaded machine, only on how the search ended. */
call load
cwd = directory()
child = value('TEST_SRC',, 'ENVIRONMENT')'/lib/halt_child.rexx'

/* 2,000 folders of 100 files, and a text of 2,000,000 matching lines. */
call lineout 'make.py', 'import os'
call lineout 'make.py', 'for d in range(2000):'
call lineout 'make.py', '    os.makedirs("tree/d%04d" % d)'
call lineout 'make.py', '    for f in range(100): open("tree/d%04d/f%03d" % (d, f), "w").close()'
call lineout 'make.py', 'with open("big.txt", "w") as t:'
call lineout 'make.py', '    for i in range(2000000): t.write("line %d needle\r\n" % i)'
call lineout 'make.py'
'python3 make.py'

/* Left alone, each search runs once to its end: what a whole search finds. */
address system 'regina' child 'tree' cwd'/tree once' with output stem out.
parse var out.1 how all .
call check 'left alone, the tree search ends', how all, 'ended 200000'
address system 'regina' child 'file' cwd'/big.txt once' with output stem out.
parse var out.1 how allLines .
call check 'left alone, the file search ends', how allLines, 'ended 2000000'

/* Halted, each by one of the three signals; the first changes attributes:
   the files it listed are the ones it changed (when its search was an even
   one, which cleared the attribute again, the ones it did not list are the
   ones left hidden). */
call halted 'INT', 'tree' cwd'/tree hidden', all
changed = 'unknown'
if datatype(pass, 'W') & datatype(s.0, 'W') then
  if pass // 2 = 1 then changed = s.0
  else changed = all - s.0
call check 'every file listed was changed, and no other', hidden(), changed
call halted 'TERM', 'tree' cwd'/tree', all
call halted 'HUP', 'tree' cwd'/tree', all
call halted 'INT', 'file' cwd'/big.txt', allLines
if datatype(s.0, 'W') then call check 'the last line found is whole', s.last, 'line' (s.0 - 1) 'needle'
else call ok 'the last line found is whole (none found)', 0

/* Without a trap the first halt ends the script, as for any halt. The
   searches change attributes again: a search the halt ended in its middle
   leaves some files hidden and some not, one that ran to its end all or none.
   A halt that came between two searches ended none in its middle: the child
   is run again then, three times at most, so that a halt watch that never
   ends a search still fails. */
do attempt = 1 to 3
  call signalled 'INT', 'untrapped' cwd'/tree hidden'
  n = hidden()
  if below(0, n) & below(n, all) then leave
end
call ok 'untrapped SIGINT: the script ends with error 4', pos('Error 4', line.1 line.2) > 0
call ok 'untrapped SIGINT: the halt ended a search in its middle (hidden' n 'of' all')', below(0, n) & below(n, all)
exit done()

/* Runs the child with `arguments` and sends it SIG`signal` as signalled
   does, and checks how it ended: halted by that signal in the middle of a
   search, something found and less than the `all` results a whole search
   finds, with its lines assigned and nothing left open. Sets s.0, s.last and
   pass (which of the child's searches the halt ended). */
halted:
  parse arg signal, arguments, all
  call signalled signal, arguments all
  parse var line.1 how s.0 pass what
  call check 'SIG'signal 'halts the' word(arguments, 1) 'search', how what rc, 'halted SIG'signal 0
  call ok 'SIG'signal': something was found', below(0, s.0)
  call ok 'SIG'signal': the halt ended the search before its end (found' s.0 'of' all')', below(s.0, all)
  call check 'SIG'signal': the lines so far and no more are assigned', line.2, 'assigned VAR LIT'
  parse var line.3 . s.last
  parse var line.4 . open_before open_after
  call check 'SIG'signal': nothing is left open', open_after, open_before
  return

/* One run of the child with `arguments`: once it has spent a tenth of a
   second of processor time in its searches, it is sent SIG`signal`, and again
   every tenth of a second while it runs, for five minutes at the most (a bound
   for a child that hangs, or whose halts never end a search), then killed.
   Sets line. (its output) and rc (its exit code). */
signalled:
  parse arg signal, arguments
  'rm -f ready halted.out'
  address system 'regina' child arguments '>halted.out 2>&1 & pid=$!;',
    '(' awaited('ready'),
    'cpu() { awk "{ print \$14 + \$15 }" /proc/$pid/stat 2>/dev/null; };',
    'start=$(cpu); for i in $(seq 30000); do now=$(cpu);',
    '[ -n "$now" ] && [ "$now" -lt $((start + 10)) ] || break; sleep 0.01; done;',
    'for i in $(seq 3000); do kill -'signal '$pid 2>/dev/null || exit 0; sleep 0.1; done;',
    'kill -KILL $pid 2>/dev/null ) & sender=$!;',
    'wait $pid; echo $? >halted.rc; kill $sender 2>/dev/null; wait $sender 2>/dev/null; true'
  line. = ''
  do i = 1 while lines('halted.out') > 0
    line.i = linein('halted.out')
  end
  call stream 'halted.out', 'c', 'close'
  rc = linein('halted.rc')
  call stream 'halted.rc', 'c', 'close'
  return

/* The number of files below tree/ that are hidden: their attribute word,
   0xHH in user.vormelak.attrib, has the bit 0x02. */
hidden: procedure
  address system 'getfattr -R --absolute-names -n user.vormelak.attrib tree 2>/dev/null',
    '| grep -c "^user.vormelak.attrib=\"0x.[2367abefABEF] "' with output stem hidden.
  return hidden.1

/* Whether `x` is a number below `limit` (1), or not (0, also when either is no
   number: a failed run earlier must fail the check, not end the script). */
below: procedure
  parse arg x, limit
  if \datatype(x, 'N') | \datatype(limit, 'N') then return 0
  return x < limit
