/* SPDX-License-Identifier: MIT */
/* Profiles under several processes, SIGKILL and other users. */
call load
cwd = directory()
f = cwd'/shared.ini'

/* ---- 8 processes writing 1,000 keys each into one profile at once ---- */
call write_script 'writer.rexx',,
  "parse arg file n",,
  "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'",,
  "call SysLoadFuncs",,
  "bad = 0",,
  "do i = 1 to 1000",,
  "  if SysIni(file, 'writer'n, 'key'i, 'value' n i) \== '' then bad = bad + 1",,
  "end",,
  "say 'failures' bad"
'for n in 1 2 3 4 5 6 7 8; do regina ./writer.rexx' f' $n >writer$n.out 2>&1 & done; wait'
do n = 1 to 8
  call check 'writer' n 'succeeded', linein('writer'n'.out'), 'failures 0'
end
call SysIni f, 'ALL:', 'apps'
call check 'eight applications', apps.0, 8
missing = 0
do n = 1 to 8
  call SysIni f, 'writer'n, 'ALL:', 'keys'
  call check 'writer' n 'keys', keys.0, 1000
  do i = 1 to 1000 by 97
    if SysIni(f, 'writer'n, 'key'i) \== 'value' n i then missing = missing + 1
  end
end
call check 'every value there', missing, 0
call check 'integrity after the writers', sql(f, 'PRAGMA integrity_check'), 'ok'
call check 'nothing beside the profile after the writers', listing(cwd, 'shared'), 'shared.ini'

/* ---- SIGKILL right after a write returned ---- */
k = cwd'/killed/p.ini'
call write_script 'killed.rexx',,
  "parse arg file",,
  "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'",,
  "call SysLoadFuncs",,
  "call SysIni file, 'app', 'before', 'b'",,
  "if SysIni(file, 'app', 'last', 'survives') == '' then call lineout 'killed.ready', 'written'",,
  "call lineout 'killed.ready'",,
  "do forever; nop; end"
'regina ./killed.rexx' k '& pid=$!;' awaited('killed.ready'),
  'kill -KILL $pid; wait $pid; echo $? >killed.rc'
call check 'killed right after the write', linein('killed.rc'), 137
call check 'the write had returned', linein('killed.ready'), 'written'
call check 'the value survives', SysIni(k, 'app', 'last'), 'survives'
call check 'integrity after the kill', sql(k, 'PRAGMA integrity_check'), 'ok'
call check 'nothing beside the profile after the kill', listing(cwd'/killed'), 'p.ini'

/* A writer killed at some moment in a stream of writes: what it wrote before
   stays, the profile is whole, and a journal the kill left behind is gone once
   the profile is written again. */
call write_script 'stream.rexx',,
  "parse arg file",,
  "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'",,
  "call SysLoadFuncs",,
  "do i = 1 to 1000000",,
  "  call SysIni file, 'stream', 'key'i, copies('v', 2000)",,
  "  if i = 50 then call lineout 'stream.ready', 'ready'",,
  "  if i = 50 then call lineout 'stream.ready'",,
  "end"
s = cwd'/stream/p.ini'
'regina ./stream.rexx' s '& pid=$!;' awaited('stream.ready'),
  'sleep 0.3; kill -KILL $pid; wait $pid 2>/dev/null; true'
call SysIni s, 'stream', 'ALL:', 'sk'
call ok 'the keys written before the kill are there', datatype(sk.0, 'W') & sk.0 >= 50
call check 'its values whole', SysIni(s, 'stream', 'key'sk.0), copies('v', 2000)
call check 'integrity after killing a stream', sql(s, 'PRAGMA integrity_check'), 'ok'
call check 'a write after the kill', SysIni(s, 'stream', 'after', 'x'), ''
call check 'no journal once written again', listing(cwd'/stream'), 'p.ini'

/* ---- a change by another process is seen by the next call ---- */
c = cwd'/changed.ini'
call SysIni c, 'app', 'key', 'mine'
call check 'mine', SysIni(c, 'app', 'key'), 'mine'
call write_script 'other.rexx',,
  "parse arg file value",,
  "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'",,
  "call SysLoadFuncs",,
  "call SysIni file, 'app', 'key', value"
'regina ./other.rexx' c 'theirs'
call check 'their change seen', SysIni(c, 'app', 'key'), 'theirs'
'rm' c '&& regina ./other.rexx' c 'recreated'
call check 'a recreated file seen', SysIni(c, 'app', 'key'), 'recreated'
call SysIni c, 'ALL:', 'ca'
call check 'only its applications', ca.0, 1

/* ---- a profile that is read-only for the user ---- */
ro = cwd'/readonly.ini'
call SysIni ro, 'app', 'key', 'readable'
'chmod 644' ro
'md5sum' ro '>ro.before'
if needs_root('the cases of user 65534 (setpriv)') then do
  call as_nobody "call load",
    || "; call check 'read-only: query', SysIni('"ro"', 'app', 'key'), 'readable'",
    || "; call SysIni '"ro"', 'app', 'ALL:', 'k'",
    || "; call check 'read-only: listing', k.0 k.1, '1 key'",
    || "; call check 'read-only: write', SysIni('"ro"', 'app', 'key', 'x'), 'ERROR:'",
    || "; call check 'read-only: delete', SysIni('"ro"', 'app'), 'ERROR:'"
end
'md5sum' ro '>ro.after'
call check 'read-only profile unchanged', charin('ro.before', 1, 300), charin('ro.after', 1, 300)
call check 'nothing beside the read-only profile', listing(cwd, 'readonly'), 'readonly.ini'

/* A user profile is private: another user cannot read it. */
up = value('XDG_CONFIG_HOME',, 'ENVIRONMENT')'/vormelak/user.ini'
call SysIni 'USER', 'private', 'k', 'secret'
call check 'user profile mode', mode(up), '600'
if needs_root('the cases of user 65534 (setpriv)') then do
  call as_nobody "call load; call check 'private to its owner', SysIni('"up"', 'private', 'k'), 'ERROR:'"
end

/* ---- the system profile, created by root, is readable by others ---- */
call value 'VORMELAK_SYSTEM_PROFILE', cwd'/sys/etc/vormelak/system.ini', 'ENVIRONMENT'
call check 'system write by root', SysIni('SYSTEM', 'app', 'key', 'for all'), ''
call check 'system profile mode', mode(cwd'/sys/etc/vormelak/system.ini'), '644'
call check 'its directory mode', mode(cwd'/sys/etc/vormelak'), '755'
if needs_root('the cases of user 65534 (setpriv)') then do
  call as_nobody "call load",
    || "; call check 'system readable by others', SysIni('SYSTEM', 'app', 'key'), 'for all'",
    || "; call check 'both reads the system profile', SysIni('BOTH', 'app', 'key'), 'for all'",
    || "; call check 'not writable by others', SysIni('SYSTEM', 'app', 'key', 'x'), 'ERROR:'"
end
exit done()

write_script: procedure
  parse arg file
  call lineout file, , 1
  do i = 2 to arg()
    call lineout file, arg(i)
  end
  call lineout file
  return

/* The names in a directory (starting with a prefix when one is given). */
listing: procedure
  parse arg dir, prefix
  address system 'ls -A' dir with output stem out.
  list = ''
  do i = 1 to out.0
    if prefix == '' | left(out.i, length(prefix)) == prefix then list = strip(list out.i)
  end
  return list

mode: procedure
  parse arg path
  address system 'stat -c %a' path with output stem out.
  return out.1
