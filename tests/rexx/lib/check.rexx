/* SPDX-License-Identifier: MIT */

/* ---- appended by the test runner: checks for end-to-end scripts ---- */

/* check name, actual, expected: passes when the two are equal, byte for byte */
check:
  check_line = sigl
  parse arg check_name, check_actual, check_expected
  if check_actual == check_expected then call check_pass
  else call check_fail check_name': expected ['c2x_if(check_expected)'] got ['c2x_if(check_actual)']'
  return check_actual == check_expected

/* ok name, condition: passes when condition is 1 */
ok:
  check_line = sigl
  parse arg check_name, check_condition
  if check_condition == 1 then call check_pass
  else call check_fail check_name
  return check_condition == 1

c2x_if: procedure
  parse arg text
  if verify(text, xrange('20'x, '7e'x)) = 0 then return text
  return "x'"c2x(text)"'"

check_pass:
  call value 'VORMELAK_CHECK_PASSED', value('VORMELAK_CHECK_PASSED',,'ENVIRONMENT') + 1, 'ENVIRONMENT'
  return

/* check_fail what: one failure, shown with the line of the script that called
   check or ok (check_line), not a line of this library. */
check_fail:
  parse arg check_what
  say 'not ok -' check_what '(line' check_line')'
  call value 'VORMELAK_CHECK_FAILED', value('VORMELAK_CHECK_FAILED',,'ENVIRONMENT') + 1, 'ENVIRONMENT'
  return

/* skip why: a case not run here, counted and shown with its reason and the
   line of the script that skips it. */
skip:
  check_line = sigl
  parse arg check_why
  say 'skip -' check_why '(line' check_line')'
  call value 'VORMELAK_CHECK_SKIPPED', value('VORMELAK_CHECK_SKIPPED',,'ENVIRONMENT') + 1, 'ENVIRONMENT'
  return

/* needs_root why: 1 when the script runs as root; otherwise the cases it
   guards are skipped, with a line giving the reason, and it gives 0:
     if needs_root('runs as user 65534') then do ... end */
needs_root:
  check_line = sigl
  parse arg check_why
  if is_root() then return 1
  say 'skip - needs root:' check_why '(line' check_line')'
  call value 'VORMELAK_CHECK_SKIPPED', value('VORMELAK_CHECK_SKIPPED',,'ENVIRONMENT') + 1, 'ENVIRONMENT'
  return 0

is_root: return shell('id -u') = 0

/* raised expression: the number of the REXX error that evaluating the
   expression raises (40 for an invalid call), or 'none'. The expression sees
   the caller's variables. */
raised:
  parse arg raised_expression
  signal on syntax name raised_syntax
  interpret 'raised_value =' raised_expression
  signal off syntax
  return 'none'
raised_syntax:
  signal off syntax
  return rc

/* done: prints the closing count line for the runner (passed, failed,
   skipped); gives the failures */
done:
  say 'RESULT' value('VORMELAK_CHECK_PASSED',,'ENVIRONMENT') value('VORMELAK_CHECK_FAILED',,'ENVIRONMENT'),
    value('VORMELAK_CHECK_SKIPPED',,'ENVIRONMENT') + 0
  return value('VORMELAK_CHECK_FAILED',,'ENVIRONMENT')

/* shell command: the first line the command prints, or '' */
shell: procedure
  parse arg command
  address system command with output stem out.
  if out.0 = 0 then return ''
  return out.1

/* sql file, statement: the first line sqlite3 prints for it, or '' */
sql: procedure
  parse arg file, statement
  address system 'sqlite3' file '"'statement'"' with output stem out.
  if out.0 = 0 then return ''
  return out.1

/* line_count file: the number of lines in the file; the file is closed again */
line_count: procedure
  parse arg file
  n = 0
  do while lines(file) > 0
    call linein file
    n = n + 1
  end
  call stream file, 'c', 'close'
  return n

/* mode file: its permission bits in octal, as stat shows them */
mode: return shell('stat -c %a' arg(1))

/* xattr file: the text of its attribute word (user.vormelak.attrib), or '' */
xattr: return shell("getfattr --only-values -n user.vormelak.attrib '"arg(1)"' 2>/dev/null || true")

/* awaited file: shell text that waits until the file is there and not empty,
   or the process in $pid has ended, for five minutes at the most: an outer
   bound for a machine under load, never a guess at how long it takes. */
awaited:
  return 'for awaited_t in $(seq 6000); do [ -s' arg(1) '] && break;',
    'kill -0 $pid 2>/dev/null || break; sleep 0.05; done;'

/* load: registers the library's functions */
load:
  call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
  call SysLoadFuncs
  return

/* as_nobody code: runs REXX code (a main program without routines; lines
   separated by "0a"x) as the
   unprivileged user 65534, with the checks and the library available; its
   checks count towards the same totals. Gives the script's exit code. Only
   root can do that: a script guards its call with needs_root, and a call
   made as anyone else is a failure of the script. */
as_nobody:
  check_line = sigl
  parse arg nobody_code
  if \is_root() then do
    call check_fail 'as_nobody needs root: guard the case with needs_root'
    return 1
  end
  return run_child('timeout -k 5 900 setpriv --reuid=65534 --regid=65534 --clear-groups', nobody_code)

/* guarded seconds, code: runs REXX code as as_nobody does, but as the
   caller's user, stopped after the seconds given, so that a call that hangs
   fails the test instead of stalling it. Gives the exit code: 124 when the
   child had to be stopped. */
guarded:
  parse arg guarded_seconds, guarded_code
  return run_child('timeout -k 5' guarded_seconds, guarded_code)

run_child:
  parse arg child_runner, child_code
  child_file = directory()'/child_'random(1, 99999)'.rexx'
  call lineout child_file, child_code
  call lineout child_file, 'exit done()'
  call lineout child_file
  'cat' value('VORMELAK_CHECK_LIB',,'ENVIRONMENT') '>>' child_file
  'chmod 644' child_file
  'env VORMELAK_CHECK_PASSED=0 VORMELAK_CHECK_FAILED=0 VORMELAK_CHECK_SKIPPED=0' child_runner 'regina' child_file
  child_rc = rc
  call SysFileDelete_if child_file
  return child_rc

SysFileDelete_if: procedure
  parse arg file
  address system 'rm -f' file
  return
