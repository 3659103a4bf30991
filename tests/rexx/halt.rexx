/* SPDX-License-Identifier: MIT */
/* A halt signal (Ctrl-C, SIGTERM, SIGHUP) ends a long tree or file search
   soon: the script is halted long before the same search, left alone, ends;
   what was found stays assigned with its count; an attribute change in
   progress completes; nothing is left open. */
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

/* Left alone. */
address system 'regina' child 'tree' cwd'/tree' with output stem out.
parse var out.1 how all .
call check 'left alone, the tree search ends', how all, 'ended 200000'
address system 'regina' child 'file' cwd'/big.txt' with output stem out.
parse var out.1 how allLines .
call check 'left alone, the file search ends', how allLines, 'ended 2000000'

/* Halted, each by one of the three signals; the first changes attributes. */
call halted 'INT', 'tree' cwd'/tree hidden', all
found = s.0
call check 'every file listed was changed, and no other', marked(), found
call halted 'TERM', 'tree' cwd'/tree', all
call halted 'HUP', 'tree' cwd'/tree', all
call halted 'INT', 'file' cwd'/big.txt', allLines
call check 'the last line found is whole', s.last, 'line' (s.0 - 1) 'needle'

/* Without a trap the interpreter ends the script, as for any halt. The search
   changes attributes again, in the same order as the first one: the files
   marked after it show how far it went. */
call halted 'INT', 'untrapped' cwd'/tree hidden', all
exit done()

/* Runs the child with `arguments`, sends it SIG`signal` once it has spent a
   tenth of a second of processor time in its search, and checks how it ended:
   halted by that signal, with fewer than half of the `all` results the search
   finds left alone. Sets s.0 and s.last. Counting the child's own processor
   time, not the clock, keeps the point where the signal arrives the same on a
   loaded machine. The waits are bounded by minutes, for a child that hangs. */
halted:
  parse arg signal, arguments, all
  'rm -f ready halted.out'
  address system 'regina' child arguments '>halted.out 2>&1 & pid=$!;' awaited('ready'),
    'cpu() { awk "{ print \$14 + \$15 }" /proc/$pid/stat 2>/dev/null; };',
    'start=$(cpu); for i in $(seq 30000); do now=$(cpu);',
    '[ -n "$now" ] && [ "$now" -lt $((start + 10)) ] || break; sleep 0.01; done; kill -'signal '$pid;',
    'for i in $(seq 3000); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; kill -KILL $pid 2>/dev/null;',
    'wait $pid; echo $? >halted.rc'
  line. = ''
  do i = 1 while lines('halted.out') > 0
    line.i = linein('halted.out')
  end
  call stream 'halted.out', 'c', 'close'
  rc = linein('halted.rc')
  call stream 'halted.rc', 'c', 'close'
  if word(arguments, 1) = 'untrapped' then do
    call ok 'untrapped SIG'signal': the script ends with error 4', pos('Error 4', line.1 line.2) > 0
    call ok 'untrapped SIG'signal': long before the search would have ended (marked' marked() 'of' all')',,
      below(marked(), half(all))
    return
  end
  parse var line.1 how s.0 seconds what
  call check 'SIG'signal 'halts the' word(arguments, 1) 'search', how what rc, 'halted SIG'signal 0
  call ok 'SIG'signal': halted long before the search would have ended (found' s.0 'of' all')',,
    below(s.0, half(all))
  call ok 'SIG'signal': something was found', datatype(s.0, 'W') & \below(s.0, 1)
  call check 'SIG'signal': the lines so far and no more are assigned', line.2, 'assigned VAR LIT'
  parse var line.3 . s.last
  parse var line.4 . open_before open_after
  call check 'SIG'signal': nothing is left open', open_after, open_before
  return

/* The number of files below tree/ that carry an attribute word. */
marked: procedure
  address system 'getfattr -R --absolute-names -n user.vormelak.attrib tree 2>/dev/null',
    '| grep -c "^user.vormelak.attrib"' with output stem marked.
  return marked.1

/* Whether `x` is a number below `limit` (1), or not (0, also when either is no
   number: a failed run earlier must fail the check, not end the script). */
below: procedure
  parse arg x, limit
  if \datatype(x, 'N') | \datatype(limit, 'N') then return 0
  return x < limit

/* Half of `n`, or '' when it is no number. */
half: procedure
  parse arg n
  if \datatype(n, 'N') then return ''
  return n / 2
