/* SPDX-License-Identifier: MIT */
/* backup.rexx: copies the files of a folder tree that changed since the last
   backup into a backup folder, each to the same place below it, and clears
   their archive bit. A file written later shows the archive bit A again, so
   the next run copies just what changed in between.
   Usage: regina backup.rexx folder backupfolder   (names without blanks) */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs

parse arg source target
if source = '' | target = '' then do
  say 'usage: backup.rexx folder backupfolder'
  exit 2
end
made = SysMkDir(target) = 0              /* 5 when it is there already */
top = fullname(source)
dest = fullname(target)
if top = '' | dest = '' then do
  say 'backup: both folders must exist'
  exit 2
end
/* A backup inside the folder would be backed up itself the next time. */
if abbrev(dest, top) then do
  if made then call SysRmDir target
  say 'backup: the backup folder must not lie inside' top
  exit 2
end

/* The files with A set, listed and cleared in one pass: '+****' selects them,
   '-****' clears A on each one listed. Clearing before copying is what keeps
   the backup sound: a file written while it is copied shows A again and is
   copied next time, and a copy that fails sets A back. */
call SysFileTree top'*', 'changed.', 'FS', '+****', '-****'
say 'Backing up' top 'to' dest
failed = 0
do i = 1 to changed.0
  /* The name comes after two blanks: the word parse takes one of them. */
  parse var changed.i . . . . name
  name = substr(name, 2)
  place = substr(name, length(top) + 1)
  if copy(name, dest, place) then say ' ' place
  else do
    /* The name serves as the pattern here: should it hold * or ?, other
       files get A too and are merely copied once more. */
    call SysFileTree name, 'again.', 'F', , '+****'
    say '  FAILED' place
    failed = failed + 1
  end
end
say 'Copied' changed.0 - failed 'of' changed.0 'changed files.'
exit failed > 0

/* fullname folder: the folder's full name with a / at the end, or ''. */
fullname: procedure
  here = directory()
  full = directory(arg(1))
  call directory here
  if full = '' then return ''
  if right(full, 1) <> '/' then full = full'/'
  return full

/* copy file, folder, place: copies the file to place below folder, making the
   folders on the way; 1 when every byte was written. */
copy: procedure
  parse arg file, folder, place
  at = 0
  do forever
    at = pos('/', place, at + 1)
    if at = 0 then leave
    call SysMkDir folder || left(place, at - 1)
  end
  copy = folder || place
  call SysFileDelete copy
  ok = stream(copy, 'C', 'OPEN WRITE') = 'READY:'   /* an empty file too */
  do while ok & chars(file) > 0
    ok = charout(copy, charin(file, , 65536)) = 0
  end
  ok = ok & stream(file, 'S') <> 'ERROR'
  call stream file, 'C', 'CLOSE'
  call stream copy, 'C', 'CLOSE'
  return ok
