/* SPDX-License-Identifier: MIT */
/* Run against an installed copy of the library, from a folder of its own:
   prints each library file of the module that the interpreter has mapped
   ("mapped PATH", read from /proc/self/maps after loading) and the text of
   message 2 of the default message file ("message TEXT"). Used by
   tests/check/install.sh and tools/package-test.sh. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
maps = '/proc/self/maps'
call stream maps, 'C', 'OPEN READ'
seen = ''
do forever
  line = linein(maps)
  if stream(maps, 'S') \= 'READY' then leave
  file = subword(line, 6)
  if pos('vormelak', translate(file, xrange('a', 'z'), xrange('A', 'Z'))) = 0 then iterate
  if wordpos(file, seen) > 0 then iterate
  seen = seen file
  say 'mapped' file
end
call stream maps, 'C', 'CLOSE'
say 'message' SysGetMessage(2)
call SysDropFuncs
exit 0
