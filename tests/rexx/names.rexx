/* A name argument with a NUL byte inside its length is an invalid call, made
   before any host call: the host never acts on the part before the NUL. */
call load
call lineout 'keep.txt', 'precious'
call lineout 'keep.txt'
'mkdir -p dir'
nul = '00'x

c.1 = "SysFileDelete('keep.txt' || nul || '.bak')"
c.2 = "SysRmDir('dir' || nul || 'x')"
c.3 = "SysMkDir('new' || nul || 'x')"
c.4 = "SysFileTree('keep.txt' || nul || '*', 'files.')"
c.5 = "SysFileTree('keep.txt', 'fi' || nul || 'les.')"
c.6 = "SysFileSearch('precious', 'keep.txt' || nul || '.bak', 'lines.')"
c.7 = "SysGetEA('keep.txt' || nul || 'x', 'NAME', 'v')"
c.8 = "SysPutEA('keep.txt' || nul || 'x', 'NAME', 'v')"
c.9 = "SysPutEA('keep.txt', 'NA' || nul || 'ME', 'v')"
c.10 = "SysSearchPath('PA' || nul || 'TH', 'sh')"
c.11 = "SysTempFileName('tmp' || nul || '???')"
c.0 = 11
do i = 1 to c.0
  call check c.i, invalid(c.i), 40
end
call check 'keep.txt is still there', stream('keep.txt', 'c', 'query exists') \= '', 1
call check 'dir is still there', SysFileTree('dir', 'd.', 'D'), 0
call check 'dir found', d.0, 1
call check 'nothing made', stream('new', 'c', 'query exists'), ''

/* Values keep their NULs: they are counted bytes, not names. */
call check 'a value with a NUL is written', SysPutEA('keep.txt', 'NAME', 'a' || nul || 'b'), 0
call check 'and read back whole', SysGetEA('keep.txt', 'NAME', 'v') v, '0 a' || nul || 'b'
exit done()

/* The error number an expression raises, or its value when none. */
invalid:
  parse arg invalid_expression
  signal on syntax name invalid_raised
  interpret 'invalid_value =' invalid_expression
  signal off syntax
  return 'value' invalid_value
invalid_raised:
  signal off syntax
  return rc
