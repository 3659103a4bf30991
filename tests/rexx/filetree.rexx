/* SPDX-License-Identifier: MIT */
/* SysFileTree through the real interpreter, over real directories. */
call load
cwd = directory()

/* The example tree: A holds F1, B and C; B holds F2 and D; D holds F4; C holds F3. */
'mkdir -p A/B/D A/C'
'touch A/F1 A/B/F2 A/B/D/F4 A/C/F3'
order = 'A/B A/C A/F1 A/B/D A/B/F2 A/B/D/F4 A/C/F3'

call SysFileTree cwd'/A/*', 'files', 'SB'
call check 'example: seven lines', files.0, 7
do i = 1 to words(order)
  call check 'example line' i, subword(files.i, 5), cwd'/'word(order, i)
end
/* A relative name written with '\' alone is drive form on the drive that
   holds the working directory, T: here. */
call value 'VORMELAK_DRIVES', 'C=/;T='cwd, 'ENVIRONMENT'
call SysFileTree 'A\*', 'names.', 'sbo'
call check 'relative, backslash: seven names', names.0, 7
do i = 1 to words(order)
  call check 'relative name' i, names.i, 'T:\'translate(word(order, i), '\', '/')
end

/* Drive form through VORMELAK_DRIVES: the lines keep the drive form. */
call SysFileTree 'T:\A\*', 'drive.', 'SBO'
call check 'drive form: seven names', drive.0, 7
do i = 1 to words(order)
  call check 'drive name' i, drive.i, 'T:\'translate(word(order, i), '\', '/')
end
call SysFileTree 'T:A\*', 'drive.', 'SBO'
call check 'drive-relative form', drive.7, 'T:\A\C\F3'
call SysFileTree 'U:\A\*', 'drive.', 'SBO'
call check 'a drive without a mapping finds nothing', drive.0, 0
call value 'VORMELAK_DRIVES', '', 'ENVIRONMENT'

/* Layouts: a file written on 7 March 1995 at 21:05, 1234 bytes. */
'mkdir L'
call charout 'L/file.txt', copies('x', 1234)
call charout 'L/file.txt'
'touch -d "1995-03-07 21:05" L/file.txt'
full = cwd'/L/file.txt'
call SysFileTree 'L/file.txt', 'l.'
call check 'default layout', l.1, ' 3/07/95   9:05p        1234  A----  'full
call check 'the name starts at column 38', pos(full, l.1), 38
call SysFileTree 'L/file.txt', 'l.', 'T'
call check 'T layout', l.1, '95/03/07/21/05        1234  A----  'full
call SysFileTree 'L/file.txt', 'l.', 'OT'
call check 'O over T', l.1, full
hours = '00:30 0:30a|12:00 12:00p|23:59 11:59p|01:00 1:00a|13:07 1:07p'
do while hours <> ''
  parse var hours time shown '|' hours
  'touch -d "2000-01-02 'time'" L/file.txt'
  call SysFileTree 'L/file.txt', 'l.'
  call check 'hour' time, substr(l.1, 11, 6), right(shown, 6)
  call check 'year 2000 is 00', left(l.1, 8), ' 1/02/00'
end
'touch -d "2024-02-29 12:00" L/file.txt'
call SysFileTree 'L/file.txt', 'l.', 'T'
call check 'year 2024 is 24', left(l.1, 14), '24/02/29/12/00'

/* Options: precedence of F, D and B; S; empty options; unknown letters. */
call SysFileTree 'A/*', 'o.', 'FD'
call check 'FD lists directories only', o.0, 2
call ok 'FD line is a directory', substr(o.1, 31, 5) == '-D---'
call SysFileTree 'A/*', 'o.', 'F'
call check 'F lists files only', o.0, 1
call SysFileTree 'A/*', 'o.', 'FB'
call check 'FB lists both', o.0, 3
call SysFileTree 'A/*', 'o.', 'DB'
call check 'DB lists both', o.0, 3
call SysFileTree 'A/*', 'o.', 'xyz'
call check 'unknown letters: like no options', o.0, 3
call SysFileTree 'A/*', 'o.', 'sf'
call check 'sf acts as SF', o.0, 4
call check 'error 40 for empty options', raised("SysFileTree('A/*', 'o.', '')"), 40
call check 'error 40 for 256 characters', raised("SysFileTree(copies('x', 256), 'o.')"), 40
call check 'error 40 for a refused stem name', raised("SysFileTree('A/*', 'a b')"), 40
call check 'error 40 for a name with a NUL', raised("SysFileTree('A/F1'||'00'x, 'o.')"), 40
call check 'error 40 for one argument', raised("SysFileTree('A/*')"), 40
call check '255 characters are taken', SysFileTree(copies('x', 255), 'o.'), 0
call check 'nothing found: stem.0 is 0', o.0, 0
call SysFileTree 'A/*', 'o.', , '*+***'
call check 'omitted options, then a target mask', o.0, 2
call SysFileTree 'A/*', 'o.', 'F', '*+***'
call check 'directories only by mask and files only by option', o.0, 0
call SysFileTree 'A/', 'o.', 'O'
call check 'a trailing separator searches every entry', o.0, 3
call SysFileTree 'A/*', 'o.', 'SO'
call check 'S alone lists files and directories', o.0, 7
call SysFileTree 'F3', 'o.', 'SO'
call check 'S matches the pattern in every directory', o.1 o.0, cwd'/A/C/F3' 1

