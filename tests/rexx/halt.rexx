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
parse var out.1 how count alone
call check 'left alone, the tree search ends', how count, 'ended 200000'
address system 'regina' child 'file' cwd'/big.txt' with output stem out.
parse var out.1 how count aloneFile
call check 'left alone, the file search ends', how count, 'ended 2000000'

/* Halted, each by one of the three signals; the first changes attributes. */
call halted 'INT', 'tree' cwd'/tree hidden', alone
found = s.0
address system 'getfattr -R --absolute-names -n user.vormelak.attrib tree 2>/dev/null',
  '| grep -c "^user.vormelak.attrib"' with output stem marked.
call check 'every file listed was changed, and no other', marked.1, found
call halted 'TERM', 'tree' cwd'/tree', alone
call halted 'HUP', 'tree' cwd'/tree', alone
call halted 'INT', 'file' cwd'/big.txt', aloneFile
call check 'the last line found is whole', s.last, 'line' (s.0 - 1) 'needle'

/* Without a trap the interpreter ends the script, as for any halt. */
call halted 'INT', 'untrapped' cwd'/tree', alone
exit done()

/* Runs the child with `arguments`, sends it SIG`signal` 0.1 seconds into its
   search, and checks how it ended: halted by that signal, much sooner than
   the same search left alone (`alone` seconds). Sets s.0 and s.last. The
   child is killed after a minute at the most. */
halted:
  parse arg signal, arguments, alone
  'rm -f ready halted.out'
  call time 'R'
  address system 'regina' child arguments '>halted.out 2>&1 & pid=$!;',
    'for i in $(seq 1000); do [ -s ready ] && break; sleep 0.01; done; sleep 0.1; kill -'signal '$pid;',
    'for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; kill -KILL $pid 2>/dev/null;',
    'wait $pid; echo $? >halted.rc'
  took = time('E')
  line. = ''
  do i = 1 while lines('halted.out') > 0
    line.i = linein('halted.out')
  end
  call stream 'halted.out', 'c', 'close'
  rc = linein('halted.rc')
  call stream 'halted.rc', 'c', 'close'
  if word(arguments, 1) = 'untrapped' then do
    call ok 'untrapped SIG'signal': the script ends with error 4', pos('Error 4', line.1 line.2) > 0
    call ok 'untrapped SIG'signal': long before the search would have ended ('took 's of' alone 's)',,
      below(took, alone / 2 + 0.3)
    return
  end
  parse var line.1 how s.0 seconds what
  call check 'SIG'signal 'halts the' word(arguments, 1) 'search', how what rc, 'halted SIG'signal 0
  call ok 'SIG'signal': halted long before the search would have ended ('seconds 's of' alone 's)',,
    below(seconds, alone / 2)
  call ok 'SIG'signal': something was found', datatype(s.0, 'W') & \below(s.0, 1)
  call check 'SIG'signal': the lines so far and no more are assigned', line.2, 'assigned VAR LIT'
  parse var line.3 . s.last
  parse var line.4 . open_before open_after
  call check 'SIG'signal': nothing is left open', open_after, open_before
  return

/* Whether `x` is a number below `limit` (1), or not (0, also for no number). */
below: procedure
  parse arg x, limit
  if \datatype(x, 'N') then return 0
  return x < limit
