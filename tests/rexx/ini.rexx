/* SPDX-License-Identifier: MIT */
/* SysIni through the real interpreter: every operation, the selectors, the
   reserved texts, refusals and files that are not profiles. */
call load
cwd = directory()
call value 'VORMELAK_SYSTEM_PROFILE', cwd'/etc/system.ini', 'ENVIRONMENT'
userfile = value('XDG_CONFIG_HOME',, 'ENVIRONMENT')'/vormelak/user.ini'
f = cwd'/data/app.ini'

/* A query of a missing file fails and creates nothing. */
call check 'query of a missing file', SysIni(f, 'app', 'key'), 'ERROR:'
call SysIni f, 'ALL:', 'apps'
call check 'listing of a missing file', apps.0, 0
call ok 'nothing created by a query', stream(f, 'c', 'query exists') == ''

/* Write, query, and the listings in the order first written. */
call check 'write', SysIni(f, 'app', 'key', 'value'), ''
call check 'query', SysIni(f, 'app', 'key'), 'value'
call check 'write 2', SysIni(f, 'app', 'other', 'x'), ''
call check 'write 3', SysIni(f, 'second', 'k', 'y'), ''
call check 'update', SysIni(f, 'app', 'key', 'changed'), ''
call check 'query updated', SysIni(f, 'app', 'key'), 'changed'
call check 'apps listing', SysIni(f, 'ALL:', 'apps'), ''
call check 'apps.0', apps.0, 2
call check 'apps.1', apps.1, 'app'
call check 'apps.2', apps.2, 'second'
call check 'keys listing', SysIni(f, 'app', 'ALL:', 'Keys.'), ''
call check 'keys.0', keys.0, 2
call check 'keys.1', keys.1, 'key'
call check 'keys.2', keys.2, 'other'
drop keys.
call check 'keys listing, lower case', SysIni(f, 'app', 'all:', 'keys'), ''
call check 'keys.0 again', keys.0, 2

/* Values keep their bytes: NULs, a trailing NUL, every byte value, long ones. */
all = xrange('00'x, 'ff'x)
call check 'write all bytes', SysIni(f, 'bytes', 'all', all), ''
call check 'all bytes back', SysIni(f, 'bytes', 'all'), all
call check 'trailing NUL', SysIni(f, 'bytes', 'z', 'abc'||'00'x), ''
call check 'trailing NUL back', length(SysIni(f, 'bytes', 'z')), 4
long = copies('0123456789', 6553)'abcde'
call check 'longest value', SysIni(f, 'bytes', 'long', long), ''
call check 'longest value back', SysIni(f, 'bytes', 'long') == long, 1
call check 'too long a value', SysIni(f, 'bytes', 'long', long'x'), 'ERROR:'
call check 'unchanged after the refusal', length(SysIni(f, 'bytes', 'long')), 65535
call check 'a value DELETE: with a NUL is a value', SysIni(f, 'bytes', 'd', 'DELETE:'||'00'x), ''
call check 'its bytes', SysIni(f, 'bytes', 'd'), 'DELETE:'||'00'x

