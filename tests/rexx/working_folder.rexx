/* SPDX-License-Identifier: MIT */
/* A working directory that cannot be named: removed, or with a name longer
   than the buffer for it. Relative names are never made absolute against
   $PWD or /: a profile by a relative name is refused, the tree search lists
   nothing it cannot name, the path search finds nothing; relative names that
   need no full name still reach their files. */
call load
home = directory()
call value 'PATH_HERE', '.', 'ENVIRONMENT'
call lineout 'notes.ini.there', 'x'   /* $PWD holds files the lost folder does not */
call lineout 'notes.ini.there'
call lineout 'found.txt', 'x'
call lineout 'found.txt'

/* Removed. */
call SysMkDir 'gone'
call directory 'gone'
call SysRmDir home'/gone'
call check 'removed: a profile by a relative name', SysIni('notes.ini', 'App', 'Key', 'Value'), 'ERROR:'
call check 'removed: nothing written at $PWD', stream(home'/notes.ini', 'c', 'query exists'), ''
call check 'removed: nor at /', stream('/notes.ini', 'c', 'query exists'), ''
call check 'removed: the tree search finds nothing', SysFileTree('*', 's.', 'F') s.0, '0 0'
call check 'removed: the path search finds nothing', SysSearchPath('PATH_HERE', 'found.txt'), ''
call directory home

/* Longer than the buffer: 40 levels of 250 characters. */
step = copies('d', 250)
do 40
  call SysMkDir step
  call directory step
end
call lineout 'found.txt', 'a line'
call lineout 'found.txt'
call check 'too long: a profile by a relative name', SysIni('notes.ini', 'App', 'Key', 'Value'), 'ERROR:'
call check 'too long: nothing written here', stream('notes.ini', 'c', 'query exists'), ''
call check 'too long: nothing written at $PWD', stream(home'/notes.ini', 'c', 'query exists'), ''
call check 'too long: the tree search lists nothing it cannot name', SysFileTree('*', 's.', 'F', , '**+**') s.0, '0 0'
call check 'too long: nor changes it', SysFileTree('*', 's.', 'FO', '**+**') s.0, '0 0'
call check 'too long: the path search finds nothing', SysSearchPath('PATH_HERE', 'found.txt'), ''
call check 'too long: a relative file is still searched', SysFileSearch('line', 'found.txt', 'f.') f.0 f.1, '0 1 a line'
call check 'too long: and deleted', SysFileDelete('found.txt'), 0
call directory home
exit done()
