/* SPDX-License-Identifier: MIT */
/* SysGetEA and SysPutEA on real files: Linux user attributes, sizes, sharing. */
call load
call lineout 'f.txt', 'some text'
call lineout 'f.txt'

/* A value with NULs goes out and comes back byte for byte, as user.NAME. */
value = 'a'||'00'x||'b'||'00ff'x||'00'x
call check 'put with NULs', SysPutEA('f.txt', 'Kind.Of', value), 0
call check 'getfattr sees user.Kind.Of', getfattr_hex('f.txt', 'user.Kind.Of'), c2x(value)
call check 'get with NULs', SysGetEA('f.txt', 'Kind.Of', 'got'), 0
call check 'value back byte for byte', c2x(got), c2x(value)
call check 'a name in another case', SysGetEA('f.txt', 'kind.of', 'other'), 0
call check 'reads the same attribute', c2x(other), c2x(value)
call check 'another name is absent', SysGetEA('f.txt', 'kind', 'other')'['other']', '0[]'
'setfattr -n user.from.shell -v 0x0001fe41 f.txt'
call check 'set by setfattr, read here', SysGetEA('f.txt', 'from.shell', 'got'), 0
call check 'setfattr value', c2x(got), '0001FE41'

/* Names keep the case they were first written in and match without regard to
   case, as scripts from case-blind systems expect. */
call lineout 'c.txt', 'x'
call lineout 'c.txt'
call check 'write .COMMENTS', SysPutEA('c.txt', '.COMMENTS', 'first'), 0
call check 'read .comments', SysGetEA('c.txt', '.comments', 'got') got, '0 first'
call check 'write .comments', SysPutEA('c.txt', '.comments', 'second'), 0
call check 'still one attribute', user_names('c.txt'), 'user..COMMENTS'
call check 'with the new value', x2c(getfattr_hex('c.txt', 'user..COMMENTS')), 'second'
call check 'remove as .Comments', SysPutEA('c.txt', '.Comments', ''), 0
call check 'removed', user_names('c.txt'), ''
call SysPutEA 'c.txt', '.TYPE', 'upper'
call check 'remove as .type', SysPutEA('c.txt', '.type', '')'['user_names('c.txt')']', '0[]'
'setfattr -n user.a -v lower c.txt; setfattr -n user.A -v upper c.txt'
call check 'user.a reads its own', SysGetEA('c.txt', 'a', 'got') got, '0 lower'
call check 'user.A reads its own', SysGetEA('c.txt', 'A', 'got') got, '0 upper'

/* The variable name is upper-cased whole. */
ea.type = 'stale'
call check 'compound variable', SysGetEA('f.txt', 'Kind.Of', 'ea.type'), 0
call check 'EA.TYPE assigned', c2x(value('EA.TYPE')), c2x(value)

/* An empty value removes; an absent attribute reads as empty and 0. */
call check 'empty value removes', SysPutEA('f.txt', 'Kind.Of', ''), 0
call check 'getfattr finds it gone', getfattr_hex('f.txt', 'user.Kind.Of'), 'ABSENT'
call check 'removing again is no error', SysPutEA('f.txt', 'Kind.Of', ''), 0
got = 'old'
call check 'absent attribute gives 0', SysGetEA('f.txt', 'Kind.Of', 'got'), 0
call check 'absent attribute assigns empty', got, ''

/* No user attributes on procfs: 282 both ways, the variable untouched. */
got = 'untouched'
call check 'procfs get', SysGetEA('/proc/self/comm', 'x', 'got'), 282
call check 'procfs put', SysPutEA('/proc/self/comm', 'x', 'y'), 282
call check 'procfs leaves the variable', got, 'untouched'

/* Sizes: tmpfs holds large values, ext4 about one block. (A chroot may have
   no tmpfs at /dev/shm, a machine its test folders on another file system.) */
big = copies('0123456789', 6000)
if shell('stat -f -c %T /dev/shm') = 'tmpfs' then do
  shm = '/dev/shm/vormelak-ea-'random(1, 99999)'.txt'
  call lineout shm, 'x'
  call lineout shm
  call check 'tmpfs takes 60,000 bytes', SysPutEA(shm, 'big', big), 0
  call check 'and gives them back', SysGetEA(shm, 'big', 'got'), 0
  call ok '60,000 bytes back', got == big
  largest = copies('L', 65536 - 13 - 1)
  call check 'the largest value of a list', SysPutEA(shm, 'n', largest), 0
  call check 'reads back', SysGetEA(shm, 'n', 'got'), 0
  call ok 'the largest value back', got == largest
  address system 'rm -f' shm
end
else call skip '/dev/shm is not tmpfs here; tmpfs sizes not tried'
address system 'stat -f -c %T .' with output stem fs.
if fs.1 = 'ext2/ext3' then do
  call check 'ext4 refuses 60,000 bytes (disk full)', SysPutEA('f.txt', 'big', big), 112
  call check 'nothing of it kept', SysGetEA('f.txt', 'big', 'got'), 0
  call check 'nothing of it kept (value)', got, ''
  call check 'ext4 takes a few kilobytes', SysPutEA('f.txt', 'mid', copies('m', 3000)), 0
end
else call skip 'the test folder is on' fs.1', not ext4; ext4 sizes not tried'

/* Names Linux refuses: 255 bytes with "user." in front. */
call check '250-byte name', SysPutEA('f.txt', copies('n', 250), 'v'), 0
call check '251-byte name', SysPutEA('f.txt', copies('n', 251), 'v'), 254
call check '251-byte name read', SysGetEA('f.txt', copies('n', 251), 'got'), 254

