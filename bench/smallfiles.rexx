/* SPDX-License-Identifier: MIT */
/* Searches each file of a tree, as a script would:
     regina smallfiles.rexx DIR TARGET
   lists DIR's files with SysFileTree, then calls SysFileSearch on each (an
   empty file gives 3 and no lines);
   prints the number of files and of lines found. */
parse arg dir target
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
call SysFileTree dir'/*', 'files.', 'FSO'
found = 0
do i = 1 to files.0
  if SysFileSearch(target, files.i, 'lines.') = 0 then found = found + lines.0
end
say files.0 found
