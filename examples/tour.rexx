/* A tour of the VORMELAK library: what it can do so far. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
say 'VORMELAK loaded.'

/* ---- steps of the tour are added here as functions land ---- */

call SysDropFuncs
say 'VORMELAK dropped; the tour is over.'