/* Missing files, directories, links. */
call check 'missing file get', SysGetEA('missing.txt', 'n', 'got'), 2
call check 'missing file put', SysPutEA('missing.txt', 'n', 'v'), 2
call check 'missing directory', SysPutEA('nodir/missing.txt', 'n', 'v'), 3
'mkdir adir'
call check 'directory get', SysGetEA('adir', 'n', 'got'), 5
call check 'directory put', SysPutEA('adir', 'n', 'v'), 5
'ln -s f.txt link.txt'
call check 'put through a link', SysPutEA('link.txt', 'via', 'link'), 0
call check 'lands on the target', getfattr_hex('f.txt', 'user.via'), c2x('link')
call check 'get through a link', SysGetEA('link.txt', 'via', 'got'), 0
call check 'link value', got, 'link'
call check 'drive form', SysGetEA('C:'translate(directory(), '\', '/')'\f.txt', 'via', 'got'), 0

/* Sharing: another process's exclusive lock blocks both; a shared one only the read. */
call hold 'x', 'f.txt'
call check 'locked file get', SysGetEA('f.txt', 'via', 'got'), 32
call check 'locked file put', SysPutEA('f.txt', 'via', 'v'), 32
call release
call hold 's', 'f.txt'
call check 'shared lock: get denies reading too', SysGetEA('f.txt', 'via', 'got'), 32
call check 'shared lock: put may share', SysPutEA('f.txt', 'via', 'shared'), 0
call release
call check 'unlocked again', SysGetEA('f.txt', 'via', 'got'), 0
call check 'value after unlock', got, 'shared'

/* Permissions, as an unprivileged user. */
call lineout 'private.txt', 'p'
call lineout 'private.txt'
call lineout 'readonly.txt', 'r'
call lineout 'readonly.txt'
'setfattr -n user.n -v 0x4f4b readonly.txt'
'chmod 600 private.txt'
'chmod 644 readonly.txt'
if needs_root('the cases of user 65534 (setpriv)') then do
  call as_nobody "call load" || '0a'x ||,
    "call check 'nobody: unreadable file', SysGetEA('private.txt', 'n', 'v'), 5" || '0a'x ||,
    "call check 'nobody: read-only put', SysPutEA('readonly.txt', 'n', 'x'), 5" || '0a'x ||,
    "call check 'nobody: read-only get', SysGetEA('readonly.txt', 'n', 'v'), 0" || '0a'x ||,
    "call check 'nobody: value', v, 'OK'"
end
call check 'read-only value kept', getfattr_hex('readonly.txt', 'user.n'), '4F4B'

/* Invalid calls: error 40, before the file is touched. */
call check 'no arguments', raised("SysGetEA()"), 40
call check 'two arguments (the value is needed, empty or not)', raised("SysPutEA('f.txt', 'n')"), 40
call check 'empty variable name', raised("SysGetEA('f.txt', 'n', '')"), 40
call check 'omitted attribute name', raised("SysPutEA('f.txt', , 'v')"), 40
call check 'NUL in file name', raised("SysPutEA('f.txt'||'00'x||'x', 'n', 'v')"), 40
call check 'NUL in attribute name', raised("SysGetEA('f.txt', 'n'||'00'x, 'v')"), 40
call check 'NUL in variable name', raised("SysGetEA('f.txt', 'n', 'v'||'00'x)"), 40
call check '256-byte name', raised("SysPutEA('f.txt', copies('n', 256), 'v')"), 40
call check '512-byte variable name', raised("SysGetEA('f.txt', 'via', copies('v', 512))"), 40
call check 'value too large for the list', raised("SysPutEA('f.txt', 'n', copies('x', 65523))"), 40
call check 'refused variable name', raised("SysGetEA('f.txt', 'via', 'a-b')"), 40
call check 'invalid calls changed nothing', SysGetEA('f.txt', 'n', 'got'), 0
call check 'no attribute n was written', got, ''
exit done()

/* The names of a file's user attributes (but the attribute word's), as
   getfattr lists them, in a blank-separated list. */
user_names: procedure
  parse arg file
  address system 'getfattr -m "^user\." --absolute-names' file '2>/dev/null' with output stem out.
  list = ''
  do i = 1 to out.0
    if left(out.i, 5) == 'user.' & out.i \== 'user.vormelak.attrib' then list = strip(list out.i)
  end
  return list

/* The hex value of a Linux attribute as getfattr shows it, or ABSENT. */
getfattr_hex: procedure
  parse arg file, name
  trace off  /* an absent attribute makes getfattr fail; that is an answer here */
  address system 'getfattr -e hex -n' name file '2>/dev/null' with output stem out.
  if rc <> 0 then return 'ABSENT'
  do i = 1 to out.0
    if left(out.i, length(name) + 1) == name'=' then do
      parse var out.i '=0x' hex
      return translate(hex)
    end
  end
  return 'ABSENT'

/* Another process takes a flock of kind x or s on the file and keeps it until
   release. The waits are for the events, bounded by minutes for a fault; a
   holder that ends (its command could not start) ends the wait at once. */
hold:
  parse arg hold_kind, hold_file
  'rm -f held; touch hold'
  address system 'timeout 900 flock -'hold_kind hold_file,
    '-c "echo held > held; while [ -e hold ]; do sleep 0.05; done" >/dev/null 2>&1 & pid=$!;' awaited('held')
  call ok 'the other process holds its lock', stream('held', 'c', 'query exists') <> ''
  return

release:
  'rm -f hold'
  'for i in $(seq 6000); do flock -n -x f.txt true && break; sleep 0.05; done'
  return
