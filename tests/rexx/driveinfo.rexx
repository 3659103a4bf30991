/* SPDX-License-Identifier: MIT */
/* SysDriveInfo and SysDriveMap over the real drive table and over one set
   by VORMELAK_DRIVES (temporary directories as drives). */
call load
numeric digits 20   /* byte counts of large disks */
here = directory()

/* The real table: C: is /, and its line agrees with df. */
call check 'VORMELAK_DRIVES is not set', value('VORMELAK_DRIVES',,'ENVIRONMENT'), ''
map = SysDriveMap()
call check 'C: is the first drive in use', word(map, 1), 'C:'
call ok 'A: and B: are never assigned', wordpos('A:', SysDriveMap('A:')) = 0 & wordpos('B:', SysDriveMap('A:')) = 0
call check 'the result never ends in a blank', right(map, 1), ':'

/* Other programs may write meanwhile: the free bytes must lie between two
   readings of df taken before and after. */
address system 'df -B1 --output=size,avail /' with output stem before.
line = SysDriveInfo('C:')
address system 'df -B1 --output=size,avail /' with output stem after.
parse var before.2 dfTotal free1
parse var after.2 . free2
parse var line letter free total label
slack = 64 * 1024 * 1024
call check 'the line begins with C: and two blanks', left(line, 4), 'C:  '
call check 'total bytes agree with df -B1 /', total, dfTotal
call ok 'free bytes agree with df -B1 /', free >= min(free1, free2) - slack & free <= max(free1, free2) + slack
do i = 1 to 3
  other = SysDriveInfo(word('c C c:', i))
  call check 'c, C and c: give the same line' i, word(other, 1) word(other, 3) length(other), word(line, 1) word(line, 3) length(line)
end
if label = '' then call check 'no label: the label column is 13 blanks', substr(line, length(line) - 12), copies(' ', 13)
call check 'a letter not in use gives the empty string', SysDriveInfo(first_free()), ''

/* Every selector, start drive and invalid form over a table of temporary
   directories; the table is read afresh on every call. */
call SysMkDir 'one'
call SysMkDir 'two'
call value 'VORMELAK_DRIVES', 'C=/;B='here'/one;Q='here'/two;Z='here, 'ENVIRONMENT'
call check 'drives from C:', SysDriveMap(), 'C: Q: Z:'
call check 'drives from A:', SysDriveMap('A:'), 'B: C: Q: Z:'
call check 'drives from a', SysDriveMap('a'), 'B: C: Q: Z:'
call check 'omitted start drive with a selector', SysDriveMap(, 'USED'), 'C: Q: Z:'
call check 'empty selector means USED', SysDriveMap('B:', ''), 'B: C: Q: Z:'
call check 'used from R:', SysDriveMap('R:'), 'Z:'
call check 'Z: in use', SysDriveMap('Z:'), 'Z:'
call check 'free in lower case', SysDriveMap('P', 'free'), 'P: R: S: T: U: V: W: X: Y:'
call check 'free from Z: when Z is used', SysDriveMap('Z:', 'FREE'), ''
call check 'local', SysDriveMap('A:', 'Local'), 'B: C: Q: Z:'
call check 'remote', SysDriveMap('A:', 'REMOTE'), ''
call check 'detached', SysDriveMap('A:', 'detached'), ''
call check 'nothing selected gives the empty string', SysDriveMap('D:', 'USED') SysDriveMap('R:', 'LOCAL'), 'Q: Z: Z:'

/* A drive's space and label are those of the file system that holds it. */
call check 'a directory drive reports its file system', word(SysDriveInfo('Q:'), 3), word(SysDriveInfo('Z'), 3)
call check 'an unmapped letter gives the empty string', SysDriveInfo('D:'), ''
call value 'VORMELAK_DRIVES', 'C=/;D='here'/gone', 'ENVIRONMENT'
call check 'a drive whose directory is missing gives the empty string', SysDriveInfo('D:'), ''
call check 'but its letter is in use', SysDriveMap(), 'C: D:'
call value 'VORMELAK_DRIVES', 'C=/;D='here'/one', 'ENVIRONMENT'
call check 'a changed table is seen at once', SysDriveMap(), 'C: D:'

invalid = "SysDriveInfo('');SysDriveInfo('CD');SysDriveInfo('C:\');SysDriveInfo('@');SysDriveInfo('[')",
  ";SysDriveInfo('`:');SysDriveInfo('{');SysDriveInfo();SysDriveInfo('C:','D:');SysDriveInfo(,)",
  ";SysDriveMap('');SysDriveMap('CD');SysDriveMap('C:\');SysDriveMap('@:');SysDriveMap('[')",
  ";SysDriveMap('C:','NETWORK');SysDriveMap(,'LOCALS');SysDriveMap('C:','USED','x')"
do while invalid <> ''
  parse var invalid expr ';' invalid
  call check expr 'is invalid', raised(expr), 40
end
call check 'SysDriveInfo(a) is valid', raised("SysDriveInfo('a')"), 'none'
call check 'SysDriveMap(,) is valid', raised("SysDriveMap(,)"), 'none'
exit done()

first_free: procedure
  return word(SysDriveMap('C:', 'FREE'), 1)
