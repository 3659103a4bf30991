/* SPDX-License-Identifier: MIT */
/* A folder holding FIFOs, gone through as scripts go through a folder: listed
   with SysFileTree, each entry searched, its extended attribute read and
   written, its attributes changed, asked for as a message file and as a
   profile, while one FIFO's writer and another's reader wait in their opens,
   and a third FIFO's writer waits where a profile's journal would be. Nothing
   opens a FIFO: all three still wait afterwards, and each gets what the test
   then sends or reads. */
call load
cwd = directory()

'mkdir tree'
call lineout 'tree/notes.txt', 'a needle here'
call lineout 'tree/notes.txt'
call SysIni cwd'/p.ini', 'app', 'key', 'kept'
'mkfifo tree/writer.fifo tree/reader.fifo p.ini-journal'
/* Each waits in its open of the FIFO until another process opens it from the
   other side; before that open the process cannot be asleep, so once its
   state is S it waits there. */
address system 'echo from-the-writer > tree/writer.fifo & echo $! > writer.pid;',
  'cat tree/reader.fifo > reader.got & echo $! > reader.pid;',
  'echo from-the-journal-writer > p.ini-journal & echo $! > journal.pid'
writer = pid('writer.pid')
reader = pid('reader.pid')
journal = pid('journal.pid')
address system 'for i in $(seq 6000); do s=$(cat /proc/'writer'/stat /proc/'reader'/stat /proc/'journal'/stat',
  '2>/dev/null | awk "{ print \$3 }" | tr -d "\n"); [ "$s" = SSS ] && break; sleep 0.05; done'
call check 'the three wait in their opens', waiting(writer) waiting(reader) waiting(journal), '1 1 1'

call SysFileTree 'tree/*', 'f.', 'FSO'
call check 'the tree lists the FIFOs with the file', f.0, 3
do i = 1 to f.0
  name = filespec('name', f.i)
  fifo = name <> 'notes.txt'
  search = SysFileSearch('needle', f.i, 'lines.')
  if fifo then call check name': SysFileSearch', search, 3
  else call check name': SysFileSearch', search lines.0 lines.1, '0 1 a needle here'
  call check name': SysGetEA', SysGetEA(f.i, 'note', 'value'), word('0 5', fifo + 1)
  call check name': SysPutEA', SysPutEA(f.i, 'note', 'text'), word('0 5', fifo + 1)
  call check name': SysGetMessage', SysGetMessage(1, f.i), 'The message file' f.i 'cannot be found or read.'
  call check name': SysIni', SysIni(f.i, 'app', 'key'), 'ERROR:'
end
call SysFileTree 'tree/*', 'c.', 'F', , '**+**'
call check 'SysFileTree changes the file alone', c.0 (xattr('tree/notes.txt') <> ''), '3 1'
/* SQLite would open the journal's FIFO and wait there, so these calls run
   in a child stopped if it waits. */
call check 'a FIFO in the place of the journal: the calls end', guarded(300, "call load;",
  "call check 'a FIFO in the place of the journal: SysIni', SysIni('"cwd"/p.ini', 'app', 'key'), 'ERROR:';",
  "call check 'and a write', SysIni('"cwd"/p.ini', 'app', 'key', 'new'), 'ERROR:'"), 0

still = waiting(writer) waiting(reader) waiting(journal)
call check 'the three wait still', still, '1 1 1'
/* What each gets from the other side shows that it waited for it: the writers'
   lines come now, and the reader reads the test's line. One that no longer
   waits would leave the test's own open waiting: it is not asked. */
if word(still, 1) then
  call check 'the writer writes its line now', shell('timeout 600 cat tree/writer.fifo'), 'from-the-writer'
if word(still, 3) then
  call check 'so does the journal writer', shell('timeout 600 cat p.ini-journal'), 'from-the-journal-writer'
if word(still, 2) then do
  address system 'echo from-the-test | timeout 600 tee tree/reader.fifo >/dev/null;',
    'for i in $(seq 6000); do kill -0' reader '2>/dev/null || break; sleep 0.05; done'
  call check 'the reader reads the line the test sends', shell('cat reader.got'), 'from-the-test'
end
address system 'kill' writer reader journal '2>/dev/null; true'
'rm p.ini-journal'
call check 'the profile holds its value', SysIni(cwd'/p.ini', 'app', 'key'), 'kept'
exit done()

pid: procedure
  parse arg file
  id = linein(file)
  call stream file, 'c', 'close'
  return id

/* waiting pid: 1 when the process is alive and asleep (in its open) */
waiting: procedure
  parse arg id
  return shell('awk "{ print \$3 }" /proc/'id'/stat 2>/dev/null') = 'S'