/* The same file by its drive-form name (C: is the root). */
call check 'drive form', SysIni('C:'translate(f, '\', '/'), 'bytes', 'z'), 'abc'||'00'x

/* ALL and DELETE without the colon are ordinary names. */
call check 'app ALL', SysIni(f, 'ALL', 'DELETE', 'plain'), ''
call check 'query app ALL', SysIni(f, 'ALL', 'DELETE'), 'plain'

/* Deleting: a key (DELETE:, empty, omitted value), an application. */
call check 'delete key', SysIni(f, 'app', 'other', 'Delete:'), ''
call check 'deleted key', SysIni(f, 'app', 'other'), 'ERROR:'
call SysIni f, 'app', 'k2', 'v'
call check 'delete by empty value', SysIni(f, 'app', 'k2', ''), ''
call check 'deleted k2', SysIni(f, 'app', 'k2'), 'ERROR:'
call check 'key still there', SysIni(f, 'app', 'key'), 'changed'
call check 'delete application, 3 arguments', SysIni(f, 'app', 'DELETE:'), ''
call check 'application gone', SysIni(f, 'app', 'key'), 'ERROR:'
call SysIni f, 'gone', 'k', 'v'
call check 'delete application, 2 arguments', SysIni(f, 'gone'), ''
call check 'gone', SysIni(f, 'gone', 'k'), 'ERROR:'
call SysIni f, 'gone2', 'k', 'v'
call check 'delete application, empty key', SysIni(f, 'gone2', '', 'value'), ''
call check 'gone2', SysIni(f, 'gone2', 'k'), 'ERROR:'
call SysIni f, 'ALL:', 'apps'
call check 'applications after the deletions', apps.0 apps.1 apps.2 apps.3, '3 second bytes ALL'
call check 'keys of a missing application', SysIni(f, 'nothere', 'ALL:', 'nk'), 'ERROR:'
call check 'its element 0', nk.0, 0

/* The selectors: USER by default, any case; the user's file by its name. */
call check 'user write', SysIni(, 'u', 'k', 'user value'), ''
call check 'user file made', stream(userfile, 'c', 'query exists') \== '', 1
call check 'user, any case', SysIni('user', 'u', 'k'), 'user value'
call check 'user, empty', SysIni('', 'u', 'k'), 'user value'
call check 'user by its file name, other case', SysIni(translate(userfile), 'u', 'k'), 'user value'
call check 'system write', SysIni('System', 's', 'k', 'sys value'), ''
call check 'both finds the user value', SysIni('BOTH', 'u', 'k'), 'user value'
call check 'both finds the system value', SysIni('both', 's', 'k'), 'sys value'
call check 'user has no system value', SysIni('USER', 's', 'k'), 'ERROR:'
call SysIni 'BOTH', 'ALL:', 'b'
call check 'both lists both', b.0 b.1 b.2, '2 u s'

/* Invalid forms raise error 40. */
call check 'too few', raised("SysIni('USER')"), 40
call check 'too many', raised("SysIni('USER', 'a', 'b', 'c', 'd')"), 40
call check 'empty application', raised("SysIni('USER', '', 'b')"), 40
call check 'ALL: with 4', raised("SysIni('USER', 'ALL:', 'b', 'c')"), 40
call check 'key ALL: with 3', raised("SysIni('USER', 'a', 'ALL:')"), 40
call check 'NUL in an application', raised("SysIni('USER', 'a'||'00'x||'b', 'k')"), 40
call check 'NUL in a key', raised("SysIni('USER', 'a', 'k'||'00'x||'b', 'v')"), 40
call check 'NUL in a file name', raised("SysIni('"f"'||'00'x||'.bak', 'a', 'k', 'v')"), 40
call check 'a value keeps its NUL', SysIni(f, 'a', 'nul', 'x'||'00'x||'y'), ''
call check 'and reads back whole', SysIni(f, 'a', 'nul'), 'x'||'00'x||'y'
call SysIni f, 'a'

/* Files that are not profiles: refused (no stem is assigned when the file
   cannot be opened), unchanged, nothing appears beside them. */
call SysMkDir_ 'np'
call lineout 'np/text.ini', '[app]'
call lineout 'np/text.ini', 'key=value'
call lineout 'np/text.ini'
'sqlite3 np/other.db "CREATE TABLE t(x); INSERT INTO t VALUES (1);"'
call charout 'np/random.ini', copies(xrange('00'x, 'ff'x), 40)
call charout 'np/random.ini'
before = directory_of(cwd'/np')
'md5sum np/* >sums.before'
do i = 1 to 3
  name = 'np/'word('text.ini other.db random.ini', i)
  call check name 'query', SysIni(name, 'app', 'key'), 'ERROR:'
  call check name 'write', SysIni(name, 'app', 'key', 'v'), 'ERROR:'
  x.0 = 'untouched'
  call check name 'listing', SysIni(name, 'ALL:', 'x'), 'ERROR:'
  call check name 'listing stem', x.0, 'untouched'
end
'md5sum np/* >sums.after'
call check 'byte for byte unchanged', charin('sums.before', 1, 500), charin('sums.after', 1, 500)
call check 'nothing beside them', directory_of(cwd'/np'), before
call check 'no journal beside a profile', directory_of(cwd'/data'), 'app.ini'

/* Names a listing can return, and no longer ones: a clean-up that lists and
   deletes leaves nothing behind. */
n = cwd'/names.ini'
call check 'an application name of 65,533 bytes', SysIni(n, copies('a', 65533), 'k', 'v'), ''
call check 'a key name of 65,533 bytes', SysIni(n, 'app', copies('k', 65533), 'v'), ''
call check 'an application name of 65,534 bytes', SysIni(n, copies('b', 65534), 'k', 'v'), 'ERROR:'
call check 'a key name of 65,534 bytes', SysIni(n, 'app', copies('l', 65534), 'v'), 'ERROR:'
call check 'a name of 1 MB', SysIni(n, copies('c', 1048576), 'k', 'v'), 'ERROR:'
/* A clean-up that lists and deletes until nothing is listed (one listing may
   not hold both long names). */
do round = 1 to 5 until apps.0 = 0
  call SysIni n, 'ALL:', 'apps'
  do i = 1 to apps.0
    call SysIni n, apps.i, 'ALL:', 'keys'
    do j = 1 to keys.0
      call SysIni n, apps.i, keys.j, 'DELETE:'
    end
  end
end
call check 'listed and deleted: nothing is left', apps.0, 0
call check 'in rounds', round, 3
exit done()

SysMkDir_: procedure
  parse arg dir
  address system 'mkdir -p' dir
  return

directory_of: procedure
  parse arg dir
  address system 'ls -A' dir with output stem out.
  list = ''
  do i = 1 to out.0
    list = strip(list out.i)
  end
  return list
