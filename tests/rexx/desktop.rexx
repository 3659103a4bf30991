/* SPDX-License-Identifier: MIT */
/* Desktop objects through the real interpreter: desktop entries on the
   desktop and in other folders, folders, links, the creation flags, setup
   keys and escapes, refusals, icons and classes, an installer of another
   desktop through the user's aliases, and a few hundred random
   setup strings. desktop-file-validate judges every entry written; the keys
   are read here, not by the library. */
call load
here = directory()
call private_xdg here
desktop = here'/home/Desktop'
call SysMkDir here'/tmp'

/* ---- an application on the desktop, and the three flags ---- */
editor = 'Exec=nano;Icon=accessories-text-editor;Terminal=true;Categories=Utility,TextEditor;OBJECTID=<MY_EDITOR>'
call check 'create', SysCreateObject('Application', 'My Editor', '<DESKTOP>', editor), 1
f = desktop'/MY_EDITOR.desktop'
call ok 'the entry is on the desktop', exists(f)
call ok 'it validates', validates(f)
call check 'its keys', entry_keys(f), 'Type Name Exec Icon Terminal Categories X-Vormelak-ObjectId'
call check 'Type', key_value('Type'), 'Application'
call check 'Name', key_value('Name'), 'My Editor'
call check 'Exec', key_value('Exec'), 'nano'
call check 'Terminal', key_value('Terminal'), 'true'
call check 'Categories as written', key_raw('Categories'), 'Utility;TextEditor;'
call check 'the identifier', key_value('X-Vormelak-ObjectId'), '<MY_EDITOR>'
call check 'F a second time', SysCreateObject('Application', 'My Editor', '<DESKTOP>', editor, 'F'), 0
call check 'R', SysCreateObject('Application', 'My Editor', '<DESKTOP>', 'Exec=vi;OBJECTID=<MY_EDITOR>', 'replace'), 1
call check 'R leaves out what it is not given', entry_keys(f), 'Type Name Exec X-Vormelak-ObjectId'
call check 'R: Exec', key_value('Exec'), 'vi'
call check 'U', SysCreateObject('Application', 'My Editor', '<DESKTOP>', 'Icon=accessories-text-editor;OBJECTID=<MY_EDITOR>', 'u'), 1
call check 'U adds and keeps', entry_keys(f), 'Type Name Exec X-Vormelak-ObjectId Icon'
call check 'U: Exec kept', key_value('Exec'), 'vi'
call ok 'still valid', validates(f)

call check 'set data', SysSetObjectData('<MY_EDITOR>', 'Comment=Edits text;'), 1
call entry_keys f
call check 'Comment', key_value('Comment'), 'Edits text'
png = here'/tmp/icon.png'
call charout png, x2c('89504E470D0A1A0A0000000D4948445200000001000000010806000000')
call charout png
call check 'set icon', SysSetIcon(f, png), 1
call entry_keys f
call check 'Icon is the icon file', key_value('Icon'), png
call check 'an icon that does not exist', SysSetIcon(f, here'/tmp/none.png'), 0
call check 'a relative icon', SysSetIcon(f, 'tmp/icon.png'), 1
call entry_keys f
call check 'made absolute', key_value('Icon'), png
call ok 'valid after the changes', validates(f)

call check 'unknown key kept', SysSetObjectData('<MY_EDITOR>', 'ICONPOS=10,20;TITLE=New name;'), 1
call entry_keys f
call check 'as X-Vormelak-ICONPOS', key_value('X-Vormelak-ICONPOS'), '10,20'
call check 'TITLE sets Name', key_value('Name'), 'New name'
call ok 'and it validates', validates(f)

call check 'destroy', SysDestroyObject('<MY_EDITOR>'), 1
call ok 'the entry is gone', \exists(f)
call check 'destroy again', SysDestroyObject('<MY_EDITOR>'), 0
call check 'set data of a gone object', SysSetObjectData('<MY_EDITOR>', 'Comment=x'), 0
call ok 'nothing made again', \exists(f)

