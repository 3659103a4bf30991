/* Long results under valgrind: a script that takes values longer than the
   interpreter's result buffer (and short ones, and listings) many times runs
   with no invalid read, write or free and no definite leak. */
call write_script 'long.rexx',,
  "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'",,
  "call SysLoadFuncs",,
  "f = 'long.ini'",,
  "call SysIni f, 'app', 'l300', copies('a', 300)",,
  "call SysIni f, 'app', 'l5000', copies('b', 5000)",,
  "call SysIni f, 'app', 'l65535', copies('c', 65535)",,
  "call SysIni f, 'app', 'short', 'abc'",,
  "bad = 0",,
  "do i = 1 to 300",,
  "  if length(SysIni(f, 'app', 'l300')) \= 300 then bad = bad + 1",,
  "  if length(SysIni(f, 'app', 'l5000')) \= 5000 then bad = bad + 1",,
  "  if i // 10 = 0 then if length(SysIni(f, 'app', 'l65535')) \= 65535 then bad = bad + 1",,
  "  if SysIni(f, 'app', 'short') \== 'abc' then bad = bad + 1",,
  "  if SysIni(f, 'app', 'missing') \== 'ERROR:' then bad = bad + 1",,
  "  call SysIni f, 'app', 'ALL:', 'keys'",,
  "  if keys.0 \= 4 then bad = bad + 1",,
  "end",,
  "call SysDropFuncs",,
  "say 'bad' bad"
address system 'valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite',
  '--log-file=valgrind.log regina ./long.rexx' with output stem out.
call check 'valgrind exit code', rc, 0
call check 'the script ran', out.1, 'bad 0'
log = charin('valgrind.log', 1, chars('valgrind.log'))
call ok 'no errors', pos('ERROR SUMMARY: 0 errors', log) > 0
call ok 'no definite leak', pos('definitely lost:', log) = 0 | pos('definitely lost: 0 bytes', log) > 0
if rc \= 0 then say log
exit done()

write_script: procedure
  parse arg file
  call lineout file, , 1
  do i = 2 to arg()
    call lineout file, arg(i)
  end
  call lineout file
  return
