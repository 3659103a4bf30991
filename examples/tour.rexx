/* SPDX-License-Identifier: MIT */
/* A tour of the VORMELAK library: every function that runs unattended, and
   what each gives. SysGetKey waits for a key: examples/keys.rexx shows it. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
if result > 10 then do
  say 'VORMELAK cannot be loaded: RxFuncAdd gave' result '(see TROUBLESHOOTING in man vormelak)'
  exit 1
end
call SysLoadFuncs
cleared = SysCls()
parse value LoadedLibrary() with version library
say 'VORMELAK' version 'loaded from' library'; SysCls cleared the screen ('cleared').'

/* Two tools show what the library did, where they are installed; the tour
   looks for them along PATH with SysSearchPath, so a missing one costs no
   failing command, and says once what it leaves out. */
getfattr = SysSearchPath('PATH', 'getfattr')
validator = SysSearchPath('PATH', 'desktop-file-validate')
skipped = ''
if getfattr == '' then skipped = skipped', getfattr (package attr) showing an attribute'
if validator == '' then skipped = skipped', desktop-file-validate (package desktop-file-utils) checking a launcher'
if skipped \== '' then say 'Not installed, so left out:' substr(skipped, 3)'.'

/* SysFileTree: the tour's own folder, then the sources of the library, names only. */
parse source . . script
here = left(script, lastpos('/', script) - 1)
if here = '' then here = directory()
call SysFileTree here'/*', 'files.'
say 'SysFileTree' here'/* lists' files.0 'entries:'
do i = 1 to min(files.0, 5)
  say '  'files.i
end
call SysFileTree here'/../src/*.cpp', 'sources.', 'SFO'
if sources.0 > 0 then say 'and' sources.0 'C++ sources below src/, the first:' sources.1

/* Extended attributes: a value with any bytes, kept as the Linux attribute user.NAME. */
eafile = '/tmp/vormelak-tour-ea-'random(1, 99999)'.txt'
call lineout eafile, 'a file with an extended attribute'
call lineout eafile
written = SysPutEA(eafile, 'Tour.Note', 'seen on' date()||'00'x||'end')
say 'SysPutEA wrote user.Tour.Note:' written
say 'SysGetEA read it back:' SysGetEA(eafile, 'Tour.Note', 'note') '('length(note) 'bytes, hex' c2x(note)')'
if written = 0 & getfattr \== '' then address system getfattr '-n user.Tour.Note' eafile '2>/dev/null'
say 'an attribute it lacks reads as empty:' SysGetEA(eafile, 'Absent', 'none') '['none']'
say 'procfs keeps none (282):' SysGetEA('/proc/self/comm', 'Tour.Note', 'none')
address system 'rm -f' eafile

/* SysFileSearch: the lines of a text file that hold a string; N numbers them. */
parse source . . tour_file
if SysFileSearch('sysfilesearch', tour_file, 'hits.', 'N') = '0' then do
  say 'SysFileSearch finds' hits.0 'lines of this tour that name it, the first:'
  say '  ' hits.1
end

/* Drives: the letters in use, each with its free and total bytes and label. */
say
say 'Drives in use:' SysDriveMap()
say 'drive free         total        label'
drives = SysDriveMap('A:')
do i = 1 to words(drives)
  say ' ' SysDriveInfo(word(drives, i))
end
remote = SysDriveMap('A:', 'REMOTE')
if remote = '' then remote = 'none'
say 'Network drives:' remote
say 'The shell is' SysSearchPath('PATH', 'sh')

/* Files and directories: a free temporary name, made and removed again. */
workdir = SysTempFileName('/tmp/vormelak-tour-???')
say 'A free name:' workdir'; SysMkDir gives' SysMkDir(workdir)', again' SysMkDir(workdir)
name = SysTempFileName(workdir'/note??.txt')
call lineout name, 'temporary'
call lineout name
say 'SysFileDelete' name 'gives' SysFileDelete(name)', again' SysFileDelete(name)
say 'SysRmDir gives' SysRmDir(workdir)

/* SysIni: a profile in a temporary place, so the tour leaves the real ones alone. */
address system 'mktemp -d' with output stem tmp.
ini = tmp.1'/tour.ini'
call SysIni ini, 'Tour', 'Greeting', 'Hello from a profile'
call SysIni ini, 'Tour', 'Visits', 1
call SysIni ini, 'Colours', 'Sky', 'blue'
say 'SysIni: Tour/Greeting is "'SysIni(ini, 'Tour', 'Greeting')'"'
call SysIni ini, 'Tour', 'Visits', SysIni(ini, 'Tour', 'Visits') + 1
say 'SysIni: Tour/Visits is now' SysIni(ini, 'Tour', 'Visits')
call SysIni ini, 'ALL:', 'apps'
do i = 1 to apps.0
  call SysIni ini, apps.i, 'ALL:', 'keys'
  names = ''
  do k = 1 to keys.0
    names = names keys.k
  end
  say 'SysIni: application' apps.i 'has' keys.0 'key(s):'names
