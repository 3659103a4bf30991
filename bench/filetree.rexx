/* SPDX-License-Identifier: MIT */
/* Lists a tree into a stem, either with SysFileTree or through find:
     regina filetree.rexx vormelak|find DIR
   prints the number of lines and the seconds the listing took. */
parse arg how dir
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
call time 'R'
if how = 'find' then
  address system "find" dir "-printf '%TD %TH:%TM %s %p\n'" with output stem files.
else
  call SysFileTree dir'/*', 'files.', 'S'
say files.0 time('E')