/* '.' and '..' never appear. */
'mkdir -p dots/.hid; touch dots/.x'
call SysFileTree 'dots/.*', 'd.', 'SO'
call check 'dot names only, no . or ..', d.0 d.1 d.2, 2 cwd'/dots/.hid' cwd'/dots/.x'
call SysFileTree 'dots/*', 'd.', 'S'
call check 'a dot name is hidden', substr(d.1, 31, 5), '-DH--'

/* Masks: target masks select; new masks change H, S and A through the extended
   attribute and R through the permission bits, never the modification time. */
'mkdir M; touch M/plain M/other; touch -d "2001-02-03 04:05:06" M/plain M/other'
before = stamp('M/plain')
call SysFileTree 'M/plain', 'm.', , , '**+**'
call check 'new mask sets hidden', substr(m.1, 31, 5), 'A-H--'
call check 'kept in the extended attribute', xattr('M/plain'), '0x22' stamp_ns('M/plain')
call check 'the modification time is kept', stamp('M/plain'), before
call SysFileTree 'M/*', 'm.', , '**+**'
call check 'target mask selects the hidden one', m.0 subword(m.1, 5), 1 cwd'/M/plain'
call SysFileTree 'M/plain', 'm.', , , '+--+-'
call check 'set read-only, clear hidden', substr(m.1, 31, 5), 'A--R-'
call check 'read-only clears every write bit', mode('M/plain'), 444
call SysFileTree 'M/plain', 'm.', , , '---- '
call check 'clear read-only and archive', substr(m.1, 31, 5), '-----'
call check 'read-only cleared adds the owner write bit', mode('M/plain'), 644
call check 'the modification time is still kept', stamp('M/plain'), before
'touch M/plain'
call SysFileTree 'M/plain', 'm.'
call check 'modified since: archive again', substr(m.1, 31, 5), 'A----'
call SysFileTree 'M/other', 'm.', 'O', , '**+**'
call check 'O: no change', xattr('M/other'), ''
call SysFileTree 'M', 'm.', , , '**+**'
call check 'a directory is never changed', substr(m.1, 31, 5), '-D---'
call check 'nor does it get the attribute', xattr('M'), ''
call SysFileTree 'M/other', 'm.', , , '*+***'
call check 'the D position of a new mask is ignored', substr(m.1, 31, 5), 'A----'

/* Odd names, links, cycles, a deep tree. */
'mkdir odd'
call lineout 'odd/with blank', ''; call lineout 'odd/with blank'
call lineout 'odd/new'||'0a'x||'line', ''; call lineout 'odd/new'||'0a'x||'line'
call lineout 'odd/bad'||'ff'x, ''; call lineout 'odd/bad'||'ff'x
'ln -s nowhere odd/dangling'
'mkdir -p odd/loop/inner && ln -s .. odd/loop/inner/up'
call SysFileTree 'odd/*', 'x.', 'SO'
list = ''
do i = 1 to x.0
  list = list'|'substr(x.i, length(cwd) + 6)
end
call check 'odd names listed as they are, the cycle not entered', list,,
  '|bad'||'ff'x'|dangling|loop|new'||'0a'x||'line|with blank|loop/inner|loop/inner/up'
call SysFileTree 'odd/dangling', 'x.'
call check 'a dangling link is listed as a file', substr(x.1, 31, 5), 'A----'

deep = 'deep'
do 300
  deep = deep'/d'
end
'mkdir -p' deep
'touch' deep'/bottom'
call SysFileTree 'deep/bottom', 'x.', 'S'
call check '300 levels: found', x.0, 1
call check '300 levels: the whole name', subword(x.1, 5), cwd'/'deep'/bottom'
call ok '300 levels: the line is longer than 255', length(x.1) > 640

/* A name holding a backslash cannot be named (the host reads it as a
   separator): it is passed over, and no change reaches the file it would name. */
'mkdir -p bs/a bs/x/y && touch bs/a/b "bs/a\b" "bs/x\y" bs/x/y/other'
call SysFileTree 'bs/*', 'x.', 'SF', , '**+**'
call SysFileTree 'bs/*', 'x.', 'SFO'
list = ''
do i = 1 to x.0
  list = list'|'substr(x.i, length(cwd) + 5)
