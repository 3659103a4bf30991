/* SPDX-License-Identifier: MIT */
/* Loading and dropping the package through the real interpreter. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call check 'load gives the empty string', SysLoadFuncs(), ''
call check 'load twice is harmless', SysLoadFuncs(), ''

/* Names whose entries exist in this module register; the rest are refused. */
names = 'SysCls SysCurpos SysCurState SysDriveInfo SysDriveMap SysDropFuncs',
        'SysFileDelete SysFileSearch SysFileTree SysGetEA SysGetKey SysGetMessage',
        'SysIni SysLoadFuncs SysMkDir SysVeskVer SysRmDir SysSearchPath SysSleep',
        'SysTempFileName SysTextScreenRead SysTextScreenSize SysPutEA',
        'SysWaitNamedPipe SysSetIcon SysRegisterObjectClass',
        'SysDeregisterObjectClass SysCreateObject SysQueryClassList',
        'SysDestroyObject SysSetObjectData'
exported = exported_entries()
/* The module exports its entries and nothing else. */
do i = 1 to words(exported)
  call ok 'exported' word(exported, i) 'is an entry of the table', wordpos(word(exported, i), translate(names)) > 0
end
do i = 1 to words(names)
  n = word(names, i)
  expect = (wordpos(translate(n), exported) = 0)
  call check 'registered' n, RxFuncQuery(n), expect
end

call check 'drop gives the empty string', SysDropFuncs(), ''
do i = 1 to words(names)
  call check 'dropped' word(names, i), RxFuncQuery(word(names, i)), 1
end
call check 'drop twice is harmless', SysDropFuncs(), ''

/* With an argument: error 40, nothing registered. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
signal on syntax name load_syntax
call SysLoadFuncs 1
call check 'SysLoadFuncs(1) raises an error', 'no error', 'error 40'
signal after_load
load_syntax:
call check 'SysLoadFuncs(1) raises error 40', rc, 40
after_load:
signal off syntax
call check 'nothing registered by SysLoadFuncs(1)', RxFuncQuery('SysDropFuncs'), 1
exit done()

/* Every symbol the module defines for others, from its dynamic symbols. */
exported_entries: procedure
  lib = value('VORMELAK_LIB',,'ENVIRONMENT')'/libvormelak.so'
  cmd = 'nm -D --defined-only' lib "| awk '{print $3}'"
  address system cmd with output stem syms.
  list = ''
  do i = 1 to syms.0
    list = list syms.i
  end
  return list