end
call SysIni ini, 'Colours'
say 'SysIni: after deleting Colours, Colours/Sky gives' SysIni(ini, 'Colours', 'Sky')
address system 'rm -r' tmp.1

/* Messages, the version, sleeping and named pipes. */
say
say 'SysVeskVer: the kernel is version' SysVeskVer()
say 'SysGetMessage explains a result:' SysGetMessage(SysFileDelete('/no/such/file.txt'))
say 'and message 5:' SysGetMessage(5)
say 'a message file that is not there:' SysGetMessage(1, 'tour.msg')
call time 'R'
hidden = SysCurState('OFF')
call SysSleep 1
shown = SysCurState('ON')
say 'SysSleep 1 took' format(time('E'), , 1) 'seconds, with the cursor hidden by SysCurState ('hidden shown')'
say 'SysWaitNamedPipe on a pipe nobody serves gives' SysWaitNamedPipe('\PIPE\vormelak-tour', 100)
/* Desktop objects: a launcher (a desktop entry) made in a temporary folder,
   found by its identifier, changed and removed. The shell's own files go to a
   temporary XDG_DATA_HOME for the tour, so the real ones stay as they are. */
address system 'mktemp -d' with output stem desk.
saved_data = value('XDG_DATA_HOME', desk.1'/data', 'ENVIRONMENT')
launcher = 'Exec=nano %f;Icon=accessories-text-editor;Terminal=true;Categories=Utility,TextEditor;OBJECTID=<TOUR_EDITOR>'
say
say 'SysCreateObject makes a launcher:' SysCreateObject('Application', 'Tour Editor', desk.1, launcher)
address system 'cat' desk.1'/TOUR_EDITOR.desktop'
say 'SysCreateObject again with F (fail if it exists):' SysCreateObject('Application', 'Tour Editor', desk.1, launcher, 'F')
say 'SysSetObjectData adds a comment:' SysSetObjectData('<TOUR_EDITOR>', 'Comment=Edits text, from the tour;')
say 'a value desktop entries do not allow is refused:' SysSetObjectData('<TOUR_EDITOR>', 'Terminal=yes')
call lineout desk.1'/tour.png', 'an icon'
call lineout desk.1'/tour.png'
say 'SysSetIcon gives it an icon file:' SysSetIcon(desk.1'/TOUR_EDITOR.desktop', desk.1'/tour.png')
if validator \== '' then
  address system validator desk.1'/TOUR_EDITOR.desktop && echo "desktop-file-validate accepts it" || true'
say 'SysRegisterObjectClass records a class:' SysRegisterObjectClass('TourClass', 'tourmodule')
say 'SysQueryClassList finds' SysQueryClassList('classes.') 'classes, the first:' classes.1', the last:' classes.4
say 'SysDeregisterObjectClass removes it:' SysDeregisterObjectClass('TourClass')', a second time:' SysDeregisterObjectClass('TourClass')
say 'SysDestroyObject removes it:' SysDestroyObject('<TOUR_EDITOR>')', a second time:' SysDestroyObject('<TOUR_EDITOR>')
call value 'XDG_DATA_HOME', saved_data, 'ENVIRONMENT'
address system 'rm -r' desk.1
/* The terminal: its size, the cursor, and what the screen shows there. */
say
parse value SysTextScreenSize() with rows cols
say 'The terminal has' rows 'rows of' cols 'columns.'
parse value SysCurPos() with row col
above = strip(SysTextScreenRead(max(row - 1, 0), 0, cols), 'T')
if above == '' then say 'The screen cannot be read here (it can inside tmux and on a Linux console).'
else say 'SysTextScreenRead of the line above the cursor (row' row - 1'):' above
say 'For the keys and their codes run examples/keys.rexx.'

call SysDropFuncs
say 'VORMELAK dropped; the tour is over.'
exit 0

/* The library's version and the file it was loaded from: the interpreter's
   own list of its mapped files names the file, and the file holds the text
   "VORMELAK " and its version. */
LoadedLibrary: procedure
  maps = '/proc/self/maps'
  file = ''
  do while file == ''
    line = linein(maps)
    if stream(maps, 'S') \== 'READY' then leave
    if pos('/libvormelak.so', line) > 0 then file = substr(line, pos('/', line))
  end
  call stream maps, 'C', 'CLOSE'
  if file == '' then return '(of unknown version)' 'a file not found in /proc/self/maps'
  text = charin(file, 1, chars(file))
  call stream file, 'C', 'CLOSE'
  at = pos('VORMELAK ', text)
  do while at > 0 & \datatype(substr(text, at + 9, 1), 'W')
    at = pos('VORMELAK ', text, at + 1)
  end
  if at = 0 then return '(of unknown version)' file
  parse var text =(at) . version '00'x
  return version file
