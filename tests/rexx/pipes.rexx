/* SPDX-License-Identifier: MIT */
/* SysVeskVer, SysSleep and SysWaitNamedPipe through the real interpreter:
   the kernel's version, sleeps that only a halt shortens, and waits for
   sockets of a test server, each under a time guard. */
call load
here = directory()
nl = '0a'x
servers = ''

/* The version of the running kernel. */
address system 'uname -r' with output stem uname.
parse var uname.1 major '.' minor '.'
minor = left(minor, verify(minor'x', '0123456789') - 1)
call check 'SysVeskVer is uname -r, minor in two digits', SysVeskVer(), major'.'right(minor, 2, '0')
call check 'SysVeskVer takes no argument', raised("SysVeskVer(1)"), 40

/* Sleeps. The script finds its own process for the signals sent to it.
   Only the least time a call takes is checked: how long it takes beyond
   that depends on the machine's load, and the child's bound of ten minutes
   tells a call that returns from one that does not. */
findself = "parse value linein('/proc/self/stat') with self ." nl "call stream '/proc/self/stat', 'c', 'close'" nl
rc = guarded(600, "call load" nl,
  "call check 'SysSleep 0 returns', SysSleep(0), 0" nl,
  "call time 'R'" nl,
  "call SysSleep 1" nl,
  "call ok 'SysSleep 1 takes at least a second', time('E') >= 1" nl,
  "call check 'invalid times', raised('SysSleep(1.5)') raised('SysSleep(-1)') raised(""SysSleep('')"") raised('SysSleep()'), '40 40 40 40'")
call check 'the sleep checks ran', rc, 0

call halted 'SysSleep 100000, SIGTERM after half a second', 'call SysSleep 100000', 'sleep 0.5; kill -TERM'
call halted 'SysSleep 4294968, SIGTERM after a second', 'call SysSleep 4294968', 'sleep 1; kill -TERM'
rc = guarded(600, "call load" nl findself,
  "address system '(sleep 0.5; kill -WINCH' self'; sleep 0.3; kill -CHLD' self') &'" nl,
  "call time 'R'" nl,
  "call SysSleep 2" nl,
  "call ok 'SysSleep 2 sent SIGWINCH and SIGCHLD still takes two seconds', time('E') >= 2")
call check 'the SIGWINCH child ran', rc, 0

/* Test servers: one listens, one bound by a relative path from another
   folder, one stopped listening, one in a folder others may not search. */
address system 'mkdir -p srv other locked run/vormelak/pipe && chmod 700 locked'
call start_server here, 'srv/listen.sock', 'listen'
call start_server here'/other', '../srv/./relative.sock', 'listen'
call start_server here, 'srv/stopped.sock', 'stopped'
call start_server here, 'locked/hidden.sock', 'listen'
call start_server here, 'run/vormelak/pipe/demo', 'listen'
call lineout 'plain.txt', 'no socket'
call lineout 'plain.txt'

/* A wait that ran to its timeout of an hour would outlast the child's bound. */
rc = guarded(600, "call load" nl,
  "call check 'a listening server, long before the timeout', SysWaitNamedPipe('"here"/srv/listen.sock', 3600000), 0" nl,
  "call check 'bound by a relative path elsewhere', SysWaitNamedPipe('srv/relative.sock', 20000), 0" nl,
  "call check 'the timeout -1', SysWaitNamedPipe('srv/listen.sock', -1), 0" nl,
  "call check 'the timeout 0', SysWaitNamedPipe('srv/listen.sock', 0), 0" nl,
  "call check 'the name alone', SysWaitNamedPipe('srv/listen.sock'), 0" nl,
  "call time 'R'" nl,
  "call check 'a server that stopped listening', SysWaitNamedPipe('srv/stopped.sock', 700), 121" nl,
  "call ok 'after at least the timeout', time('E') >= 0.7" nl,
  "call check 'a missing name', SysWaitNamedPipe('srv/missing.sock', 20000), 3" nl,
  "call check 'a .. in a pipe name', SysWaitNamedPipe('\PIPE\..\x', 20000), 3" nl,
  "call check 'a plain file', SysWaitNamedPipe('plain.txt', 20000), 230" nl,
  "call value 'XDG_RUNTIME_DIR', '"here"/run', 'ENVIRONMENT'" nl,
  "call check 'a pipe name in the pipe folder', SysWaitNamedPipe('\pipe/demo', 20000), 0" nl,
  "call check 'a timeout of -2', raised(""SysWaitNamedPipe('srv/listen.sock', -2)""), 40" nl,
  "call check 'a name with a NUL', raised(""SysWaitNamedPipe('srv/listen.sock'||'00'x||'x')""), 40")
call check 'the wait checks ran', rc, 0
if needs_root('the cases of user 65534 (setpriv)') then do
  rc = as_nobody("call load" nl,
    "call check 'a socket in a folder nobody may search', SysWaitNamedPipe('"here"/locked/hidden.sock', 20000), 5")
  call check 'the unprivileged child ran', rc, 0
end

call halted 'SysWaitNamedPipe -1, SIGTERM after half a second',,
  "r = SysWaitNamedPipe('srv/stopped.sock', -1)", 'sleep 0.5; kill -TERM', 'r', 121

call stop_servers
call check 'the listening servers saw no connection', connections.listen connections.relative connections.hidden connections.demo, '0 0 0 0'
exit done()

/* halted name, clause, signaller[, variable, value]: runs the clause, a call
   that only a halt ends within the child's bound, in a guarded child that the
   signaller (a shell command given the child's process) halts; the HALT trap
   must be reached, and the variable then hold the value. When the call ends
   does not matter: a machine under load may take any time to start the
   signaller or the child; a call that no halt ends is still caught. */
halted:
  parse arg ha_name, ha_clause, ha_signal, ha_var, ha_value
  ha_after = ''
  if ha_var <> '' then ha_after = "call check '"ha_name": the result', "ha_var", '"ha_value"'" nl
  rc = guarded(600, "call load" nl findself,
    "address system '("ha_signal "'self') &'" nl,
    "signal on halt" nl,
    ha_clause nl,
    "call check '"ha_name": not halted', 'returned', 'halted'" nl,
    "exit done()" nl,
    "halt:" nl,
    "call ok '"ha_name": the call ended by the halt', 1" nl,
    ha_after)
  call check ha_name': the child ran', rc, 0
  return

start_server: procedure expose here servers
  parse arg folder, path, mode
  name = left(substr(path, lastpos('/', path) + 1), pos('.', substr(path, lastpos('/', path) + 1)'.') - 1)
  ready = here'/'name'.ready'
  address system 'python3' value('TEST_SRC',,'ENVIRONMENT')'/lib/pipe_server.py' folder path ready mode '&'
  address system 'timeout 300 sh -c "while [ ! -e' ready ']; do sleep 0.02; done"'
  servers = servers name
  return

stop_servers: procedure expose here servers connections.
  do i = 1 to words(servers)
    name = word(servers, i)
    call lineout here'/'name'.ready.stop', 'stop'
    call lineout here'/'name'.ready.stop'
  end
  do i = 1 to words(servers)
    name = word(servers, i)
    address system 'timeout 300 sh -c "while [ ! -e' here'/'name'.ready.out ]; do sleep 0.02; done"'
    parse value linein(here'/'name'.ready.out') with . n
    tail = translate(name)
    connections.tail = n
  end
  return
