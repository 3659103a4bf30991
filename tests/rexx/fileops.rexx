/* SPDX-License-Identifier: MIT */
/* SysFileDelete, SysMkDir, SysRmDir, SysSearchPath and SysTempFileName
   through the real interpreter, in the test's own directory. */
call load
here = directory()

/* Return codes are the host's. */
call check 'make a directory', SysMkDir('d'), 0
call check 'make it again', SysMkDir('d'), 5
call check 'make one in a missing directory', SysMkDir('nodir/d'), 3
call lineout 'd/f.txt', 'text'
call lineout 'd/f.txt'
call check 'remove a directory that is not empty', SysRmDir('d'), 5
call check 'delete a directory', SysFileDelete('d'), 5
call check 'delete a missing file', SysFileDelete('d/none.txt'), 2
call check 'delete a file in a missing directory', SysFileDelete('nodir/f.txt'), 3
call check 'remove a missing directory', SysRmDir('gone'), 2
call check 'delete a file', SysFileDelete('d/f.txt'), 0
call check 'the file is gone', stream('d/f.txt', 'c', 'query exists'), ''
call check 'remove the emptied directory', SysRmDir('d'), 0
call check 'the empty name', SysFileDelete('') SysMkDir('') SysRmDir(''), '3 3 3'
call check 'drive form: make below C:', SysMkDir('C:'translate(here, '\', '/')'\e'), 0
call check 'drive form: remove it', SysRmDir('c:'here'/e'), 0
call check 'a drive with no mapping', SysMkDir('Q:\x'), 3

/* Permission cases, as an unprivileged user: a directory nobody may write. */
call SysMkDir 'locked'
call SysMkDir 'locked/sub'
call lineout 'locked/f.txt', 'x'
call lineout 'locked/f.txt'
address system 'chmod 755 locked'
if needs_root('the cases of user 65534 (setpriv)') then do
  call as_nobody "call load;",
    "call check 'delete in a locked directory', SysFileDelete('locked/f.txt'), 5;",
    "call check 'make in a locked directory', SysMkDir('locked/new'), 5;",
    "call check 'remove in a locked directory', SysRmDir('locked/sub'), 5"
  call check 'nothing changed there', stream('locked/f.txt', 'c', 'query exists') <> '', 1
end

/* A read-only file is protected from deletion, for root and for its owner;
   a link is removed as a link. */
'touch ro.txt; chmod 444 ro.txt; ln -s ro.txt ro.link'
call check 'a 0444 file is not deleted', SysFileDelete('ro.txt'), 5
call check 'it stays', stream('ro.txt', 'c', 'query exists') <> '', 1
call check 'a link to it is removed', SysFileDelete('ro.link'), 0
call check 'the link is gone', stream('ro.link', 'c', 'query exists'), ''
call SysFileTree 'ro.txt', 'ro.', 'F', , '***-*'
call check 'R cleared', substr(ro.1, 31, 5), 'A----'
call check 'then it is deleted', SysFileDelete('ro.txt'), 0
call SysMkDir 'mine'
address system 'chmod 777 mine'
if needs_root('the cases of user 65534 (setpriv)') then do
  call as_nobody "call load;",
    "'touch mine/own.txt; chmod 444 mine/own.txt';",
    "call check 'the owner: a 0444 file is not deleted', SysFileDelete('mine/own.txt'), 5;",
    "call check 'the owner: it stays', stream('mine/own.txt', 'c', 'query exists') <> '', 1;",
    "call SysFileTree 'mine/own.txt', 'ro.', 'F', , '***-*';",
    "call check 'the owner: R cleared', substr(ro.1, 31, 5), 'A----';",
    "call check 'the owner: then it is deleted', SysFileDelete('mine/own.txt'), 0"
end

/* The path search. */
address system 'command -v sh' with output stem sh.
call check "SysSearchPath('PATH', 'sh') is command -v sh", SysSearchPath('PATH', 'sh'), sh.1
call check 'a failed search gives the empty string', SysSearchPath('PATH', 'no-such-tool-anywhere'), ''
call check 'a variable that is not set', SysSearchPath('VORMELAK_NO_SUCH_PATH', 'sh'), ''
call SysMkDir 'bin1'
call SysMkDir 'bin2'
call lineout 'bin2/tool', 'x'
call lineout 'bin2/tool'
call value 'VM_TOOLS', here'/bin1:'here'/bin2', 'ENVIRONMENT'
call check 'a colon-separated list', SysSearchPath('VM_TOOLS', 'tool'), here'/bin2/tool'
call value 'VORMELAK_DRIVES', 'C=/;T='here, 'ENVIRONMENT'
call value 'VM_TOOLS', 'T:\bin1;T:\bin2', 'ENVIRONMENT'
call check 'drive-form directories separated by ;', SysSearchPath('VM_TOOLS', 'tool'), 'T:\bin2\tool'
call lineout 'tool', 'x'
call lineout 'tool'
call check 'the current directory first', SysSearchPath('VM_TOOLS', 'tool'), here'/tool'
call value 'VORMELAK_DRIVES', '', 'ENVIRONMENT'

/* A search path of drive-form directories without a ';': the colon of a drive
   does not split it. Found in the form of the entry it was found in. */
'mkdir -p drive/APPS/ETC drive/real drive/X; touch drive/APPS/ETC/hosts.cfg drive/real/hosts.cfg'
call value 'VORMELAK_DRIVES', 'C='here'/drive;D='here'/drive/X', 'ENVIRONMENT'
lists = 'C:\APPS\ETC|C:/APPS/ETC|C:\APPS\ETC;|D:\X;C:\APPS\ETC|/nowhere:C:\APPS\ETC'
do while lists <> ''
  parse var lists list '|' lists
  call value 'ETC', list, 'ENVIRONMENT'
  call check 'ETC='list, SysSearchPath('ETC', 'hosts.cfg'), 'C:\APPS\ETC\hosts.cfg'
end
call value 'ETC', '/nowhere:'here'/drive/real', 'ENVIRONMENT'
call check 'ETC=/nowhere:/real/dir', SysSearchPath('ETC', 'hosts.cfg'), here'/drive/real/hosts.cfg'
call value 'VORMELAK_DRIVES', '', 'ENVIRONMENT'

/* Temporary names. */
name = SysTempFileName('TEMP????.TMP')
call ok 'four digits in place of the four ?', length(name) = 12 & left(name, 4) = 'TEMP' & right(name, 4) = '.TMP' & datatype(substr(name, 5, 4), 'W')
call check 'the name is free', stream(name, 'c', 'query exists'), ''
name = SysTempFileName('A?B??')
call ok 'filter positions need not be adjacent', left(name, 1) = 'A' & substr(name, 3, 1) = 'B' & verify(substr(name, 2, 1)substr(name, 4, 2), '0123456789') = 0
call ok 'another filter character', verify(SysTempFileName('x#y##', '#'), 'xy0123456789') = 0
call check 'an omitted filter means ?', length(SysTempFileName('t??', )), 3
call check 'the ? is plain text with another filter', SysTempFileName('t??', '#'), ''

/* Every name of the range taken: the empty string. */
call SysMkDir 'full'
do i = 0 to 9
  call lineout 'full/n'i, 'x'
  call lineout 'full/n'i
end
call check 'every name taken', SysTempFileName('full/n?'), ''
call SysFileDelete 'full/n4'
call check 'the one free name is found', SysTempFileName('full/n?'), 'full/n4'
call SysMkDir 'full/n4'
call check 'a directory takes its name too', SysTempFileName('full/n?'), ''
'rmdir full/n4; ln -s nowhere full/n4'
call check 'a dangling link takes its name too', SysTempFileName('full/n?'), ''

/* A '*' or '?' of the template that is no filter position is a character of
   the name: names that such a pattern would match do not take it. */
name = SysTempFileName('full/*#', '#')
call ok 'a * in the template is literal', left(name, 6) == 'full/*' & length(name) = 7 & datatype(right(name, 1), 'W')
call SysMkDir 'lit'
do i = 0 to 9
  'touch lit/'i'a'
end
name = SysTempFileName('lit/#?', '#')
call ok 'a ? in the template is literal', left(name, 4) == 'lit/' & right(name, 1) == '?' & length(name) = 6
do i = 0 to 9
  'touch "lit/'i'?"'
end
call check 'every literal name taken', SysTempFileName('lit/#?', '#'), ''

call check 'a missing directory', SysTempFileName('nodir/t???'), ''
call check 'no filter position', SysTempFileName('plain.tmp'), ''
call check 'six filter positions', SysTempFileName('t??????'), ''
name = SysTempFileName('C:'translate(here, '\', '/')'\d????.tmp')
call ok 'a drive-form template', left(name, 2) = 'C:' & length(name) = length(here) + 12

/* A template longer than the interpreter's result buffer gives a name as long. */
call check 'a long template', length(SysTempFileName(copies('./', 200)'t?')), 402
call check 'a template of 512', length(SysTempFileName(copies('./', 255)'t?')), 512

invalid = "SysFileDelete();SysFileDelete('a','b');SysMkDir();SysMkDir('a','b');SysRmDir()",
  ";SysRmDir('a','b');SysSearchPath('PATH');SysSearchPath('','sh');SysSearchPath('PATH','')",
  ";SysSearchPath(,'sh');SysSearchPath('PATH','sh','x');SysFileDelete('keep.txt'||'00'x||'.bak')",
  ";SysTempFileName();SysTempFileName('');SysTempFileName(copies('./', 255)'t??')",
  ";SysTempFileName('t?','');SysTempFileName('t?','ab');SysTempFileName('t?','?','x')",
  ";SysTempFileName('t?'||'00'x||'x')"
do while invalid <> ''
  parse var invalid expr ';' invalid
  call check expr 'is invalid', raised(expr), 40
end
exit done()
