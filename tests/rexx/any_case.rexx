/* SPDX-License-Identifier: MIT */
/* Names in any case (VORMELAK_CASE=blind) and names written with '\'
   (drive form on the current drive; VORMELAK_FORM=drive for bare names),
   set and unset by the script itself. */
call load
cwd = directory()
dcwd = translate(cwd, '\', '/')   /* the working folder below C: = / */

'mkdir -p data sub/bin docs'
call lineout 'setup.cfg', 'PATH=/opt/tools'
call lineout 'setup.cfg'
'touch run.cmd docs/readme.txt sub/bin/tool.sh sub/x.txt'
'touch NOTES.TXT Notes.txt'
call SysIni 'myapp.ini', 'app', 'key', 'old'

/* ---- unset: exact names, as ever ---- */
call check 'unset: other case is not found', SysFileSearch('PATH', 'C:'dcwd'\SETUP.CFG', 's.'), 3
call tree_is 'unset: *.CMD lists nothing', '*.CMD', 'FO', 0
call check 'unset: DATA is made beside data', SysMkDir('DATA'), 0
call check 'unset: DATA removed', SysRmDir('DATA'), 0
call SysIni 'MyApp.INI', 'app', 'key', 'new'
call ok 'unset: MyApp.INI is a file of its own', stream('MyApp.INI', 'c', 'query exists') \= ''
call check 'unset: myapp.ini keeps its value', SysIni('myapp.ini', 'app', 'key'), 'old'
call SysFileDelete 'MyApp.INI'
call check 'unset: a bare name is native', SysSearchPath('NOPATH', 'run.cmd'), cwd'/run.cmd'
call check 'unset: a bare name in another case is not found', SysSearchPath('NOPATH', 'RUN.CMD'), ''

/* ---- VORMELAK_CASE=blind ---- */
call value 'VORMELAK_CASE', 'blind', 'ENVIRONMENT'
call value 'VORMELAK_DRIVES', 'C=/', 'ENVIRONMENT'
call check 'blind: C:\SETUP.CFG finds setup.cfg', SysFileSearch('PATH', 'C:'dcwd'\SETUP.CFG', 's.'), 0
call check 'blind: the line of setup.cfg', s.0 s.1, '1 PATH=/opt/tools'
call tree_is 'blind: *.CMD lists run.cmd', '*.CMD', 'FO', '1' cwd'/run.cmd'
call tree_is 'blind: RUN.CMD is run.cmd', 'RUN.CMD', 'FO', '1' cwd'/run.cmd'
call tree_is 'blind: the full name as on disk', 'DOCS/README.TXT', 'FO', '1' cwd'/docs/readme.txt'
call tree_is 'blind: drive form as on disk', 'DOCS\*.TXT', 'FO', '1 C:'dcwd'\docs\readme.txt'
call tree_is 'blind: a tree below a folder in another case', 'SUB/*', 'SFO', '2' cwd'/sub/x.txt' cwd'/sub/bin/tool.sh'
call check 'blind: DATA beside data gives 5', SysMkDir('DATA'), 5
call check 'blind: DATA/NEW made in data', SysMkDir('DATA/NEW'), 0
call check 'blind: data/NEW exists', shell('test -d data/NEW && echo y'), 'y'
call check 'blind: data/NEW removed by another case', SysRmDir('Data/new'), 0
call SysIni 'MyApp.INI', 'app', 'key', 'new'
call check 'blind: MyApp.INI wrote into myapp.ini', SysIni('myapp.ini', 'app', 'key'), 'new'
call ok 'blind: no MyApp.INI was made', stream('MyApp.INI', 'c', 'query exists') = ''
call ok 'blind: no journal stays', stream('myapp.ini-journal', 'c', 'query exists') = '' & ,
  stream('MyApp.INI-journal', 'c', 'query exists') = ''
call check 'blind: the search path gives the disk spelling', SysSearchPath('NOPATH', 'RUN.CMD'), cwd'/run.cmd'
call value 'TOOLPATH', 'C:'dcwd'\SUB\BIN', 'ENVIRONMENT'
call check 'blind: along a path in another case', SysSearchPath('TOOLPATH', 'TOOL.SH'), 'C:'dcwd'\sub\bin\tool.sh'
call check 'blind: of two, the first in byte order', SysSearchPath('NOPATH', 'notes.txt'), cwd'/NOTES.TXT'
call check 'blind: an exact name is itself', SysSearchPath('NOPATH', 'Notes.txt'), cwd'/Notes.txt'
call check 'blind: EA written through another case', SysPutEA('RUN.CMD', 'NOTE', 'kept'), 0
call value 'VORMELAK_CASE', '', 'ENVIRONMENT'
call check 'the EA is on run.cmd', SysGetEA('run.cmd', 'NOTE', 'ea'), 0
call check 'the EA value', ea, 'kept'
call lineout 'app.src', '$set 1'
call lineout 'app.src', '1 Hello from the catalog'
call lineout 'app.src'
address system 'mkdir msgs && gencat msgs/app.msg app.src'
call check 'gencat made the catalog', rc, 0
call value 'VORMELAK_CASE', 'blind', 'ENVIRONMENT'
call check 'blind: a message file in another case', SysGetMessage(1, 'MSGS/APP.MSG'), 'Hello from the catalog'
call check 'blind: and written with \', SysGetMessage(1, 'Msgs\App.Msg'), 'Hello from the catalog'
call value 'VORMELAK_CASE', '', 'ENVIRONMENT'
call ok 'unset: the message file in another case is missing', SysGetMessage(1, 'MSGS/APP.MSG') \= 'Hello from the catalog'
call value 'VORMELAK_CASE', 'Blind', 'ENVIRONMENT'
'touch t0 t1 t2 t3 t4 t5 t6 t7 t8 t9'
call check 'blind: a temporary name taken in another case', SysTempFileName('T?'), ''
call check 'blind: a file deleted by another case', SysFileDelete('T5'), 0
call check 'blind: the one free name', SysTempFileName('T?'), 'T5'
call check 'blind: a missing name is 2', SysFileDelete('NOSUCH.TXT'), 2
call check 'blind: a missing folder is 3', SysFileDelete('NOSUCH/X.TXT'), 3
call check 'blind: unset again', value('VORMELAK_CASE', '', 'ENVIRONMENT'), 'Blind'
call check 'unset again: exact', SysFileSearch('PATH', 'C:'dcwd'\SETUP.CFG', 's.'), 3

/* ---- names written with '\' ---- */
call tree_is 'backslash: drive form', 'sub\*', 'FO', '1 C:'dcwd'\sub\x.txt'
call tree_is 'slash: native form', 'sub/*', 'FO', '1' cwd'/sub/x.txt'
call tree_is 'backslash with ..', 'sub\bin\..\*.txt', 'FO', '1 C:'dcwd'\sub\x.txt'
call tree_is 'mixed: native form', 'sub\..\docs/*', 'FO', '1' cwd'/docs/readme.txt'
call tree_is 'backslash, tree: drive form', 'sub\*', 'FSO', '2 C:'dcwd'\sub\x.txt C:'dcwd'\sub\bin\tool.sh'
call tree_is 'bare, tree: native form', '*.sh', 'FSO', '1' cwd'/sub/bin/tool.sh'
call value 'SUBPATH', 'sub\bin', 'ENVIRONMENT'
call check 'search path with \: drive form', SysSearchPath('SUBPATH', 'tool.sh'), 'C:'dcwd'\sub\bin\tool.sh'
call value 'SUBPATH', 'sub/bin', 'ENVIRONMENT'
call check 'search path with /: native form', SysSearchPath('SUBPATH', 'tool.sh'), cwd'/sub/bin/tool.sh'
call check 'a name with \ found here', SysSearchPath('NOPATH', 'sub\x.txt'), 'C:'dcwd'\sub\x.txt'
call check 'a file searched by a name with \', SysFileSearch('PATH', 'sub\..\setup.cfg', 's.'), 0
/* A name written the old way is native when no drive holds the working folder. */
call value 'VORMELAK_DRIVES', 'Q=/nonexistent-folder-of-this-test', 'ENVIRONMENT'
call tree_is 'no drive holds it: native form', 'sub\*', 'FO', '1' cwd'/sub/x.txt'
call value 'VORMELAK_DRIVES', 'C=/', 'ENVIRONMENT'

/* ---- VORMELAK_FORM=drive: bare names too ---- */
call value 'VORMELAK_FORM', 'drive', 'ENVIRONMENT'
call tree_is 'form drive: a bare name', '*.cmd', 'FO', '1 C:'dcwd'\run.cmd'
call tree_is 'form drive: a bare tree', '*.sh', 'FSO', '1 C:'dcwd'\sub\bin\tool.sh'
call tree_is 'form drive: a name with / stays native', 'sub/*', 'FO', '1' cwd'/sub/x.txt'
call check 'form drive: the search path', SysSearchPath('NOPATH', 'run.cmd'), 'C:'dcwd'\run.cmd'
call value 'VORMELAK_CASE', 'blind', 'ENVIRONMENT'
call tree_is 'form drive and blind', '*.CMD', 'FO', '1 C:'dcwd'\run.cmd'
call value 'VORMELAK_CASE', '', 'ENVIRONMENT'
call value 'VORMELAK_FORM', 'Drive', 'ENVIRONMENT'
call tree_is 'form drive in any case', '*.cmd', 'FO', '1' 'C:'dcwd'\run.cmd'
call value 'VORMELAK_FORM', 'native', 'ENVIRONMENT'
call tree_is 'form of another value: native', '*.cmd', 'FO', '1' cwd'/run.cmd'
call value 'VORMELAK_FORM', '', 'ENVIRONMENT'
call value 'VORMELAK_DRIVES', '', 'ENVIRONMENT'
exit done()

/* tree_is name, spec, options, expected: SysFileTree's count and lines, one
   line after another, are the expected text. */
tree_is:
  parse arg tree_name, tree_spec, tree_options, tree_expected
  call SysFileTree tree_spec, 'tree.', tree_options
  tree_got = tree.0
  do tree_i = 1 to tree.0
    tree_got = tree_got tree.tree_i
  end
  call check tree_name, tree_got, tree_expected
  return
