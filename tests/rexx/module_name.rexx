/* SPDX-License-Identifier: MIT */
/* The package under another module name: a link liboldpack.so to the
   library, in a folder on the library path, makes RxFuncAdd 'SysLoadFuncs',
   'oldpack', 'SysLoadFuncs' work; every function then works, SysDropFuncs
   drops them, and a call after the drop is no longer the library's. The
   functions are registered under the module they were loaded from, so a copy
   loaded under another name serves its own functions even where another
   copy of the library lies on the library path. */
call load
here = directory()
lib = value('VORMELAK_LIB',,'ENVIRONMENT')
'mkdir -p links copies other'
'ln -s' lib'/libvormelak.so links/liboldpack.so'
'cp' lib'/libvormelak.so copies/liboldpack.so'
'cp' lib'/libvormelak.so copies/libnewpack.so'
'ln -s' lib'/libvormelak.so other/libvormelak.so'
'ln -s' lib'/libvormelak.so other/libVORMELAK.so'

/* The child: loads the module oldpack, calls some functions, drops them,
   and reports what each gave, one line each. */
c = 'child.rexx'
call lineout c, "call RxFuncAdd 'SysLoadFuncs', 'oldpack', 'SysLoadFuncs'"
call lineout c, "say 'add' result"
call lineout c, 'call SysLoadFuncs'
call lineout c, "say 'query' RxFuncQuery('SysFileTree')"
call lineout c, "say 'mkdir' SysMkDir('made')"
call lineout c, "say 'tree' SysFileTree('made', 'found.', 'DO') found.0"
call lineout c, "say 'sleep' SysSleep(0)"
call lineout c, "say 'ini' SysIni('my.ini', 'App', 'Key', 'v') SysIni('my.ini', 'App', 'Key')"
call lineout c, "say 'rmdir' SysRmDir('made')"
call lineout c, "signal on syntax"
call lineout c, "call SysSleep 'x'"
call lineout c, "syntax: say 'refused' rc"
call lineout c, "signal off syntax"
/* The files of the library the process mapped, by the names they have. */
call lineout c, "address system 'cat /proc/$PPID/maps' with output stem map."
call lineout c, "maps = ''"
call lineout c, "do i = 1 to map.0"
call lineout c, "  parse var map.i . . . . . file"
call lineout c, "  file = strip(file)"
call lineout c, "  if pos('libvormelak', file) + pos('liboldpack', file) > 0 & wordpos(file, maps) = 0 then maps = maps file"
call lineout c, "end"
call lineout c, "say 'maps' strip(maps)"
call lineout c, "say 'drop' SysDropFuncs() RxFuncQuery('SysFileTree') RxFuncQuery('SysLoadFuncs')"
/* A call after the drop is no longer the library's: the interpreter runs
   its name as a command (the shell's complaint names it: not found, or
   permission denied where the path holds a folder this user may not search),
   and no folder is made. */
call lineout c, "x = SysMkDir('after')"
call lineout c, "say 'after' (stream('after', 'c', 'query exists') \= '')"
call lineout c, 'exit 0'
call lineout c

/* Through the link, with nothing else of the library on the path. */
call run 'links'
call check 'link: RxFuncAdd gives 0', out.1, 'add 0'
call check 'link: SysFileTree is registered', out.2, 'query 0'
call check 'link: SysMkDir', out.3, 'mkdir 0'
call check 'link: SysFileTree finds it', out.4, 'tree 0 1'
call check 'link: SysSleep', out.5, 'sleep 0'
call check 'link: SysIni writes and reads', out.6, 'ini  v'
call check 'link: SysRmDir', out.7, 'rmdir 0'
call check 'link: a refused call is error 40', out.8, 'refused 40'
call check 'link: dropped', out.10, 'drop  1 1'
call ok 'link: after the drop the name is run as a command', pos(': SYSMKDIR: ', out.11) > 0
call check 'link: a call after the drop is not the library''s', out.12, 'after 0'

/* A copy under another name, with the library under its own names further
   along the path: the functions SysLoadFuncs registers are the copy's. */
call run 'copies:'here'/other'
call check 'copy: RxFuncAdd gives 0', out.1, 'add 0'
call check 'copy: SysMkDir', out.3, 'mkdir 0'
call check 'copy: only the copy is mapped', out.9, 'maps' here'/copies/liboldpack.so'
call check 'copy: dropped', out.10, 'drop  1 1'

/* Two copies under two module names in one interpreter: each serves its own
   functions. */
c2 = 'two.rexx'
call lineout c2, "call RxFuncAdd 'SysLoadFuncs', 'oldpack', 'SysLoadFuncs'"
call lineout c2, 'call SysLoadFuncs'
call lineout c2, "call RxFuncAdd 'NewMkDir', 'newpack', 'SYSMKDIR'"
call lineout c2, "call RxFuncAdd 'NewRmDir', 'newpack', 'SYSRMDIR'"
call lineout c2, "say SysMkDir('one') NewMkDir('two') NewRmDir('one') SysRmDir('two')"
call lineout c2, 'exit 0'
call lineout c2
address system 'LD_LIBRARY_PATH='here'/copies regina ./two.rexx' with output stem two.
call check 'two copies: each serves its functions', two.1, '0 0 0 0'
exit done()

/* run path: runs child.rexx with the library path `path`; its lines in out. */
run:
  parse arg run_path
  drop out.
  address system 'LD_LIBRARY_PATH='run_path 'regina ./child.rexx 2>&1' with output stem out.
  do run_i = out.0 + 1 to 12
    out.run_i = '(no line)'
  end
  return
