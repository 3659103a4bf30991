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

/* One refused call of each of the 31 functions, and the line it writes. */
t.1 = "SysCls('x')"; e.1 = 'SysCls: 1 argument given, it takes none'
t.2 = "SysCurPos('a', 1)"; e.2 = 'SysCurPos: argument 1 "a" is not a whole number'
t.3 = "SysCurState('BLINK')"; e.3 = 'SysCurState: argument 1 "BLINK" is not ON or OFF'
t.4 = "SysDriveInfo('CD')"
e.4 = 'SysDriveInfo: argument 1 "CD" is not a drive letter A to Z, with or without its colon'
t.5 = "SysDriveMap('C:', 'ALL')"
e.5 = 'SysDriveMap: argument 2 "ALL" is not FREE, USED, DETACHED, REMOTE or LOCAL'
t.6 = "SysDropFuncs('x')"; e.6 = 'SysDropFuncs: 1 argument given, it takes none'
t.7 = "SysFileDelete()"; e.7 = 'SysFileDelete: 0 arguments given, it takes 1'
t.8 = "SysFileSearch('t', 'f')"; e.8 = 'SysFileSearch: 2 arguments given, it takes 3 or 4'
t.9 = "SysFileTree('*', 'a', '')"; e.9 = 'SysFileTree: argument 3 is empty'
t.10 = "SysGetEA('f', 'n')"; e.10 = 'SysGetEA: 2 arguments given, it takes 3'
t.11 = "SysGetKey('LOUD')"; e.11 = 'SysGetKey: argument 1 "LOUD" is not ECHO or NOECHO'
t.12 = "SysGetMessage('x')"; e.12 = 'SysGetMessage: argument 1 "x" is not a whole number'
t.13 = "SysIni('USER', 'ALL:')"; e.13 = 'SysIni: the list of applications (ALL:) takes 3 arguments'
t.14 = "SysLoadFuncs('x')"; e.14 = 'SysLoadFuncs: 1 argument given, it takes none'
t.15 = "SysMkDir('a', 'b')"; e.15 = 'SysMkDir: 2 arguments given, it takes 1'
t.16 = "SysVeskVer('x')"; e.16 = 'SysVeskVer: 1 argument given, it takes none'
t.17 = "SysRmDir('d'||'00'x)"; e.17 = 'SysRmDir: argument 1 "d\x00" holds a NUL character'
t.18 = "SysSearchPath('PATH', '')"; e.18 = 'SysSearchPath: argument 2 is empty'
t.19 = "SysSleep('0.5')"; e.19 = 'SysSleep: argument 1 "0.5" is not a whole number'
t.20 = "SysTempFileName('a?', 'xy')"; e.20 = 'SysTempFileName: argument 2 "xy" is not one character'
t.21 = "SysTextScreenRead(1, 2, 'x')"; e.21 = 'SysTextScreenRead: argument 3 "x" is not a whole number'
t.22 = "SysTextScreenSize('x')"; e.22 = 'SysTextScreenSize: 1 argument given, it takes none'
/* The value written is never shown. */
t.23 = "SysPutEA('f', 'n', copies('secret', 12000))"
e.23 = 'SysPutEA: argument 3 is too long for the attribute buffer'
t.24 = "SysWaitNamedPipe('\PIPE\x', -2)"; e.24 = 'SysWaitNamedPipe: argument 2 "-2" is less than -1'
t.25 = "SysSetIcon('f', '')"; e.25 = 'SysSetIcon: argument 2 is empty'
t.26 = "SysRegisterObjectClass('C')"; e.26 = 'SysRegisterObjectClass: 1 argument given, it takes 2'
t.27 = "SysDeregisterObjectClass('')"; e.27 = 'SysDeregisterObjectClass: argument 1 is empty'
t.28 = "SysCreateObject('C', 'T', 'L', '', 'X')"
e.28 = 'SysCreateObject: argument 5 "X" does not begin with F, R or U'
t.29 = "SysQueryClassList()"; e.29 = 'SysQueryClassList: 0 arguments given, it takes 1'
t.30 = "SysDestroyObject('a', 'b')"; e.30 = 'SysDestroyObject: 2 arguments given, it takes 1'
t.31 = "SysSetObjectData('', 'x')"; e.31 = 'SysSetObjectData: argument 1 is empty'
/* A stem name the interpreter refuses, and a text with a line end in it:
   one line still. */
t.32 = "SysFileTree('*', 'a b')"
e.32 = 'SysFileTree: argument 2 "a b" is a variable name the interpreter refused'
t.33 = "SysCurState('on'||'0a'x||'off')"; e.33 = 'SysCurState: argument 1 "on\x0aoff" is not ON or OFF'
t.0 = 33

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
call check 'the file holds every line', count_lines(log), 1 + t.0 + f.0 + 1
call check 'the new one last', last_line(log), 'SysSleep: argument 1 "again" is not a whole number'

/* Unset: nothing is written anywhere. */
call raised "SysSleep('unset')"
call check 'unset: no line', count_lines(log), 1 + t.0 + f.0 + 1

/* Standard error, as 1 and as stderr, from a child interpreter. */
call lineout 'child.rexx', "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'"
call lineout 'child.rexx', 'call SysLoadFuncs'
call lineout 'child.rexx', 'signal on syntax'
call lineout 'child.rexx', "say SysFileDelete('missing.txt')"
call lineout 'child.rexx', "call SysSleep '1.5'"
call lineout 'child.rexx', 'syntax: exit 0'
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
call check 'nothing through the link', count_lines(log), 1 + t.0 + f.0 + 1
exit done()

count_lines: procedure
  parse arg file
  n = 0
  do while lines(file) > 0
    call linein file
    n = n + 1
  end
  call stream file, 'c', 'close'
  return n

last_line: procedure
  parse arg file
  line = ''
  do while lines(file) > 0
    line = linein(file)
  end
  call stream file, 'c', 'close'
  return line
