/* SPDX-License-Identifier: MIT */
/* Patterns that are not UTF-8 (a script saved in Latin-1) in a folder of
   UTF-8 names: the search ends, and a byte that is no UTF-8 character
   matches exactly that byte. Each search runs in a child under a time guard,
   so that a matcher that loops fails the test instead of hanging it. */
call load
cwd = directory()
'mkdir u'
call lineout 'u/'||'e4b8ade69687'x||'.txt', 'x'   /* 中文.txt */
call lineout 'u/'||'e4b8ade69687'x||'.txt'
call lineout 'u/caf'||'c3a9'x, 'x'                /* café */
call lineout 'u/caf'||'c3a9'x
call lineout 'u/plain', 'x'
call lineout 'u/plain'

rc = guarded(600, "call load",
  || "; call SysFileTree 'u/'||'e4'x||'*', 's.', 'FO'",
  || "; call check 'a Latin-1 ä* ends and matches the lead byte', s.0 s.1,",
  || "    '1 "cwd"/u/'||'e4b8ade69687'x||'.txt'",
  || "; call SysFileTree 'u/caf'||'c3'x||'*', 's.', 'FO'",
  || "; call check 'caf, C3, * matches café', s.0 s.1, '1 "cwd"/u/caf'||'c3a9'x",
  || "; call SysFileTree 'u/caf'||'c3'x||'*x', 's.', 'FO'",
  || "; call check 'caf, C3, *x matches nothing', s.0, 0",
  || "; call SysFileTree 'u/*'||'e9'x, 's.', 'FSO'",
  || "; call check 'a Latin-1 *é matches nothing', s.0, 0",
  || "; call SysFileTree 'u/?'||'e4'x||'*', 's.', 'FSO'",
  || "; call check 'a Latin-1 ?ä* matches nothing', s.0, 0",
  || "; call check 'a Latin-1 template ends', length(SysTempFileName('u/'||'e4'x||'*???')), 7")
call check 'the child ended by itself', rc, 0
exit done()
