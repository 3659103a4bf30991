/* A tour of the VORMELAK library: what it can do so far. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
say 'VORMELAK loaded.'

/* ---- steps of the tour are added here as functions land ---- */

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
say 'and' sources.0 'C++ sources below src/, the first:' sources.1

call SysDropFuncs
say 'VORMELAK dropped; the tour is over.'
