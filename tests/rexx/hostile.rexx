/* SPDX-License-Identifier: MIT */
/* Hostile texts given to every function that takes text: NULs, quotes, ';',
   line ends, '%' directives, '..', shell syntax, very long texts and bytes
   that are not UTF-8. Nothing is executed, no text is read as a format, no
   text builds SQL, names reach exactly the entry they spell, and where the host
   confines names (pipes, desktop entries) none leaves its place. */
call load
here = directory()
call private_home here
nul = 'a'||'00'x||'b'
h.1 = "it's ""quoted"""
h.2 = 'a;b; touch pwned'
h.3 = 'first'||'0a'x||'second'||'0d'x
h.4 = '$(touch pwned)`touch pwned`|touch pwned'
h.5 = '%s%s%s%n%x%d%99999999s%1%2'
h.6 = '../../x'
h.7 = 'ff'x'fe'x'c3'x'28'x'c0af'x  /* not UTF-8; c0 af is no '/' */
h.8 = "'); DROP TABLE keys; --"
h.0 = 8
long = copies('x', 5000)
huge = copies('y', 70000)

/* ---- names of files and folders reach the entry they spell ---- */
call SysMkDir 'names'
made = 0
do i = 1 to h.0
  if i = 6 then iterate  /* '..' climbs, as every path does */
  name = 'names/'translate(h.i, '__', '/\')
  made = made + (SysMkDir(name) = 0)
  call SysFileTree name, 'one', 'DO'
  call check 'listed by its own name' i, one.0 one.1, 1 here'/'name
  call check 'removed by its own name' i, SysRmDir(name), 0
end
call check 'every name made', made, h.0 - 1
call SysFileTree 'names/*', 'left', 'B'
call check 'nothing else made', left.0, 0
call check 'a name with a NUL: SysMkDir', raised('SysMkDir(nul)'), 40
call check 'a name with a NUL: SysFileDelete', raised('SysFileDelete(nul)'), 40
call check 'a name with a NUL: SysRmDir', raised('SysRmDir(nul)'), 40
call check 'a name with a NUL: SysFileTree', raised("SysFileTree(nul, 's')"), 40
call check 'a file specification too long for SysFileTree', raised("SysFileTree(long, 's')"), 40
call check 'a long name is refused by the host', SysMkDir(long), 206
call check 'a template too long', raised('SysTempFileName(long)'), 40
call check 'a template with directives', length(SysTempFileName('names/%s%n??')), 12
call check 'a search along a path for odd names', SysSearchPath('PATH', h.2)SysSearchPath('PATH', h.5), ''

/* ---- text files: the lines come back as they are ---- */
do i = 1 to h.0
  call lineout 'text', 'line' h.i
end
call lineout 'text'
call SysFileSearch '%s', 'text', 'found'
call check 'a target with directives', found.0 found.1, 1 'line' h.5
call SysFileSearch "'); DROP", 'text', 'found', 'C'
call check 'a target with quotes', found.1, 'line' h.8
call check 'a target that is not UTF-8', SysFileSearch(h.7, 'text', 'found') found.0, '0 1'
call check 'a target longer than any line', SysFileSearch(long, 'text', 'found') found.0, '0 0'
call check 'a file name with a NUL', raised("SysFileSearch('x', nul, 'found')"), 40

/* ---- extended attributes: any name without a NUL, any value ---- */
call lineout 'ea', 'x'
call lineout 'ea'
do i = 1 to h.0
  if i = 7 then iterate  /* tested below */
  call check 'a value written' i, SysPutEA('ea', 'note'i, h.i), 0
  call check 'and read back' i, SysGetEA('ea', 'note'i, 'v') v, '0' h.i
  name = translate(h.i, ' ', '0a0d'x)
  call check 'a name written' i, SysPutEA('ea', name, 'value'i), 0
  call check 'and read back by it' i, SysGetEA('ea', name, 'v') v, '0 value'i
end
call check 'a value that is not UTF-8', SysPutEA('ea', 'bytes', h.7) SysGetEA('ea', 'bytes', 'v') (v == h.7), '0 0 1'
call check 'a value with a NUL', SysPutEA('ea', 'nul', nul) SysGetEA('ea', 'nul', 'v') (v == nul), '0 0 1'
call check 'an attribute name with a NUL', raised("SysPutEA('ea', nul, 'x')"), 40
call check 'an attribute name too long', raised("SysGetEA('ea', long, 'v')"), 40
call check 'a variable name with a NUL', raised("SysGetEA('ea', 'note1', nul)"), 40

/* ---- profiles: names and values are data, never SQL ---- */
p = here'/p.ini'
call SysIni p, 'app', 'before', 'kept'
do i = 1 to h.0
  call check 'a value' i, SysIni(p, 'app', 'v'i, h.i) SysIni(p, 'app', 'v'i) == '' h.i, 1
  app = translate(h.i, ' ', '0a'x)  /* a line feed ending a name is dropped from a listing */
  call check 'an application' i, SysIni(p, app, h.i, 'x')SysIni(p, app, h.i), 'x'
end
call SysIni p, 'ALL:', 'apps'
call check 'every application there, and no other', apps.0, h.0 + 1
call check 'the key written first is still there', SysIni(p, 'app', 'before'), 'kept'
call check 'a value with a NUL', SysIni(p, 'app', 'nul', nul) (SysIni(p, 'app', 'nul') == nul), ' 1'
call check 'a value too long to read back', SysIni(p, 'app', 'huge', huge), 'ERROR:'
call check 'a key with a NUL', raised("SysIni(p, 'app', nul, 'x')"), 40
call check 'an application with a NUL', raised("SysIni(p, nul, 'k', 'x')"), 40
call check 'a profile name with a NUL', raised("SysIni(nul, 'app', 'k')"), 40
call check 'the profile is whole', sql(p, 'PRAGMA integrity_check'), 'ok'
call check 'its tables are the two it had', sql(p, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'"), 2
call check 'a profile named by a hostile text is only a file', SysIni(h.2, 'a', 'k', 'v'), ''
call check 'which holds what was written', SysIni(h.2, 'a', 'k'), 'v'

/* ---- messages: inserts are inserted as they are ---- */
msg = value('VORMELAK_BUILD',, 'ENVIRONMENT')'/KVE001.MSG'
text = SysGetMessage(318, msg, h.5)
call ok 'an insert with directives stays as it is', pos(h.5, text) > 0
call ok 'a message file named by directives', pos(h.5, SysGetMessage(1, h.5)) > 0
call check 'a long insert: the text is cut at 500 bytes', length(SysGetMessage(318, msg, long)), 500
text = SysGetMessage(318, msg, copies('e282ac'x, 200))
call check 'and never inside a character', length(text) <= 500 & right(text, 3) == 'e282ac'x, 1
call check 'a message file with a NUL', raised('SysGetMessage(1, nul)'), 40
call check 'a number with directives', raised("SysGetMessage('%d')"), 40

/* ---- named pipes: a name never leaves the pipe folder ---- */
call value 'XDG_RUNTIME_DIR', here'/runtime', 'ENVIRONMENT'
climbing = '\PIPE\..\..\etc \pipe\a\..\..\b /PIPE/.. \PIPE\.\..\x'
do w = 1 to words(climbing)
  call check 'a pipe name that climbs:' word(climbing, w), SysWaitNamedPipe(word(climbing, w), 1), 3
end
call check 'a pipe name with shell syntax', SysWaitNamedPipe('\PIPE\'h.4, 1), 3
call check 'a pipe name with a NUL', raised("SysWaitNamedPipe(nul, 1)"), 40
call check 'a timeout with directives', raised("SysWaitNamedPipe('\PIPE\x', '%d')"), 40

/* ---- desktop entries: names stay in their place, values are data ---- */
loc = here'/loc'
call SysMkDir loc
do i = 1 to h.0
  setup = 'Exec=touch pwned;Comment='translate(h.i, '  ', ';'||'0a'x)';'
  call SysCreateObject 'Application', h.i, loc, setup
end
call check 'a folder named ..', SysCreateObject('Folder', '..', loc), 0
call check 'a folder titled ../up stays in its place', SysCreateObject('Folder', '../up', loc), 1
call check 'as .._up', SysFileTree(loc'/.._up', 'f', 'DO') f.0, '0 1'
call check 'and goes', SysDestroyObject(loc'/.._up'), 1
call SysCreateObject 'Application', 'T', loc, 'Exec=x;OBJECTID=<../../up>'
call SysCreateObject 'Link', '../../up', loc, 'URL=file:///;'
call SysFileTree loc'/*', 'made', 'BO'
bad = 0
do i = 1 to made.0
  name = substr(made.i, length(loc) + 2)
  if verify(name, xrange('a', 'z')xrange('A', 'Z')xrange('0', '9')'._-') > 0 then bad = bad + 1
end
call ok 'entries were made', made.0 > 0
call check 'every entry name safe, and in its place', bad, 0
call SysFileTree here'/*.desktop', 'out', 'FS'
call check 'no entry anywhere else', out.0, made.0
call SysFileTree here'/up*', 'up', 'BS'
call check 'nothing above the location', up.0, 0
call check 'a setup key with quotes', SysCreateObject('Application', 'Q', loc, "Exec=x;'k'=v;"), 0
call check 'a class with a NUL', raised("SysCreateObject(nul, 'T', loc)"), 40
call check 'a title with a NUL', raised("SysCreateObject('Application', nul, loc)"), 40
call check 'a location with a NUL', raised("SysCreateObject('Application', 'T', nul)"), 40
call check 'data of an object named by a hostile text', SysSetObjectData(h.4, 'Comment=x;'), 0
call check 'an icon for a hostile name', SysSetIcon(h.2, h.5), 0
call check 'destroying a hostile name', SysDestroyObject(h.6), 0
do i = 1 to h.0
  call SysRegisterObjectClass h.i, 'module'i
end
call SysQueryClassList 'classes'
/* Blanks, line ends and bytes that are not UTF-8 cannot be in a registry line. */
call check 'only the classes a registry line can hold', classes.0, 3 + 2
call check 'the first recorded', classes.4, h.5 'module5'
call check 'the second recorded', classes.5, h.6 'module6'
call check 'a class name with a NUL', raised("SysRegisterObjectClass(nul, 'm')"), 40

/* ---- keywords, numbers and drives: a hostile text is an invalid call ---- */
do i = 1 to h.0
  call check 'SysSleep' i, raised('SysSleep(h.i)'), 40
  call check 'SysDriveInfo' i, raised('SysDriveInfo(h.i)'), 40
  call check 'SysDriveMap' i, raised("SysDriveMap('C:', h.i)"), 40
  call check 'SysCurState' i, raised('SysCurState(h.i)'), 40
  call check 'SysGetKey' i, raised('SysGetKey(h.i)'), 40
  call check 'SysTextScreenRead' i, raised('SysTextScreenRead(1, h.i)'), 40
end
/* SysCurPos reads the cursor before it looks at its arguments, so it is left
   out here: it would speak to the terminal the tests run in. */

/* ---- nothing was run ---- */
address system 'find' here '-name pwned' with output stem run.
call check 'no command was run', run.0, 0
exit done()

private_home: procedure
  parse arg root
  call value 'HOME', root'/home', 'ENVIRONMENT'
  call value 'XDG_DATA_HOME', root'/data', 'ENVIRONMENT'
  call value 'XDG_CONFIG_HOME', root'/config', 'ENVIRONMENT'
  return