/* ---- another folder, a folder object, a link ---- */
away = here'/tmp/away'
call SysMkDir away
call check 'in another folder', SysCreateObject('Application', 'Away', away, 'Exec=true;OBJECTID=<AWAY>'), 1
call check 'found by its identifier', SysSetObjectData('<AWAY>', 'Comment=found'), 1
call entry_keys away'/AWAY.desktop'
call check 'changed there', key_value('Comment'), 'found'
call check 'drive form location', SysCreateObject('Application', 'Drive', 'C:'translate(away, '\', '/'), 'Exec=true'), 1
call ok 'made there', exists(away'/Drive.desktop')

call check 'a folder', SysCreateObject('Folder', 'My Folder', away, 'OBJECTID=<MY_FOLDER>;Comment=things'), 1
box = away'/My Folder'
call ok 'the folder', SysFileTree(box, 'd.', 'D') = 0 & d.0 = 1
call ok 'its entry validates', validates(box'/.directory')
call check 'its keys', entry_keys(box'/.directory'), 'Type Name X-Vormelak-ObjectId Comment'
call check 'found', SysSetObjectData('<MY_FOLDER>', 'GenericName=Box'), 1
call check 'its icon', SysSetIcon(box, png), 1
call entry_keys box'/.directory'
call check 'Icon of the folder', key_value('Icon'), png
call lineout box'/inside.txt', 'mine'
call lineout box'/inside.txt'
call check 'a folder that is not empty stays', SysDestroyObject('<MY_FOLDER>'), 0
call ok 'with its file', exists(box'/inside.txt') & exists(box'/.directory')
call SysFileDelete box'/inside.txt'
call check 'an emptied folder goes', SysDestroyObject('<MY_FOLDER>'), 1
call check 'gone', SysFileTree(box, 'd.', 'D') d.0, '0 0'

call check 'a link', SysCreateObject('Link', 'Example', '<DESKTOP>', 'URL=https://example.org/a^;b;OBJECTID=<EXAMPLE>'), 1
call ok 'it validates', validates(desktop'/EXAMPLE.desktop')
call entry_keys desktop'/EXAMPLE.desktop'
call check 'Type', key_value('Type'), 'Link'
call check 'URL', key_value('URL'), 'https://example.org/a;b'
call check 'destroy the link by its path', SysDestroyObject(desktop'/EXAMPLE.desktop'), 1
call check 'a link needs its URL', SysCreateObject('Link', 'NoUrl', away, 'Comment=x'), 0
call check 'an application without a setup string', SysCreateObject('Application', 'Bare', away), 1
call check 'its keys', entry_keys(away'/Bare.desktop'), 'Type Name'
call check 'in the applications folder', SysCreateObject('Application', 'App', '<APPLICATIONS>', 'Exec=true'), 1
call ok 'made', exists(value('XDG_DATA_HOME',, 'ENVIRONMENT')'/applications/App.desktop')

/* ---- titles and values keep every character and add no line ---- */
nl = '0a'x
title = 'Line one'nl'[Desktop Entry] "q" ''s'' = ä€'
setup = 'Comment=a'nl'Exec=rm -rf ~^;b=c [x] "d" ''e'' ü;X-Note=tab'||'09'x||'here^,there \back\;OBJECTID=<ROUND>'
call check 'tricky title and values', SysCreateObject('Application', title, away, setup), 1
r = away'/ROUND.desktop'
call ok 'valid', validates(r)
call check 'no key added', entry_keys(r), 'Type Name Comment X-Note X-Vormelak-ObjectId'
call check 'title round trip', key_value('Name'), title
call check 'value round trip', key_value('Comment'), 'a'nl'Exec=rm -rf ~;b=c [x] "d" ''e'' ü'
call check 'X- value round trip', key_value('X-Note'), 'tab'||'09'x||'here,there \back\'
call check 'lines in the file', line_count(r), 6
call check 'blanks at either end', SysSetObjectData('<ROUND>', 'Comment=  two  ;'), 1
call entry_keys r
call check 'kept', key_value('Comment'), '  two  '

/* ---- refusals: "0" and nothing written ---- */
call lineout away'/notes.desktop', 'just a note'
call lineout away'/notes.desktop'
call SysMkDir away'/Full'
call lineout away'/Full/keep.txt', 'keep'
call lineout away'/Full/keep.txt'
call check 'record a class', SysRegisterObjectClass('MyClass', 'mymod'), 1
before = snapshot(here)
call check 'Terminal=yes', SysCreateObject('Application', 'Bad', away, 'Exec=x;Terminal=yes'), 0
call check 'a relative icon path', SysCreateObject('Application', 'Bad', away, 'Icon=icons/x.png'), 0
call check 'an Exec with a lone %', SysCreateObject('Application', 'Bad', away, 'Exec=x %'), 0
call check 'invalid UTF-8', SysCreateObject('Application', 'Bad', away, 'Comment='x2c('C3')), 0
call check 'a NUL in a value', SysCreateObject('Application', 'Bad', away, 'Comment=a'||'00'x||'b'), 0
call check 'a bad key', SysCreateObject('Application', 'Bad', away, 'my key=1'), 0
call check 'a pair without =', SysCreateObject('Application', 'Bad', away, 'Exec=x;Terminal'), 0
call check 'a Folder titled ..', SysCreateObject('Folder', '..', away), 0
call check 'a location that does not exist', SysCreateObject('Application', 'Bad', here'/nowhere', 'Exec=x'), 0
call check 'a recorded class has no objects', SysCreateObject('MyClass', 'Bad', away), 0
call check 'a file that is no entry is not replaced', SysCreateObject('Application', 'notes', away, 'Exec=x', 'R'), 0
call check 'nor updated', SysCreateObject('Application', 'notes', away, 'Exec=x', 'U'), 0
call check 'destroy a folder that is not empty', SysDestroyObject(away'/Full'), 0
call check 'destroy /etc/passwd', SysDestroyObject('/etc/passwd'), 0
call check 'destroy a file that is no entry', SysDestroyObject(away'/notes.desktop'), 0
call check 'set icon on a file that is no entry', SysSetIcon(away'/notes.desktop', png), 0
call check 'nothing changed', snapshot(here), before
call check 'remove the class again', SysDeregisterObjectClass('MyClass'), 1

/* ---- invalid calls: error 40 ---- */
call check 'two arguments', raised("SysCreateObject('Application', 'x')"), 40
call check 'six arguments', raised("SysCreateObject('Application', 'x', away, '', 'F', 'x')"), 40
call check 'an empty title', raised("SysCreateObject('Application', '', away)"), 40
call check 'an empty flag', raised("SysCreateObject('Application', 'x', away, '', '')"), 40
call check 'flag X', raised("SysCreateObject('Application', 'x', away, '', 'X')"), 40
call check 'a NUL in a title', raised("SysCreateObject('Application', 'a'||'00'x, away)"), 40
/* Names with a NUL inside their length: the shell would act on a shorter one. */
nul = '00'x
call check 'NUL in a class', raised("SysCreateObject('Application'||nul||'x', 'x', away)"), 40
call check 'NUL in a location', raised("SysCreateObject('Application', 'x', away||nul||'/x')"), 40
call check 'NUL in an identifier to set', raised("SysSetObjectData('<ROUND>'||nul, 'Comment=x')"), 40
call check 'NUL in an identifier to destroy', raised("SysDestroyObject('<ROUND>'||nul||'x')"), 40
call check 'NUL in an icon file', raised("SysSetIcon(r, png||nul||'x')"), 40
call check 'NUL in a class to record', raised("SysRegisterObjectClass('C'||nul||'x', 'm')"), 40
call check 'NUL in a class to remove', raised("SysDeregisterObjectClass('Other'||nul)"), 40
call check 'the object is still there', exists(r), 1
call check 'set data without identifier', raised("SysSetObjectData('', 'x=1')"), 40
call check 'destroy with two', raised("SysDestroyObject('a', 'b')"), 40
call check 'destroy the empty identifier is valid', SysDestroyObject(''), 0
call check 'set icon with one', raised("SysSetIcon('a')"), 40
call check 'class list without stem', raised("SysQueryClassList('')"), 40
call check 'register with one', raised("SysRegisterObjectClass('a')"), 40
call check 'deregister empty', raised("SysDeregisterObjectClass('')"), 40

/* ---- classes ---- */
call check 'class list', SysQueryClassList('list.'), 3
call check 'list.0', list.0, 3
call check 'built-in classes', list.1'/'list.2'/'list.3, 'Application VORMELAK/Link VORMELAK/Folder VORMELAK'
call check 'record', SysRegisterObjectClass('MyClass', 'mymod'), 1
call check 'record another', SysRegisterObjectClass('Other', 'othermod'), 1
call check 'record again replaces', SysRegisterObjectClass('MyClass', 'newmod'), 1
call check 'a built-in class', SysRegisterObjectClass('Folder', 'x'), 0
call check 'a blank in the name', SysRegisterObjectClass('My Class', 'x'), 0
call check 'a control character', SysRegisterObjectClass('My'||'07'x, 'x'), 0
drop list.
call check 'class list, no dot', SysQueryClassList('list'), 5
call check 'recorded after the built-in', list.4'/'list.5, 'MyClass newmod/Other othermod'
call check 'remove', SysDeregisterObjectClass('MyClass'), 1
call check 'remove again', SysDeregisterObjectClass('MyClass'), 0
call check 'remove a built-in', SysDeregisterObjectClass('Application'), 0
call check 'class list after', SysQueryClassList('list.') list.0 list.4, '4 4 Other othermod'
call check 'a refused stem', raised("SysQueryClassList('a b')"), 40
call SysDeregisterObjectClass 'Other'

/* Two processes recording at once lose none. */
child = here'/tmp/record.rexx'
call lineout child, "parse arg tag"
call lineout child, "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'; call SysLoadFuncs"
call lineout child, "bad = 0"
call lineout child, "do i = 1 to 40; if SysRegisterObjectClass(tag'_'i, 'mod'tag) \= 1 then bad = bad + 1; end"
call lineout child, "exit bad"
call lineout child
address system 'timeout 900 regina' child 'A & timeout 900 regina' child 'B & wait'
call check 'both recorded all', SysQueryClassList('many.'), 83
n = 0
do i = 4 to many.0
  if wordpos(word(many.i, 2), 'modA modB') > 0 then n = n + 1
end
call check 'each class once', n, 80

/* Eight writers at once, each waiting its turn as long as it takes: every
   valid call gives 1 (a fresh identifier, a change to its own object, a
   folder, a class, and destroying them). */
writer = here'/tmp/writer.rexx'
call lineout writer, "parse arg tag n"
call lineout writer, "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'; call SysLoadFuncs"
call lineout writer, "bad = 0"
call lineout writer, "do i = 1 to n"
call lineout writer, "  id = '<W'tag'_'i'>'; box = '<WB'tag'_'i'>'"
call lineout writer, "  r = SysCreateObject('Application', 'W'tag'_'i, '<DESKTOP>', 'Exec=true;OBJECTID='id)"
call lineout writer, "  r = r SysSetObjectData(id, 'Comment=mine')"
call lineout writer, "  r = r SysCreateObject('Folder', 'WB'tag'_'i, '<DESKTOP>', 'OBJECTID='box)"
call lineout writer, "  r = r SysRegisterObjectClass('W'tag'_'i, 'mod'tag) SysDeregisterObjectClass('W'tag'_'i)"
call lineout writer, "  r = r SysDestroyObject(id) SysDestroyObject(box)"
call lineout writer, "  if r \== '1 1 1 1 1 1 1' then do; say 'writer' tag 'call' i':' r; bad = bad + 1; end"
call lineout writer, "end"
call lineout writer, "exit bad"
call lineout writer
classes = SysQueryClassList('list.')
address system 'pids=; for t in 1 2 3 4 5 6 7 8; do timeout 900 regina' writer '$t 12 & pids="$pids $!"; done;',
  'failed=0; for p in $pids; do wait $p || failed=$((failed + 1)); done; echo $failed' with output stem w.
call check 'eight writers: none failed', w.1, 0
call check 'and they left nothing', SysFileTree(desktop'/W*', 'left.', 'BO') left.0, '0 0'
call check 'nor a class', SysQueryClassList('list.'), classes

/* ---- permissions, as an unprivileged user ---- */
call SysMkDir here'/ro'
call SysCreateObject 'Application', 'Root', here'/ro', 'Exec=true'
address system 'chmod 555' here'/ro'
call SysMkDir here'/open'
call SysCreateObject 'Application', 'Theirs', here'/open', 'Exec=true'
address system 'chmod 777' here'/open'
address system 'chmod 644' here'/open/Theirs.desktop'
address system 'chmod 555' desktop
before = snapshot(here'/ro') snapshot(here'/open') snapshot(desktop)
if needs_root('the cases of user 65534 (setpriv)') then do
  call as_nobody "call load" || '0a'x ||,
    "call check 'nobody: a read-only desktop folder', SysCreateObject('Application', 'X', '<DESKTOP>', 'Exec=true'), 0" || '0a'x ||,
    "call check 'nobody: a read-only folder', SysCreateObject('Application', 'X', '"here"/ro', 'Exec=true'), 0" || '0a'x ||,
    "call check 'nobody: replace there', SysCreateObject('Application', 'Root', '"here"/ro', 'Exec=x', 'R'), 0" || '0a'x ||,
    "call check 'nobody: an entry of another user', SysSetObjectData('"here"/open/Theirs.desktop', 'Comment=x'), 0" || '0a'x ||,
    "call check 'nobody: nor destroys it', SysDestroyObject('"here"/open/Theirs.desktop'), 0" || '0a'x ||,
    "call check 'nobody: nor sets its icon', SysSetIcon('"here"/open/Theirs.desktop', '"png"'), 0"
  call check 'nothing changed for them', snapshot(here'/ro') snapshot(here'/open') snapshot(desktop), before
end
address system 'chmod 755' here'/ro' desktop

/* ---- read-only entries stay, for root as for everyone ---- */
call check 'an entry to protect', SysCreateObject('Application', 'Kept', away, 'Exec=true;OBJECTID=<KEPT>'), 1
call check 'a folder to protect', SysCreateObject('Folder', 'KeptBox', away, 'OBJECTID=<KEPT_BOX>'), 1
address system 'chmod 444' quoted(away'/KEPT.desktop') quoted(away'/KeptBox/.directory')
before = snapshot(away)
call check 'read-only: set data', SysSetObjectData('<KEPT>', 'Comment=x'), 0
call check 'read-only: replace', SysCreateObject('Application', 'Kept', away, 'Exec=x;OBJECTID=<KEPT>', 'R'), 0
call check 'read-only: update', SysCreateObject('Application', 'Kept', away, 'Exec=x;OBJECTID=<KEPT>', 'U'), 0
call check 'read-only: icon', SysSetIcon(away'/KEPT.desktop', png), 0
call check 'read-only: destroy', SysDestroyObject('<KEPT>'), 0
call check 'read-only folder: set data', SysSetObjectData('<KEPT_BOX>', 'Comment=x'), 0
call check 'read-only folder: destroy', SysDestroyObject('<KEPT_BOX>'), 0
call check 'read-only: nothing changed', snapshot(away), before
if needs_root('the cases of user 65534 (setpriv)') then do
  call as_nobody "call load" || '0a'x ||,
    "call check 'nobody: its own entry', SysCreateObject('Application', 'Mine', '"here"/open', 'Exec=true'), 1" || '0a'x ||,
    "address system 'chmod 444 "here"/open/Mine.desktop'" || '0a'x ||,
    "call check 'nobody: its read-only entry is not changed', SysSetObjectData('"here"/open/Mine.desktop', 'Comment=x'), 0" || '0a'x ||,
    "call check 'nobody: nor destroyed', SysDestroyObject('"here"/open/Mine.desktop'), 0"
  call ok 'nobody''s read-only entry is still there', exists(here'/open/Mine.desktop')
end
address system 'chmod 644' quoted(away'/KEPT.desktop') quoted(away'/KeptBox/.directory')
call check 'a write bit again: destroy', SysDestroyObject('<KEPT>'), 1
call check 'and the folder', SysDestroyObject('<KEPT_BOX>'), 1

/* ---- nothing is written that could not be read back (1 MiB) ---- */
before = snapshot(here)
big = 'Exec=true;Comment='copies('x', 2000000)
call check 'a 2 MB entry', SysCreateObject('Application', 'Big', away, big), 0
call check 'a 2 MB entry with an identifier', SysCreateObject('Application', 'Big', '<DESKTOP>', big';OBJECTID=<BIG>'), 0
call check 'nothing written for it', snapshot(here), before
call check 'an entry to grow', SysCreateObject('Application', 'Grow', away, 'Exec=true;OBJECTID=<GROW>'), 1
before = snapshot(away)
call check 'grown past the bound', SysSetObjectData('<GROW>', 'Comment='copies('x', 1100000)), 0
call check 'it stays as it was', snapshot(away), before
call check 'and can go', SysDestroyObject('<GROW>'), 1

/* ---- a script's own key is one key in any case ---- */
call check 'a folder with a key of its own', SysCreateObject('Folder', 'F1', '<DESKTOP>', 'OBJECTID=<F1>;OPEN=DEFAULT;'), 1
call check 'the key in another case', SysSetObjectData('<F1>', 'Open=Icon;'), 1
call check 'once, in its first spelling', entry_keys(desktop'/F1/.directory'), 'Type Name X-Vormelak-ObjectId X-Vormelak-OPEN'
call check 'with the last value', key_value('X-Vormelak-OPEN'), 'Icon'
call ok 'valid', validates(desktop'/F1/.directory')
call check 'and it goes', SysDestroyObject('<F1>'), 1

/* ---- a folder reached through a link is refused ---- */
call check 'a folder for the link', SysCreateObject('Folder', 'F4', '<DESKTOP>', 'OBJECTID=<F4>'), 1
call check 'a folder in it', SysCreateObject('Folder', 'F5', '<F4>', 'OBJECTID=<F5>'), 1
outside = here'/tmp/outside'
address system 'mv' quoted(desktop'/F4') quoted(outside) '&& ln -s' quoted(outside) quoted(desktop'/F4')
before = snapshot(outside)
call check 'nothing made through the linked folder', SysCreateObject('Application', 'X', '<F5>', 'Exec=true'), 0
call check 'the folder behind it is no object', SysSetObjectData('<F5>', 'Comment=x'), 0
call check 'nothing written outside', snapshot(outside), before
address system 'rm' quoted(desktop'/F4') '&& rm -r' quoted(outside)

/* ---- a writer killed on the way: its temporary files go once a minute old ---- */
call check 'an entry to change', SysCreateObject('Application', 'Kill', away, 'Exec=true;OBJECTID=<KILL>'), 1
shell_folder = here'/data/vormelak'
gone = shell_folder'/.objects.0123456789ab' away'/.KILL.desktop.0123456789ab' away'/.Lost.desktop.fedcba987654'
kept = away'/.Young.desktop.0123456789ab' away'/.notes.0123456789ab' away'/.KILL.desktop.0123456789AB'
do i = 1 to words(gone kept)
  call lineout word(gone kept, i), 'half'
  call lineout word(gone kept, i)
end
address system 'touch -d "2 minutes ago"' gone word(kept, 2) word(kept, 3)
call check 'the next writer', SysSetObjectData('<KILL>', 'Comment=after'), 1
do i = 1 to words(gone)
  call ok 'removed:' word(gone, i), \exists(word(gone, i))
end
do i = 1 to words(kept)
  call ok 'kept:' word(kept, i), exists(word(kept, i))
  call SysFileDelete word(kept, i)
end
call check 'and the entry goes', SysDestroyObject('<KILL>'), 1

/* ---- a Folder object's identifier as a location ---- */
call check 'an installer''s folder', SysCreateObject('Folder', 'My App', '<DESKTOP>', 'OBJECTID=<MYAPP_FOLDER>;'), 1
call check 'a program in it', SysCreateObject('Application', 'Run', '<MYAPP_FOLDER>', 'Exec=true;'), 1
call ok 'the entry is inside the folder', exists(desktop'/My App/Run.desktop')
call ok 'and validates', validates(desktop'/My App/Run.desktop')
call ok 'the folder''s entry validates', validates(desktop'/My App/.directory')
call check 'a folder in the folder', SysCreateObject('Folder', 'Tools', '<MYAPP_FOLDER>', 'OBJECTID=<MYAPP_TOOLS>'), 1
call check 'a program in that', SysCreateObject('Application', 'Deep', '<MYAPP_TOOLS>', 'Exec=true;OBJECTID=<DEEP>'), 1
call ok 'two folders deep', exists(desktop'/My App/Tools/DEEP.desktop')
call check 'an identifier that names no folder', SysCreateObject('Application', 'X', '<NO_FOLDER>', 'Exec=true'), 0
call check 'one that names an entry', SysCreateObject('Application', 'X', '<DEEP>', 'Exec=true'), 0
call check 'a folder that holds entries stays', SysDestroyObject('<MYAPP_FOLDER>'), 0
call ok 'with them', exists(desktop'/My App/Run.desktop') & exists(desktop'/My App/Tools/DEEP.desktop')
call check 'its entries go', SysDestroyObject('<DEEP>') SysDestroyObject('<MYAPP_TOOLS>') SysDestroyObject(desktop'/My App/Run.desktop'), '1 1 1'
call check 'then the folder', SysDestroyObject('<MYAPP_FOLDER>'), 1
call ok 'gone', \exists(desktop'/My App')

/* ---- a folder titled with a '/': its directory has '_' there ---- */
call check 'a folder titled Backup/Restore', SysCreateObject('Folder', 'Backup/Restore', '<DESKTOP>', 'OBJECTID=<BACKUP_RESTORE>;'), 1
call ok 'its directory is Backup_Restore', exists(desktop'/Backup_Restore/.directory')
call ok 'its entry validates', validates(desktop'/Backup_Restore/.directory')
call entry_keys desktop'/Backup_Restore/.directory'
call check 'its Name keeps the title', key_value('Name'), 'Backup/Restore'
call check 'a program in it', SysCreateObject('Application', 'Restore', '<BACKUP_RESTORE>', 'Exec=true;OBJECTID=<RESTORE>'), 1
call ok 'inside', exists(desktop'/Backup_Restore/RESTORE.desktop')
call check 'both go', SysDestroyObject('<RESTORE>') SysDestroyObject('<BACKUP_RESTORE>'), '1 1'
call ok 'gone', \exists(desktop'/Backup_Restore')

/* ---- SET pairs: the launcher runs the program with them ---- */
show = here'/tmp/show.sh'
call lineout show, '#!/bin/sh'
call lineout show, 'printf "%s\n" "$V1" "$V2" "$V3" > "$OUT.tmp" && mv "$OUT.tmp" "$OUT"'
call lineout show
address system 'chmod 755' quoted(show)
hostile = '$HOME `touch' here'/tmp/pwned` $(touch' here'/tmp/pwned) "q" ''q'' \ \\ %f %% ~ * >x |y &z #'
out = here'/tmp/env1.out'
setup = 'Exec='show';SET OUT='out';SET V1='hostile';set V2=a^;b=c^,d;SET V3=first;SET V3=last'
call check 'SET pairs', SysCreateObject('Application', 'Env', away, setup), 1
call ok 'they validate', validates(away'/Env.desktop')
call check 'launched with them', launched(away'/Env.desktop', out), hostile'|a;b=c,d|last'
call ok 'nothing ran that the values did not say', \exists(here'/tmp/pwned') & \exists(here'/tmp/x')
out = here'/tmp/env2.out'
call check 'SET pairs before any Exec', SysCreateObject('Application', 'Later', away, 'SET OUT='out';SET V1=one word;OBJECTID=<LATER>'), 1
call entry_keys away'/LATER.desktop'
call check 'kept for later', key_value('X-Vormelak-Environment'), 'OUT='out '"V1=one word"'
call ok 'valid so', validates(away'/LATER.desktop')
call check 'an Exec set later', SysSetObjectData('<LATER>', 'Exec='show';SET V2=two'), 1
call entry_keys away'/LATER.desktop'
call check 'now in Exec', key_value('X-Vormelak-Environment'), ''
call ok 'valid then', validates(away'/LATER.desktop')
call check 'launched with all', launched(away'/LATER.desktop', out), 'one word|two|'
call check 'a newline cannot be in an Exec', SysSetObjectData('<LATER>', 'SET V3=a'||'0a'x||'b'), 0
call check 'a malformed name', SysCreateObject('Application', 'Bad', away, 'Exec=true;SET 1X=1'), 0

/* ---- entries other programs make are still found ---- */
call check 'one of ours', SysCreateObject('Application', 'Ours', '<DESKTOP>', 'Exec=true;OBJECTID=<OURS>'), 1
call check 'a new identifier', SysCreateObject('Application', 'Next', '<DESKTOP>', 'Exec=true;OBJECTID=<NEXT>'), 1
theirs = desktop'/theirs.desktop'
call lineout theirs, '[Desktop Entry]'
call lineout theirs, 'Type=Application'
call lineout theirs, 'Name=Theirs'
call lineout theirs, 'Exec=true'
call lineout theirs, 'X-Vormelak-ObjectId=<THEIRS>'
call lineout theirs
call check 'their identifier is taken', SysCreateObject('Application', 'T', '<APPLICATIONS>', 'Exec=true;OBJECTID=<THEIRS>'), 0
call check 'and found', SysSetObjectData('<THEIRS>', 'Comment=found'), 1
call ok 'still valid', validates(theirs)
call check 'and destroyed', SysDestroyObject('<THEIRS>') SysDestroyObject('<OURS>') SysDestroyObject('<NEXT>'), '1 1 1'
/* An index as written before the folders' times were kept. */
call SysFileDelete here'/data/vormelak/objects'
call check 'an object elsewhere', SysCreateObject('Application', 'Far', away, 'Exec=true;OBJECTID=<FAR>'), 1
call SysFileDelete here'/data/vormelak/objects'
call lineout here'/data/vormelak/objects', '<FAR>'||'09'x||away'/FAR.desktop'
call lineout here'/data/vormelak/objects'
call check 'found through it', SysSetObjectData('<FAR>', 'Comment=old index'), 1
call check 'and destroyed through it', SysDestroyObject('<FAR>'), 1

/* ---- the desktop and the applications folder are objects, never destroyed ---- */
apps = value('XDG_DATA_HOME',, 'ENVIRONMENT')'/applications'
call check 'the desktop''s keys', SysSetObjectData('<DESKTOP>', 'Comment=my desktop;Icon=user-desktop'), 1
call ok 'in its own entry', validates(desktop'/.directory')
call entry_keys desktop'/.directory'
call check 'which holds them', key_value('Comment') key_value('Icon'), 'my desktop user-desktop'
call check 'the menu''s keys', SysSetObjectData('<APPLICATIONS>', 'Comment=my menu'), 1
call ok 'in its own entry', validates(apps'/.directory')
call check 'a key a folder may not hold', SysSetObjectData('<DESKTOP>', 'Exec=true'), 0
call check 'nor an identifier', SysSetObjectData('<APPLICATIONS>', 'OBJECTID=<MENU>'), 0
call check 'the desktop stays', SysDestroyObject('<DESKTOP>'), 0
call check 'the menu stays', SysDestroyObject('<APPLICATIONS>'), 0
call check 'by their paths too', SysDestroyObject(desktop) SysDestroyObject(apps), '0 0'
call ok 'with their entries', exists(desktop'/.directory') & exists(apps'/.directory')
call check 'their identifiers are theirs', SysCreateObject('Application', 'D', away, 'Exec=true;OBJECTID=<DESKTOP>'), 0
call SysFileDelete desktop'/.directory'
call SysFileDelete apps'/.directory'

/* ---- an installer written for another desktop, through the user's aliases ----
   The names are that desktop's: its folder and program classes, its desktop's
   identifier, and its keys for the program, its arguments and its working
   folder. */
aliases = here'/config/vormelak/aliases'
call SysMkDir here'/config/vormelak'
call lineout aliases, '# another desktop''s names'
call lineout aliases, 'class OldFolder = Folder'
call lineout aliases, 'class OldProgram = Application'
call lineout aliases, 'place <OLD_DESKTOP> = <DESKTOP>'
call lineout aliases, 'place <OLD_TOOLS> = <VK_TOOLS>'
call lineout aliases, 'key STARTDIR = Path'
call lineout aliases, 'program EXENAME'
call lineout aliases, 'arguments PARAMS'
call lineout aliases
run = here'/tmp/old tools/run.sh'
call SysMkDir here'/tmp/old tools'
call lineout run, '#!/bin/sh'
call lineout run, 'o=$1; shift; { pwd; printf "%s\n" "$@"; } > "$o.tmp" && mv "$o.tmp" "$o"'
call lineout run
address system 'chmod 755' quoted(run)
workdir = here'/tmp/work dir'
call SysMkDir workdir
out = here'/tmp/old.out'
call check 'a folder of its folder class at its desktop',,
  SysCreateObject('OldFolder', 'Old Tools', '<OLD_DESKTOP>', 'OBJECTID=<VK_TOOLS>'), 1
call ok 'on the desktop', exists(desktop'/Old Tools/.directory')
setup = 'EXENAME='run';PARAMS='out '"two words" 50%;STARTDIR='workdir';OBJECTID=<VK_RUN>'
call check 'a program of its program class in it', SysCreateObject('OldProgram', 'Run It', '<OLD_TOOLS>', setup), 1
entry = desktop'/Old Tools/VK_RUN.desktop'
if shell('command -v desktop-file-validate') == '' then call skip 'desktop-file-validate is not installed'
else call ok 'which validates', validates(entry)
call entry_keys entry
call check 'its working folder', key_value('Path'), workdir
if shell('command -v gio') == '' then call skip 'gio is not installed: the entry is not launched'
else call check 'launched in that folder with those arguments', launched(entry, out), workdir'|two words|50%'
call check 'an argument changed', SysSetObjectData('<VK_RUN>', 'params='out 'one'), 1
if shell('command -v desktop-file-validate') \== '' then call ok 'still valid', validates(entry)
if shell('command -v gio') \== '' then do
  call SysFileDelete out
  call check 'launched with it', launched(entry, out), workdir'|one'
end
call check 'its desktop''s keys', SysSetObjectData('<old_desktop>', 'Comment=old desktop'), 1
call entry_keys desktop'/.directory'
call check 'in the desktop''s entry', key_value('Comment'), 'old desktop'
call SysFileDelete desktop'/.directory'
call check 'its desktop stays', SysDestroyObject('<OLD_DESKTOP>'), 0
call check 'the program goes', SysDestroyObject('<VK_RUN>'), 1
call check 'the folder goes by the aliased identifier', SysDestroyObject('<OLD_TOOLS>'), 1
call ok 'and is gone', \exists(desktop'/Old Tools')

/* A loop, a class taken as another alias, and an alias of a recorded class
   are refused, not followed; the trace names each line. */
log = here'/tmp/aliases.log'
call lineout aliases, 'place <OLD_A> = <OLD_B>'
call lineout aliases, 'place <OLD_B> = <OLD_A>'
call lineout aliases, 'class OldGroup = OldFolder'
call lineout aliases
call value 'VORMELAK_TRACE', log, 'ENVIRONMENT'
call check 'a loop', SysCreateObject('Folder', 'Loop', '<OLD_A>'), 0
call check 'a chain of classes', SysCreateObject('OldGroup', 'Chain', away), 0
call check 'a recorded class', SysRegisterObjectClass('OldProgram', 'oldmod'), 1
call check 'is never taken as a built-in one', SysCreateObject('OldProgram', 'Rec', away, 'Exec=true'), 0
call value 'VORMELAK_TRACE', '', 'ENVIRONMENT'
call SysDeregisterObjectClass 'OldProgram'
/* Each call reads the file afresh and reports its ignored lines once. */
do n = 1 while lines(log) > 0
  t.n = linein(log)
end
t.0 = n - 1
call check 'the trace: three calls, three lines each, and the refusal', t.0, 10
call check 'the trace: the class', t.1, aliases': line 11 ignored: a class is taken as Application, Link or Folder'
call check 'the trace: the loop', t.2,,
  aliases': line 9 ignored: its place is another place alias''s name, which is never followed'
call check 'the trace: both of it', t.3,,
  aliases': line 10 ignored: its place is another place alias''s name, which is never followed'
call check 'the trace: the next call', t.4 t.7, t.1 t.1
call check 'the trace: the recorded class', t.10, aliases': line 3 ignored: names a recorded class'
call stream log, 'c', 'close'
call ok 'nothing made by them', \exists(away'/Loop') & \exists(away'/Chain') & \exists(away'/Rec.desktop')
call SysFileDelete aliases
call check 'without the file the names are unknown', SysCreateObject('OldFolder', 'Gone', away), 0

/* ---- random setup strings and titles, with the validator as the judge ----
   Each call gives "0" and writes nothing, or "1" and an entry the validator
   accepts without an error. The seed is fixed, so a failure can be repeated;
   VORMELAK_RANDOM_CASES and VORMELAK_RANDOM_SEED change the run. */
cases = value('VORMELAK_RANDOM_CASES',, 'ENVIRONMENT')
if \datatype(cases, 'W') then cases = 300
seed = value('VORMELAK_RANDOM_SEED',, 'ENVIRONMENT')
if \datatype(seed, 'W') then seed = 14
call random , , seed

/* The pieces setup strings are made of: keys of every kind, values the
   validator accepts and values it rejects, escapes and awkward bytes. */
keys = 'Exec exec EXEC Terminal Icon Icon[de] Categories Comment Comment[de] Name Name[fr] GenericName',
       'GenericName[de] NoDisplay Hidden OnlyShowIn NotShowIn MimeType Keywords Keywords[de] Version Path',
       'TryExec StartupNotify StartupWMClass URL Actions DBusActivatable PrefersNonDefaultGPU Implements Type',
       'TITLE title OBJECTID objectid ICONPOS X-Foo X-Foo[de] X-Vormelak-ObjectId a-b SingleMainWindow',
       'Exec[de] OBJECTID[x] Name[] Name[d e] a_b'
k.0 = words(keys)
do i = 1 to k.0
  k.i = word(keys, i)
end
v.1 = 'nano'; v.2 = 'true'; v.3 = 'false'; v.4 = 'yes'; v.5 = '1.0'; v.6 = '1.5'
v.7 = 'nano %f'; v.8 = 'x %'; v.9 = 'echo $HOME'; v.10 = '"a b"'; v.11 = 'rel/x.png'; v.12 = '/abs/x.png'
v.13 = 'x.png'; v.14 = 'Utility'; v.15 = 'TextEditor'; v.16 = 'Foo'; v.17 = 'GNOME'; v.18 = 'text/plain'
v.19 = 'foo'; v.20 = '^;'; v.21 = '^,'; v.22 = ','; v.23 = '^^'; v.24 = '\'; v.25 = '='; v.26 = '['
v.27 = ']'; v.28 = "'"; v.29 = '"'; v.30 = '0a'x; v.31 = '09'x; v.32 = 'ä€'; v.33 = 'ff'x; v.34 = '<ID>'
v.35 = '<ID2>'; v.36 = ''; v.37 = ' '; v.38 = 'X-Mine'; v.39 = 'Screensaver'; v.40 = '%U'; v.41 = 'nano %u %f'
v.42 = 'accessories-text-editor'; v.43 = 'https://example.org/'; v.44 = 'Application'; v.45 = 'Link'
v.46 = '00'x; v.47 = '01'x; v.48 = '\n'; v.49 = '"a\"b"'; v.50 = '~'; v.51 = 'KDE'; v.52 = 'inode/directory'
v.53 = '%%'; v.54 = 'c3'x; v.55 = ';'; v.56 = 'Directory'; v.0 = 56
t.1 = 'Title'; t.2 = 'My Editor'; t.3 = '../x'; t.4 = 'a/b'; t.5 = '..'; t.6 = 'x'; t.7 = 'ä€ Titel'
t.8 = 'two'||'0a'x||'lines'; t.9 = '[Desktop Entry]'; t.10 = 'q"u''o=te'; t.11 = '.'; t.12 = 'ff'x
t.13 = ' lead'; t.14 = 'tab'||'09'x; t.15 = 'back\slash'; t.16 = 'org.example.App'; t.0 = 16
classes = 'Application Application Application Application Link Folder'
/* Values that suit their key, so that many entries are made and judged. */
good. = 'plain text'
good.EXEC = 'nano|nano %f|x "a b" %U|echo "\$HOME"|run --opt=1 %%'
good.TERMINAL = 'true|false'
good.NODISPLAY = good.TERMINAL
good.HIDDEN = good.TERMINAL
good.STARTUPNOTIFY = good.TERMINAL
good.PREFERSNONDEFAULTGPU = good.TERMINAL
good.DBUSACTIVATABLE = 'false'
good.ICON = 'accessories-text-editor|/usr/share/icons/x.png|x.PNG'
good.CATEGORIES = 'Utility,TextEditor|Game|X-Mine,Office|'
good.ONLYSHOWIN = 'GNOME|KDE,XFCE|X-Mine'
good.NOTSHOWIN = good.ONLYSHOWIN
good.MIMETYPE = 'text/plain|inode/directory,x-scheme-handler/http'
good.KEYWORDS = 'edit,text|one'
good.IMPLEMENTS = 'org.example.Iface'
good.VERSION = '1.0|1.4'
good.URL = 'https://example.org/|file:///tmp'
good.OBJECTID = '<ID>|<ID2>|<a b>'
good.ACTIONS = ''

made = 0
refused = 0
do n = 1 to cases
  setup = random_setup()
  title = random_title()
  class = word(classes, random(1, words(classes)))
  place = here'/case'n
  call SysMkDir place
  index = read_file(here'/data/vormelak/objects')
  result = SysCreateObject(class, title, place, setup)
  what = 'case' n':' class c2x(title) c2x(setup)
  address system 'cd' quoted(place) '&& find . -mindepth 1 | sort' with output stem found.
  if result == 0 then do
    refused = refused + 1
    if \ok(what 'gives 0 and writes nothing', found.0 = 0 & read_file(here'/data/vormelak/objects') == index) then
      do i = 1 to found.0; say '    left:' found.i; end
  end
  else do
    made = made + 1
    call check what 'gives 0 or 1', result, 1
    if class == 'Folder' then entry = place'/'translate(title, '_', '/')'/.directory'
    else entry = place'/'substr(found.1, 3)
    expected = 1 + (class == 'Folder')
    call check what 'makes one entry', found.0, expected
    if \ok(what 'validates', validates(entry)) then say '    ' entry
    /* An object with an identifier is found again, and may go. */
    call check what 'is destroyed', SysDestroyObject(entry_object(entry)), 1
  end
end
say 'random cases:' cases', made' made', refused' refused
call ok 'both outcomes occur', made > cases % 10 & refused > cases % 10
exit done()

/* HOME and every XDG_ variable of the environment point into the test's folder. */
private_xdg: procedure
  parse arg root
  address system 'env' with output stem env.
  do i = 1 to env.0
    parse var env.i name '=' .
    if left(name, 4) == 'XDG_' then call value name, root'/xdg/'name, 'ENVIRONMENT'
  end
  call value 'XDG_RUNTIME_DIR', root'/xdg/runtime', 'ENVIRONMENT'
  call value 'XDG_DATA_DIRS', root'/xdg/data-dirs', 'ENVIRONMENT'
  call value 'XDG_CONFIG_DIRS', root'/xdg/config-dirs', 'ENVIRONMENT'
  call value 'XDG_DATA_HOME', root'/data', 'ENVIRONMENT'
  call value 'XDG_CONFIG_HOME', root'/config', 'ENVIRONMENT'
  call value 'HOME', root'/home', 'ENVIRONMENT'
  return

random_setup: procedure expose k. v. good.
  pairs = random(0, 4)
  s = ''
  do p = 1 to pairs
    if random(1, 25) = 1 then do
      s = s || random_value() || ';'  /* a pair without '=' */
      iterate
    end
    i = random(1, k.0)
    key = k.i
    if random(1, 3) > 1 then value = good_value(key)
    else do
      value = random_value()
      if random(1, 4) = 1 then value = value || ',' || random_value()
    end
    s = s || key'='value
    if p < pairs | random(0, 1) then s = s';'
  end
  return s

good_value: procedure expose good. v.
  parse upper arg key '[' .
  choices = good.key
  n = countstr('|', choices) + 1
  pick = random(1, n)
  do pick
    parse var choices value '|' choices
  end
  /* Now and then characters any text may hold, escaped as setup strings need. */
  if random(1, 3) = 1 & wordpos(key, 'COMMENT NAME GENERICNAME TITLE X-FOO') > 0 then
    value = value || word('^; ^, ^^ = [ ] '' " ä€ \', random(1, 10))
  return value

random_value: procedure expose v.
  value = ''
  do random(1, 3)
    i = random(1, v.0)
    value = value || v.i
  end
  return value

random_title: procedure expose t.
  i = random(1, t.0)
  title = t.i
  if random(1, 3) = 1 then do
    i = random(1, t.0)
    title = title || t.i
  end
  return title

/* The object of an entry: the folder of a .directory, else the entry itself. */
entry_object: procedure
  parse arg entry
  if right(entry, 11) == '/.directory' then return left(entry, length(entry) - 11)
  return entry

/* The values a launcher gives the program of an entry, joined by '|': the
   entry is launched with gio and its program writes them to `out`. */
launched: procedure
  parse arg entry, out
  address system 'gio launch' quoted(entry) '</dev/null'
  /* The program runs on its own and puts its file in place whole: wait for
     the file to appear, for minutes at the most (an outer bound, no guess). */
  address system 'for t in $(seq 6000); do [ -e' quoted(out) '] && exit 0; sleep 0.05; done; exit 1'
  text = ''
  do while lines(out) > 0
    text = text || linein(out) || '|'
  end
  call stream out, 'c', 'close'
  return left(text, max(length(text) - 1, 0))

read_file: procedure
  parse arg file
  if stream(file, 'c', 'query exists') == '' then return ''
  text = charin(file, 1, chars(file))
  call stream file, 'c', 'close'
  return text

exists: procedure
  parse arg path
  address system 'test -e' quoted(path) '&& echo 1 || echo 0' with output stem t.
  return t.1 == 1

quoted: procedure
  parse arg text
  return "'"changestr("'", text, "'\''")"'"

/* The validator accepts the file: no error, not even one it will make fatal. */
validates: procedure
  parse arg file
  address system 'desktop-file-validate' quoted(file) '2>&1' with output stem out.
  code = rc
  do i = 1 to out.0
    if pos('error', out.i) > 0 then do
      say '   ' out.i
      return 0
    end
  end
  return code = 0

/* The keys of the file's main group, in order; in KV.1.key their values
   decoded, in KV.2.key as written. */
entry_keys: procedure expose kv.
  parse arg file
  drop kv.
  kv. = ''
  list = ''
  main = 0
  do while lines(file) > 0
    line = linein(file)
    if left(line, 1) == '[' then do
      main = (line == '[Desktop Entry]')
      iterate
    end
    if \main | line == '' | left(line, 1) == '#' then iterate
    parse var line key '=' raw
    list = list key
    kv.1.key = unescape(raw)
    kv.2.key = raw
  end
  call stream file, 'c', 'close'
  return strip(list)

key_value: procedure expose kv.
  parse arg key
  return kv.1.key

key_raw: procedure expose kv.
  parse arg key
  return kv.2.key

unescape: procedure
  parse arg raw
  out = ''
  do i = 1 to length(raw)
    c = substr(raw, i, 1)
    if c == '\' & i < length(raw) then do
      i = i + 1
      e = substr(raw, i, 1)
      select
        when e == 's' then out = out' '
        when e == 'n' then out = out'0a'x
        when e == 't' then out = out'09'x
        when e == 'r' then out = out'0d'x
        when e == '\' then out = out'\'
        otherwise out = out'\'e
      end
    end
    else out = out || c
  end
  return out

/* Every entry below a folder with the checksum of its content. */
snapshot: procedure
  parse arg root
  address system 'cd' quoted(root) '&& find . -path ./output.txt -prune -o -path ./test.rexx -prune -o -print0',
    '| sort -z | xargs -0 -r md5sum 2>&1 | md5sum' with output stem s.
  return s.1
