/* SPDX-License-Identifier: MIT */
/* Run in an xterm by xterm_keys.sh: reads COUNT keys without echo, each
   extended one in its two calls, and appends the codes of each as a line of
   keys.out. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
parse arg count
do count
  key = SysGetKey('NOECHO')
  if key == '00'x | key == 'E0'x then key = key || SysGetKey('NOECHO')
  call lineout 'keys.out', c2x(key)
  call lineout 'keys.out'
end