end
call check 'backslash names passed over', list, '|a/b|x/y/other'
call check 'bs/a/b made hidden by its own line', xattr('bs/a/b') \== '', 1
call SysFileTree 'bs/*', 'x.', 'SFO', '**+**'
call check 'only the two named files became hidden', x.0, 2

/* A path beyond 4095 bytes cannot be named: that subtree is passed over. */
'mkdir long'
part = copies('p', 200)
cmd = "python3 -c ""import os; os.chdir('long'); [(os.mkdir('"part"'), os.chdir('"part"'))",
  "for i in range(25)]; open('end', 'w')"""
address system cmd
call SysFileTree 'long/*', 'x.', 'SO'
call check 'long paths: what can be named is listed', x.0, (4095 - length(cwd'/long')) % 201
n = x.0
call ok 'long paths: every name is whole', length(x.n) <= 4095 & right(x.n, 200) == part
drop x.

/* Permissions, as an unprivileged user. */
'mkdir -p P/open P/shut/inside; touch P/open/f P/shut/inside/g P/rootfile; chmod 000 P/shut'
'touch P/shared; chmod 666 P/shared'
'chmod 777 P'
if needs_root('the cases of user 65534 (setpriv)') then do
  call as_nobody "call load; call SysFileTree 'P/*', 'p.', 'SO';",
    "call check 'an unreadable directory is listed, the search goes on', p.0, 5;",
    "call check 'its neighbour is searched', p.5, directory()'/P/open/f';",
    "call SysFileTree 'P/shared', 'p.', , , '**++*';",
    "call check 'set R fails on a file of someone else, H is undone', substr(p.1, 31, 5), 'A----';",
    "call SysFileTree 'P/rootfile', 'p.', , , '**+**';",
    "call check 'a change to a file of someone else fails', substr(p.1, 31, 5), 'A----';",
    "call lineout 'P/mine', 'x'; call lineout 'P/mine';",
    "'chmod 444 P/mine';",
    "call SysFileTree 'P/mine', 'p.', , , '+-+++';",
    "call check 'owner sets H, S on a read-only file', substr(p.1, 31, 5), 'A-HRS';",
    "call SysFileTree 'P/mine', 'p.', , , '--+-+';",
    "call check 'owner clears R and A', substr(p.1, 31, 5), '--H-S';",
    "call SysFileTree 'P/mine', 'p.', , , '+*-+-';",
    "call check 'owner sets R and A, clears H and S', substr(p.1, 31, 5), 'A--R-';",
    "call SysFileTree 'P/mine', 'p.', , , '-*-+-';",
    "call check 'owner clears A on a read-only file', substr(p.1, 31, 5), '---R-';",
    "call SysFileTree 'P/mine', 'p.', , , '**-*-';",
    "call check 'unchanged: still read-only, archive clear', substr(p.1, 31, 5), '---R-'"
end
'chmod 755 P/shut'
call check 'the failed change left no attribute', xattr('P/shared')xattr('P/rootfile'), ''
call check 'nor a permission', mode('P/shared') mode('P/rootfile'), '666 644'

/* A folder the user may read but not search: its names can be listed, but
   none of its entries looked at, so none is listed, with names only as
   without, whatever the options that shape the line. As root the folder is
   root's with mode 0744 and user 65534 searches it; as anyone else the
   script's user searches its own folder with mode 0644. Its owner lists the
   entry with each of them once it may search it. */
'mkdir ronly; touch ronly/inner; chmod 0744 ronly'
unsearchable = "do o = 1 to 6;",
  "parse value word('O O B BO F FO', o) word('- ***** - - - *****', o) with options mask;",
  "if mask = '-' then call SysFileTree 'ronly/*', 'r.', options; else call SysFileTree 'ronly/*', 'r.', options, mask;",
  "call check 'a folder that cannot be searched,' options mask, r.0, 0; end"
if is_root() then call as_nobody 'call load;' unsearchable
else do
  'chmod 0644 ronly'
  interpret unsearchable
  'chmod 0744 ronly'
end
do o = 1 to 6
  parse value word('O O B BO F FO', o) word('- ***** - - - *****', o) with options mask
  if mask = '-' then call SysFileTree 'ronly/*', 'r.', options
  else call SysFileTree 'ronly/*', 'r.', options, mask
  call check 'the owner searches the folder,' options mask, r.0, 1
end
'chmod 755 ronly'

/* A 5 GiB file (sparse): the size is 64-bit and the column grows. */
'truncate -s 5G big'
call SysFileTree 'big', 'b.', 'T'
call check '5 GiB', word(b.1, 2), 5368709120
call check 'the size column grows', substr(b.1, 15, 14), '  5368709120  '
exit done()

stamp: return shell('stat -c %Y' arg(1))
stamp_ns: return shell("stat -c '%Y.%y' '"arg(1)"' | sed 's/^\([0-9]*\)\..*:[0-9][0-9]\.\([0-9]*\) .*/\1.\2/'")
