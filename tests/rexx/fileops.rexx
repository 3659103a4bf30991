/* SysFileDelete, SysMkDir, SysRmDir and SysSearchPath through the real
   interpreter, in the test's own directory. */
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
call as_nobody "call load;",
  "call check 'delete in a locked directory', SysFileDelete('locked/f.txt'), 5;",
  "call check 'make in a locked directory', SysMkDir('locked/new'), 5;",
  "call check 'remove in a locked directory', SysRmDir('locked/sub'), 5"
call check 'nothing changed there', stream('locked/f.txt', 'c', 'query exists') <> '', 1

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

invalid = "SysFileDelete();SysFileDelete('a','b');SysMkDir();SysMkDir('a','b');SysRmDir()",
  ";SysRmDir('a','b');SysSearchPath('PATH');SysSearchPath('','sh');SysSearchPath('PATH','')",
  ";SysSearchPath(,'sh');SysSearchPath('PATH','sh','x');SysFileDelete('keep.txt'||'00'x||'.bak')"
do while invalid <> ''
  parse var invalid expr ';' invalid
  call check expr 'is invalid', raised(expr), 'error 40'
end
exit done()

raised: procedure
  parse arg code
  signal on syntax name raised_syntax
  interpret 'x =' code
  return 'no error'
raised_syntax:
  return 'error' rc
