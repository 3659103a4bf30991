/* SPDX-License-Identifier: MIT */
/* treesize.rexx: the files of a folder tree as a table, with their sizes and
   the time each was last written, and the total at the end.
   Usage: regina treesize.rexx [folder]      (the current folder by default) */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
numeric digits 20                /* sizes and totals of any size stay exact */

parse arg folder
if folder = '' then folder = '.'
/* The folder's full name: SysFileTree gives full names, and the table shows
   them relative to it. */
here = directory()
top = directory(folder)
call directory here
if top = '' then do
  say 'treesize: there is no folder' folder
  exit 1
end
if right(top, 1) <> '/' then top = top'/'

/* F: files only, S: the whole tree, T: the time as YY/MM/DD/HH/MM. */
call SysFileTree top'*', 'files.', 'FST'
say right('Size', 12) ' Written           File'
total = 0
do i = 1 to files.0
  /* The name comes after two blanks: the word parse takes one, and the
     name keeps any blanks of its own. */
  parse var files.i stamp size attributes name
  name = substr(name, 2)
  parse var stamp yy '/' mm '/' dd '/' hh '/' mi
  year = 1900 + yy
  if yy < 80 then year = year + 100
  say right(size, 12) ' 'year'-'mm'-'dd hh':'mi ' 'substr(name, length(top) + 1)
  total = total + size
end
say right(total, 12) ' bytes in' files.0 'files'
