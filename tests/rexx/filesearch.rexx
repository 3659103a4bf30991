/* SPDX-License-Identifier: MIT */
/* SysFileSearch through the real interpreter. */
call load

/* Lines written by lineout end in a line feed alone. */
do i = 1 to 20
  if i = 12 then call lineout 'lf.txt', 'hello'
  else call lineout 'lf.txt', 'line' i
end
call lineout 'lf.txt'
call check 'result', SysFileSearch('hello', 'lf.txt', 'found.', 'N'), '0'
call check 'count', found.0, 1
call check 'numbered line', found.1, '12 hello'
call check 'without N', SysFileSearch('LINE 2', 'lf.txt', 'found'), '0'
call check 'folded count', found.0, 2
call check 'folded lines', found.1'|'found.2, 'line 2|line 20'
call check 'exact case', SysFileSearch('LINE', 'lf.txt', 'found', 'C'), '0'
call check 'exact case finds none', found.0, 0

/* CR LF and lone CR files give the same lines and numbers. */
do e = 1 to 2
  end_ = word('0d0a 0d', e)
  file = 'ends'e'.txt'
  call charout file, 'one'x2c(end_)'two hello'x2c(end_)'three'x2c(end_)'last hello'
  call charout file
  drop s.
  call check 'ends' end_, SysFileSearch('HELLO', file, 's.', 'n'), '0'
  call check 'ends' end_ 'lines', s.0 s.1'|'s.2, '2 2 two hello|4 last hello'
end

/* A 300-character line is searched and returned as its first 255. */
call charout 'long.txt', copies('a', 250)'hello'copies('b', 45)'x'||'0d0a'x'hello again'||'0d0a'x
call charout 'long.txt'
call check 'long line', SysFileSearch('hello', 'long.txt', 'l.', 'N'), '0'
call check 'long line value', l.1, '1' copies('a', 250)'hello'
call check 'next line number', l.2, '2 hello again'
call check 'beyond 255', SysFileSearch('x', 'long.txt', 'm.'), '0'
call check 'beyond 255 not found', m.0, 0

/* Files that give "3" and no variable at all. */
'touch empty.txt'
'mkdir adir'
'mkfifo afifo'
do f = 1 to 4
  name = word('empty.txt missing.txt adir afifo', f)
  drop none.
  call check name, SysFileSearch('x', name, 'none.'), '3'
  call check name 'assigns nothing', symbol('none.0') symbol('none.1'), 'LIT LIT'
end

/* A file that only its owner may read, searched by an unprivileged user. */
call charout 'secret.txt', 'hello'||'0a'x
call charout 'secret.txt'
'chmod 600 secret.txt'
if needs_root('the cases of user 65534 (setpriv)') then do
  call as_nobody "call load; call check 'unreadable', SysFileSearch('hello', 'secret.txt', 'u.'), '3';",
    "call check 'unreadable assigns nothing', symbol('u.0'), 'LIT'"
end

/* Invalid calls: error 40. */
call check 'no file', raised("SysFileSearch('x', '', 's.')"), 40
call check 'two arguments', raised("SysFileSearch('x', 'lf.txt')"), 40
call check 'empty target', raised("SysFileSearch('', 'lf.txt', 's.')"), 40
call check 'NUL in name', raised("SysFileSearch('x', 'lf.txt'||'00'x, 's.')"), 40

/* A name the interpreter refuses: error 40, and the file is closed again (its
   shared lock is gone, so an exclusive one is granted). */
call check 'refused stem name', raised("SysFileSearch('hello', 'lf.txt', 'a b')"), 40
'flock -x -n lf.txt true'
call check 'file closed after the refusal', rc, 0
exit done()
