/* SPDX-License-Identifier: MIT */
/* The trace through the real interpreter: with VORMELAK_TRACE naming a file,
   each refused call, one per function, appends the line that says why; a
   host failure a function reports appends its code, its meaning and the
   system's reason; the file is appended to, never truncated; on standard
   error with 1 or stderr; nothing with the variable unset; and a trace that
   cannot be written changes no result. */
call load
here = directory()
log = here'/trace.log'
call lineout log, 'kept from before'
call lineout log

/* One refused call of each of the 31 functions and the line it writes, then
   a stem name the interpreter refuses and a text with a line end in it (one
   line still): the lines between the markers below, each a call, " => " and
   its line. SysPutEA's value is never shown. */
t.0 = 0
reading = 0
do n = 1 to sourceline()
  line = sourceline(n)
  if line = 'refusals:' then reading = 1
  else if line = 'end of refusals' then leave
  else if reading then do
    k = t.0 + 1
    parse var line t.k ' => ' e.k
    t.0 = k
  end
end
call check 'the table holds its cases', t.0, 33

call value 'VORMELAK_TRACE', log, 'ENVIRONMENT'
do i = 1 to t.0
  call check 'refused:' t.i, raised(t.i), 40
end

/* Host failures: the code, its meaning and the system's reason. */
call check 'a missing file is 2', SysFileDelete('nothing.txt'), 2
call check 'a folder under a missing one is 3', SysMkDir('none/sub'), 3
call check 'a file under a missing folder is 3', SysFileSearch('x', 'C:\nonexistent-vmk\x.txt', 'found.'), 3
call check 'a folder with a file in it is 5', SysRmDir(here), 5
call check 'a success writes nothing', SysMkDir('made'), 0
call value 'VORMELAK_TRACE', '', 'ENVIRONMENT'

f.1 = 'SysFileDelete: nothing.txt: 2, file not found (No such file or directory)'
f.2 = 'SysMkDir: none/sub: 3, path not found (No such file or directory)'
f.3 = 'SysFileSearch: C:\nonexistent-vmk\x.txt: 3, path not found (No such file or directory)'
f.4 = 'SysRmDir:' here': 5, access denied (Directory not empty)'
f.0 = 4

call check 'what was there is kept', linein(log), 'kept from before'
do i = 1 to t.0
  call check 'line of' t.i, linein(log), e.i
end
do i = 1 to f.0
  call check 'failure line' i, linein(log), f.i
end
call check 'nothing more', lines(log), 0
call stream log, 'c', 'close'

/* Appended to, never truncated: a second run adds its lines after these. */
call value 'VORMELAK_TRACE', log, 'ENVIRONMENT'
call raised "SysSleep('again')"
call value 'VORMELAK_TRACE', '', 'ENVIRONMENT'
call check 'the file holds every line', line_count(log), 1 + t.0 + f.0 + 1
call check 'the new one last', last_line(log), 'SysSleep: argument 1 "again" is not a whole number'

/* Unset: nothing is written anywhere. */
call raised "SysSleep('unset')"
call check 'unset: no line', line_count(log), 1 + t.0 + f.0 + 1

/* Standard error, as 1 and as stderr, from a child interpreter. */
child = "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'; call SysLoadFuncs;",
  "signal on syntax; say SysFileDelete('missing.txt'); call SysSleep '1.5'; syntax: exit 0"
call lineout 'child.rexx', child
call lineout 'child.rexx'
do each = 1 to 2
  target = word('1 stderr', each)
  address system 'VORMELAK_TRACE='target 'regina ./child.rexx 2>err.txt >out.txt'
  call check 'VORMELAK_TRACE='target': the result', linein('out.txt'), 2
  call check 'VORMELAK_TRACE='target': the failure',,
    linein('err.txt'), 'SysFileDelete: missing.txt: 2, file not found (No such file or directory)'
  call check 'VORMELAK_TRACE='target': the refusal', linein('err.txt'), 'SysSleep: argument 1 "1.5" is not a whole number'
  call check 'VORMELAK_TRACE='target': nothing else', lines('err.txt'), 0
  call stream 'err.txt', 'c', 'close'
  call stream 'out.txt', 'c', 'close'
  'rm -f err.txt out.txt'
end

/* A trace that cannot be written changes no result: a folder, a link, a
   FIFO (never opened, so nothing waits) and a file in a missing folder. */
