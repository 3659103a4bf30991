/* SPDX-License-Identifier: MIT */
/* Loops of 10,000 SysIni queries of existing keys of the benchmark profile,
   five times; prints the fastest loop's time. Usage: regina ini_loop.rexx PROFILE */
parse arg file
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
do i = 1 to 10000
  app.i = 'application'random(0, 99)
  key.i = 'key'random(0, 99)
end
call SysIni file, 'application1', 'key1'   /* opens the profile once */
best = ''
do round = 1 to 5
  call time 'R'
  do i = 1 to 10000
    v = SysIni(file, app.i, key.i)
  end
  t = time('E')
  if best == '' | t < best then best = t
end
if v == 'ERROR:' then say 'a query failed'
say 'regina_queries=10000 seconds='best
exit 0
