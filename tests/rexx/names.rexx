/* SPDX-License-Identifier: MIT */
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
c.12 = "SysIni('prof.ini', 'App', 'Key' || nul || 'x', 'v')"
c.13 = "SysIni('prof' || nul || '.ini', 'App', 'Key', 'v')"
c.14 = "SysGetMessage(1, 'app' || nul || '.msg')"
c.15 = "SysWaitNamedPipe('sock' || nul || 'x', 1)"
c.0 = 15
do i = 1 to c.0
  call check c.i, raised(c.i), 40
end
call check 'keep.txt is still there', stream('keep.txt', 'c', 'query exists') \= '', 1
call check 'dir is still there', SysFileTree('dir', 'd.', 'D'), 0
call check 'dir found', d.0, 1
call check 'nothing made', stream('new', 'c', 'query exists') || stream('prof', 'c', 'query exists') || stream('prof.ini', 'c', 'query exists'), ''

/* A stem name with a NUL is refused before the search: no attribute changes. */
call check 'NUL in the stem', raised("SysFileTree('keep.txt', 'st' || nul, 'F', , '**+**')"), 40
address system "getfattr --only-values -n user.vormelak.attrib keep.txt 2>/dev/null" with output stem a.
call check 'keep.txt kept its attributes', a.0, 0

/* Values keep their NULs: they are counted bytes, not names. */
call check 'a value with a NUL is written', SysPutEA('keep.txt', 'NAME', 'a' || nul || 'b'), 0
call check 'and read back whole', SysGetEA('keep.txt', 'NAME', 'v') v, '0 a' || nul || 'b'
exit done()
