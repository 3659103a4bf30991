/* A tour of the VORMELAK library: what it can do so far. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
say 'VORMELAK loaded.'

/* ---- steps of the tour are added here as functions land ---- */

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

call SysDropFuncs
say 'VORMELAK dropped; the tour is over.'
