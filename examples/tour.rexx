/* A tour of the VORMELAK library: what it can do so far. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
say 'VORMELAK loaded.'

/* ---- steps of the tour are added here as functions land ---- */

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

call SysDropFuncs
say 'VORMELAK dropped; the tour is over.'