'mkdir tracedir'
'ln -s' log 'tracelink'
'mkfifo tracefifo'
targets = here'/tracedir' here'/tracelink' here'/tracefifo' here'/none/trace.log'
do i = 1 to words(targets)
  call value 'VORMELAK_TRACE', word(targets, i), 'ENVIRONMENT'
  call check 'unwritable' word(targets, i)': the code', SysFileDelete('nothing.txt'), 2
  call check 'unwritable' word(targets, i)': the refusal', raised("SysSleep('x')"), 40
  call check 'unwritable' word(targets, i)': a folder made', SysMkDir('made' || i), 0
end
call value 'VORMELAK_TRACE', '', 'ENVIRONMENT'
call check 'nothing through the link', line_count(log), 1 + t.0 + f.0 + 1
exit done()

last_line: procedure
  parse arg file
  line = ''
  do while lines(file) > 0
    line = linein(file)
  end
  call stream file, 'c', 'close'
  return line

/*
refusals:
SysCls('x') => SysCls: 1 argument given, it takes none
SysCurPos('a', 1) => SysCurPos: argument 1 "a" is not a whole number
SysCurState('BLINK') => SysCurState: argument 1 "BLINK" is not ON or OFF
SysDriveInfo('CD') => SysDriveInfo: argument 1 "CD" is not a drive letter A to Z, with or without its colon
SysDriveMap('C:', 'ALL') => SysDriveMap: argument 2 "ALL" is not FREE, USED, DETACHED, REMOTE or LOCAL
SysDropFuncs('x') => SysDropFuncs: 1 argument given, it takes none
SysFileDelete() => SysFileDelete: 0 arguments given, it takes 1
SysFileSearch('t', 'f') => SysFileSearch: 2 arguments given, it takes 3 or 4
SysFileTree('*', 'a', '') => SysFileTree: argument 3 is empty
SysGetEA('f', 'n') => SysGetEA: 2 arguments given, it takes 3
SysGetKey('LOUD') => SysGetKey: argument 1 "LOUD" is not ECHO or NOECHO
SysGetMessage('x') => SysGetMessage: argument 1 "x" is not a whole number
SysIni('USER', 'ALL:') => SysIni: the list of applications (ALL:) takes 3 arguments
SysLoadFuncs('x') => SysLoadFuncs: 1 argument given, it takes none
SysMkDir('a', 'b') => SysMkDir: 2 arguments given, it takes 1
SysVeskVer('x') => SysVeskVer: 1 argument given, it takes none
SysRmDir('d'||'00'x) => SysRmDir: argument 1 "d\x00" holds a NUL character
SysSearchPath('PATH', '') => SysSearchPath: argument 2 is empty
SysSleep('0.5') => SysSleep: argument 1 "0.5" is not a whole number
SysTempFileName('a?', 'xy') => SysTempFileName: argument 2 "xy" is not one character
SysTextScreenRead(1, 2, 'x') => SysTextScreenRead: argument 3 "x" is not a whole number
SysTextScreenSize('x') => SysTextScreenSize: 1 argument given, it takes none
SysPutEA('f', 'n', copies('secret', 12000)) => SysPutEA: argument 3 is too long for the attribute buffer
SysWaitNamedPipe('\PIPE\x', -2) => SysWaitNamedPipe: argument 2 "-2" is less than -1
SysSetIcon('f', '') => SysSetIcon: argument 2 is empty
SysRegisterObjectClass('C') => SysRegisterObjectClass: 1 argument given, it takes 2
SysDeregisterObjectClass('') => SysDeregisterObjectClass: argument 1 is empty
SysCreateObject('C', 'T', 'L', '', 'X') => SysCreateObject: argument 5 "X" does not begin with F, R or U
SysQueryClassList() => SysQueryClassList: 0 arguments given, it takes 1
SysDestroyObject('a', 'b') => SysDestroyObject: 2 arguments given, it takes 1
SysSetObjectData('', 'x') => SysSetObjectData: argument 1 is empty
SysFileTree('*', 'a b') => SysFileTree: argument 2 "a b" is a variable name the interpreter refused
SysCurState('on'||'0a'x||'off') => SysCurState: argument 1 "on\x0aoff" is not ON or OFF
end of refusals
*/
