/* SPDX-License-Identifier: MIT */
/* Run under valgrind by valgrind_long_results.rexx: takes values longer than
   the interpreter's result buffer, short ones, misses and listings, many times.
   Prints "bad N", the number of wrong answers. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
f = 'long.ini'
call SysIni f, 'app', 'l300', copies('a', 300)
call SysIni f, 'app', 'l5000', copies('b', 5000)
call SysIni f, 'app', 'l65535', copies('c', 65535)
call SysIni f, 'app', 'short', 'abc'
bad = 0
do i = 1 to 300
  if length(SysIni(f, 'app', 'l300')) \= 300 then bad = bad + 1
  if length(SysIni(f, 'app', 'l5000')) \= 5000 then bad = bad + 1
  if i // 10 = 0 then if length(SysIni(f, 'app', 'l65535')) \= 65535 then bad = bad + 1
  if SysIni(f, 'app', 'short') \== 'abc' then bad = bad + 1
  if SysIni(f, 'app', 'missing') \== 'ERROR:' then bad = bad + 1
  call SysIni f, 'app', 'ALL:', 'keys'
  if keys.0 \= 4 then bad = bad + 1
end
call SysDropFuncs
say 'bad' bad
