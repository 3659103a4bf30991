/* SPDX-License-Identifier: MIT */
/* Attribute changes, as root, on trees other users can write: nothing is
   changed through a link, and a process killed at any moment in a change
   leaves every read-only file read-only. All of it needs root. */
if \needs_root('changes attributes as root in the folders of user 65534 (setpriv)') then exit done()
call load
cwd = directory()

/* A folder every user may write, a root-owned 0400 file and folder outside. */
'mkdir -p srv/home outside/dir; chmod 1777 srv/home'
'touch outside/secret outside/dir/inner; chmod 400 outside/secret outside/dir/inner'
call as_nobody "'mkdir" cwd"/srv/home/ann; touch" cwd"/srv/home/ann/notes'",
  || "; 'ln -s" cwd"/outside/secret" cwd"/srv/home/ann/link'",
  || "; 'ln -s" cwd"/outside/dir" cwd"/srv/home/ann/dirlink'",
  || "; call check 'the user made the links', stream('"cwd"/srv/home/ann/link', 'c', 'query exists') <> '', 1"
call SysFileTree cwd'/srv/home/*', 's.', 'SF', , '-**-*'
call check 'the tree holds the file and the link', s.0, 2
call check 'the link is listed by its target, unchanged', substr(s.1, 31), 'A--R-  'cwd'/srv/home/ann/link'
call check "the user's own file is changed", substr(s.2, 31), '-----  'cwd'/srv/home/ann/notes'
call check 'the file outside keeps its permission', mode('outside/secret') mode('outside/dir/inner'), '400 400'
call check 'and gets no attribute', xattr('outside/secret')xattr('outside/dir/inner'), ''
call SysFileTree cwd'/srv/home/ann/link', 's.', 'F', , '**+**'
call check 'named itself, a link is not changed either', substr(s.1, 31, 5)'|'xattr('outside/secret'), 'A--R-|'

/* Killed at random moments while it makes read-only files hidden and shown
   again: the files stay read-only (root never needs their write bit). */
'mkdir ro'
do i = 1 to 40
  call lineout 'ro/f'i, 'x'
  call lineout 'ro/f'i
end
'chmod 444 ro/*'
call lineout 'toggle.rexx', "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'"
call lineout 'toggle.rexx', 'call SysLoadFuncs'
call lineout 'toggle.rexx', "do forever; call SysFileTree 'ro/*', 's.', 'F', , '**+**'",
  || "; call SysFileTree 'ro/*', 's.', 'F', , '**-**'; end"
call lineout 'toggle.rexx'
writable = 0
do round = 1 to 30
  address system 'regina ./toggle.rexx & pid=$!; sleep' random(20, 300) / 1000'; kill -KILL $pid;',
    'wait $pid 2>/dev/null; true'
  address system 'find ro -type f -perm /222 | wc -l' with output stem w.
  writable = writable + w.1
end
call check 'after 30 kills every read-only file is read-only', writable, 0
call check 'and the changes were made', xattr('ro/f1') \== '', 1

/* An owner who is not root: the change works, the file stays read-only. */
'mkdir own; chmod 777 own'
call as_nobody "call load; 'touch own/f; chmod 444 own/f'",
  || "; call SysFileTree 'own/f', 's.', 'F', , '**+**'",
  || "; call check 'the owner hides a read-only file', substr(s.1, 31, 5), 'A-HR-'",
  || "; address system 'stat -c %a own/f' with output stem m.",
  || "; call check 'still read-only', m.1, 444"
exit done()
