/* SPDX-License-Identifier: MIT */
/* The console on a real terminal: scripts run in a detached tmux session of
   30 rows and 100 columns on a private socket, an interactive dash in its
   pane; keys go in with send-keys only once the script shows that it waits
   (its marker on the screen and the terminal in raw mode), and what the
   scripts see is compared with what tmux shows. Then the same functions
   without any terminal. This script itself never touches its own terminal. */
here = directory()
/* The tmux server's socket lies in this folder, not in a folder of tmux's own
   under /tmp, so that nothing of the test is left there. */
sock = here'/tmux.sock'
lib = value('VORMELAK_LIB',,'ENVIRONMENT')
src = value('TEST_SRC',,'ENVIRONMENT')'/lib/'
/* Every wait is for an event (a text on the screen, a terminal mode, a file)
   and gives up after five minutes of its own: an outer bound for a fault, long
   enough for a loaded machine. */
call time 'R'

/* The pane's command runs under /bin/sh, whatever login shell the user has
   (none, or one this machine lacks, in a chroot). */
call lineout 'tmux.conf', 'set -g status off'
call lineout 'tmux.conf', 'set -g default-shell /bin/sh'
call lineout 'tmux.conf'
rc = tmux('-f tmux.conf new-session -d -s t -x 100 -y 30 -c' here '"timeout --foreground 3000 dash -i"')
call check 'tmux starts a session', rc, 0
call tmux "display -p -t t '#{pane_tty}'"
pane_tty = tmux_out.1
call type 'export LD_LIBRARY_PATH='lib'; stty -a > before.txt; echo BEF""ORE'
call ok 'the shell in the pane runs commands', wait_screen('BEFORE')

/* Screen size, clearing, moving and hiding the cursor. */
call type 'regina' src'console_screen.rexx; stty -a > screen.tmp; mv screen.tmp after_screen.txt'
call ok 'screen: cleared', wait_line('screen.out', 'step cleared')
call ok 'screen: waits for a key after clearing', wait_mode('-icanon')
call tmux 'capture-pane -p -t t'
blank = 1
do i = 1 to tmux_out.0
  if tmux_out.i <> '' then blank = 0
end
call check 'SysCls: the pane is blank', blank tmux_out.0, '1 30'
call check 'SysCls: the cursor at the top left', cursor(), '0 0 1'
call check 'SysTextScreenSize', line_of('screen.out', 'size'), 'size 30 100'
call tmux 'send-keys -t t n'
call ok 'screen: moved', wait_line('screen.out', 'step moved')
call ok 'screen: waits after the move', wait_mode('-icanon')
call check 'SysCurPos(10, 0) gives the position before the move', line_of('screen.out', 'pos'), 'pos 5 12'
call check 'the cursor is at row 10, column 0', cursor(), '0 10 1'
call tmux 'send-keys -t t n'
call ok 'screen: hidden', wait_line('screen.out', 'step hidden')
call ok 'screen: waits with the cursor hidden', wait_mode('-icanon')
call check "SysCurState 'OFF' hides the cursor", cursor(), '0 10 0'
call tmux 'send-keys -t t n'
call ok 'screen: shown', wait_line('screen.out', 'step shown')
call ok 'screen: waits with the cursor shown', wait_mode('-icanon')
call check "SysCurState 'ON' shows it", cursor(), '0 10 1'
call tmux 'send-keys -t t n'
call ok 'screen: read', wait_line('screen.out', 'step read')
call check 'the state results', line_of('screen.out', 'state'), 'state 0 0'
call tmux 'capture-pane -p -t t'
call check 'the pane shows the text at row 2, column 95', substr(tmux_out.3, 96), 'abcde'
call check 'and on into row 3', tmux_out.4, 'fghij'
call check 'SysTextScreenRead across the row end', line_of('screen.out', 'read1'), 'read1' c2x('abcdefghij')
call check 'SysTextScreenRead of a wide text', line_of('screen.out', 'read2'), 'read2' c2x('héllo 漢字')
call check 'SysTextScreenRead from the middle of a row', line_of('screen.out', 'read3'), 'read3' c2x('defg')
call check 'SysTextScreenRead stops at the end of the screen', line_of('screen.out', 'read4'), 'read4' c2x('     ')
call check 'SysTextScreenRead below the screen', line_of('screen.out', 'read5'), 'read5 '
call ok 'screen: ended', wait_file('after_screen.txt')

/* Keys, one at a time, with their codes and echo. */
keys = 'a b Up F1 F12 C-Left Enter BSpace Escape -H_c3_a9'
steps = 'ECHO 1 NOECHO 1 NOECHO 2 NOECHO 2 NOECHO 2 NOECHO 2 NOECHO 1 NOECHO 1 NOECHO 1 ECHO 2'
expected = '61 62 E048 003B 0086 E073 0D 08 1B C3A9'
names = 'a b Up F1 F12 Ctrl-Left Enter Backspace Escape é'
call type 'clear; regina' src'console_keys.rexx' steps'; stty -a > keys.tmp; mv keys.tmp after_keys.txt'
do n = 1 to words(keys)
  if \ (wait_screen('wait' n) & wait_mode('-icanon')) then do
    call ok 'keys: the script waits for key' n, 0
    leave
  end
  call tmux 'send-keys -t t' translate(word(keys, n), ' ', '_')
  call check 'SysGetKey gives' word(names, n), line_of('keys.out', n, 1), n word(expected, n)
end
call ok 'keys: ended', wait_file('after_keys.txt')
call tmux 'capture-pane -p -t t'
echo = ''
do i = 1 to tmux_out.0 - 1
  if left(tmux_out.i, 5) = 'wait ' then do
    j = i + 1
    echo = echo || '[' || tmux_out.j || ']'
  end
end
call check 'each key echoed, or not, on the line after its marker', echo, '[a][][][][][][][][][é]'

/* A key typed before SysCurPos is the next key read. */
call type 'clear; regina' src'console_ahead.rexx'
call ok 'ahead: waits', wait_screen('typed ahead')
call tmux 'send-keys -t t z'
call ok 'the key typed is echoed as the terminal echoes it', wait_screen('z', 'whole')
call lineout 'go'
call lineout 'go'
call ok 'ahead: read', wait_file('ahead.out')
parse value line_of('ahead.out', 'ahead', 1) with . key row col .
call check 'the key typed before SysCurPos', key, '7A'
call check 'SysCurPos still gave the position after it', row col, '1 1'

/* A key typed before SysCurPos and never read is lost when the script ends:
   nothing is put back into the terminal's input, and the shell reads only
   what is typed after. */
call type 'clear; regina' src'console_unread.rexx; echo UNR""EAD; read line; echo "[$line]" > back.tmp; mv back.tmp back.txt'
call ok 'unread: waits', wait_screen('unread')
call tmux 'send-keys -t t w'
call ok 'unread: the key typed is echoed', wait_screen('w', 'whole')
call lineout 'go2'
call lineout 'go2'
call ok 'unread: the script ends', wait_screen('UNREAD')
call tmux 'send-keys -t t Enter'
call ok 'unread: the shell read a line', wait_file('back.txt')
call check 'the shell did not read the key the script never read', file_text('back.txt'), '[] / '

/* A line typed while a script asks the cursor position round after round,
   then Ctrl-C: the line is gone, and the shell never runs it. */
call type 'clear; regina' src'console_typed.rexx; echo TY""PED'
call ok 'typed: the rounds run', wait_screen('typed rounds') & wait_line('rounds.out', 1)
call tmux 'send-keys -t t -l' quoted('echo INJECTED_pos > injected.txt')
call tmux 'send-keys -t t Enter'
/* Three rounds more: a position query has read the line since, and kept it. */
typed_round = last_line('rounds.out')
call ok 'typed: a query read the line', wait_round(typed_round + 3)
call tmux 'send-keys -t t C-c'
call ok 'typed: Ctrl-C ends the script', wait_screen('TYPED')
call type 'echo AFT""ER'
call ok 'typed: the shell goes on', wait_screen('AFTER')
call check 'the shell did not run the line typed', stream('injected.txt', 'c', 'query exists'), ''

/* Enter typed while the terminal is in its normal mode, before the key read
   begins, reads as Enter (0D), not as the LF the terminal made of it. */
call type 'clear; regina' src'console_enter.rexx'
call ok 'enter: waits', wait_screen('wait enter')
enter_row = word(cursor(), 2)
call tmux 'send-keys -t t Enter'
call ok 'enter: the terminal echoed it', wait_cursor_row(enter_row + 1)
call lineout 'go3'
call lineout 'go3'
call ok 'enter: read', wait_file('enter.out')
call check 'Enter typed ahead reads as Enter', line_of('enter.out', '', 1), '0D'

/* Two copies of the library (the second as libvormelak2.so): Ctrl-C during
   a key read of the second, after each copy's handler went in front of the
   other's, runs the HALT trap. */
'mkdir -p copies && cp' lib'/libvormelak.so copies/libvormelak2.so'
copies = 'LD_LIBRARY_PATH='here'/copies:'lib
call type 'clear;' copies 'regina' src'console_two.rexx halt; echo rc=$? > two.rc'
call ok 'two copies: waits', wait_screen('wait two') & wait_mode('-icanon')
call tmux 'send-keys -t t C-c'
call ok 'two copies: Ctrl-C runs the trap', wait_screen('TRAPPED')
call ok 'two copies: the script ends', wait_file('two.rc')
call check 'two copies: the interpreter ends well', line_of('two.rc', '', 1), 'rc=0'
call ok 'two copies: the terminal is cooked after the halt', wait_mode(' icanon')

/* The terminal as it was after Ctrl-C, Ctrl-Z and fg, and a normal end. */
call type 'clear; regina' src'console_halt.rexx'
call ok 'halt: waits', wait_screen('wait halt') & wait_mode('-icanon')
call tmux 'send-keys -t t C-c'
call ok 'Ctrl-C halts the script', wait_line('halt.out', 'halted')
call ok 'the terminal is cooked after the halt', wait_mode(' icanon')
call type 'stty -a > after_halt.txt; echo HAL""TED'
call ok 'halt: the shell goes on', wait_screen('HALTED')

call type 'clear; regina' src'console_stop.rexx'
call ok 'stop: waits', wait_screen('wait stop') & wait_mode('-icanon')
call tmux 'send-keys -t t C-z'
call ok 'Ctrl-Z stops the script', wait_screen('Stopped')
call type 'stty -a > during_stop.txt; echo STO""PPED'
call ok 'stop: the shell runs commands', wait_screen('STOPPED')
call type 'fg'
call ok 'after fg the read goes on in raw mode', wait_mode('-icanon')
call tmux 'send-keys -t t k'
call ok 'stop: read', wait_file('stop.out')
call check 'the key read after fg', line_of('stop.out', '', 1), '6B'
call type 'stty -a > after_stop.txt; echo CONT""INUED'
call ok 'stop: the shell goes on', wait_screen('CONTINUED')

before = file_text('before.txt')
call ok 'stty -a recorded', pos('icanon', before) > 0
call check 'stty -a after SysCls, SysCurPos, SysCurState and screen reads', file_text('after_screen.txt'), before
call check 'stty -a after reading keys', file_text('after_keys.txt'), before
call check 'stty -a after Ctrl-C', file_text('after_halt.txt'), before
call check 'stty -a while stopped by Ctrl-Z', file_text('during_stop.txt'), before
call check 'stty -a after Ctrl-Z and fg', file_text('after_stop.txt'), before

/* A cursor the script hid is shown again when it ends. */
call type 'clear; regina' src'console_hide.rexx'
call ok 'hide: waits', wait_screen('wait hide') & wait_mode('-icanon')
call check 'hidden while the script runs', word(cursor(), 3), 0
call tmux 'send-keys -t t x'
call type 'echo END""ED'
call ok 'hide: ended', wait_screen('ENDED')
call check 'shown again after it ended', word(cursor(), 3), 1

/* A screen read's tmux that closes its output and keeps running is killed
   and reaped within its bound of a second, not waited for: the helper would
   run for the whole time the test may take. */
'mkdir -p fake'
call lineout 'fake/tmux', '#!/bin/sh'
call lineout 'fake/tmux', 'echo $$ >> "'here'/helper.pids"; exec >&-; exec sleep 3000'
call lineout 'fake/tmux'
'chmod 755 fake/tmux'
call type 'clear; PATH='here'/fake:$PATH regina' src'console_helper.rexx; echo HEL""PED'
call ok 'helper: ended', wait_screen('HELPED')
parse value line_of('helper.out', 'helper', 1) with . . result
call check 'the screen read gives nothing from such a tmux', result, '[]'
helpers = file_text('helper.pids')
call ok 'the helper ran', helpers <> ''
address system 'for p in' changestr(' / ', helpers, ' ') '; do kill -0 $p 2>/dev/null && echo $p; done',
  with output stem alive.
call check 'and was killed', alive.0, 0
do i = 1 to alive.0
  address system 'kill' alive.i
end

/* Console calls in background jobs, under an interactive bash (its kill
   continues a stopped job, so the halt is delivered): a call stopped by
   SIGTTOU ends on a halt, and goes on after fg. Under sh -c, timeout puts
   the script in a group of its own, outside the foreground. */
call type 'exec env PS1="$ " bash --norc --noprofile -i'
call type 'stty -a > before_bash.txt; echo BA""SH'
call ok 'jobs: bash runs commands', wait_screen('BASH')
/* Stopped, the call ends only by the halt: without it, timeout (which sends
   no SIGKILL) would wait for ever; its status 124 says it sent the halt. */
call type 'clear; sh -c "timeout 3 regina' src'console_curpos.rexx";',
  'echo $? > rc_curpos.txt; stty -a > after_timeout.txt; echo CUR""POS'
call ok 'timeout ends SysCurPos in a background group', wait_screen('CURPOS')
call check 'by the halt', line_of('rc_curpos.txt', '', 1), 124
call check 'the terminal as before', file_text('after_timeout.txt'), file_text('before_bash.txt')
call type 'clear; rm -f stop.out; sh -c "timeout 3 regina' src'console_stop.rexx";',
  'echo $? > rc_key.txt; stty -a > after_timeout.txt; echo K""EY'
call ok 'timeout ends SysGetKey in a background group', wait_screen('KEY')
call check 'by the halt', line_of('rc_key.txt', '', 1), 124
call check 'the terminal as before', file_text('after_timeout.txt'), file_text('before_bash.txt')
call check 'no key was read', stream('stop.out', 'c', 'query exists'), ''

call type 'clear; regina' src'console_stop.rexx & echo $! > job.pid'
call ok 'kill: the job stops on SIGTTOU', wait_job('T')
call type 'kill %1; wait; stty -a > after_kill.txt; echo KIL""LED'
call ok 'kill %1 ends the stopped job', wait_screen('KILLED')
call check 'the terminal as before', file_text('after_kill.txt'), file_text('before_bash.txt')
call check 'no key was read', stream('stop.out', 'c', 'query exists'), ''

call type 'clear; regina' src'console_stop.rexx & echo $! > job.pid'
call ok 'fg: the job stops on SIGTTOU', wait_job('T')
call type 'fg'
call ok 'after fg the read goes on, waiting in the foreground', wait_job('S+') & wait_mode('-icanon')
call tmux 'send-keys -t t j'
call ok 'fg: read', wait_file('stop.out')
call check 'the key read after fg', line_of('stop.out', '', 1), '6A'

/* A signal whose default action ends the process, during a key read with the
   cursor hidden: the terminal and the cursor are put back first. */
do signal_i = 1 to 3
  signal_name = word('QUIT USR1 PIPE', signal_i)
  call type 'clear; rm -f job.pid; sh -c "echo \$\$ > job.pid; exec regina' src'console_hide.rexx";',
    'stty -a > after_signal.txt; echo SIG""NALLED'signal_i
  call ok signal_name': waits', wait_job('S+') & wait_screen('wait hide') & wait_mode('-icanon')
  call check signal_name': hidden while the script runs', word(cursor(), 3), 0
  job_pid = line_of('job.pid', '', 1)
  if datatype(job_pid, 'W') then address system 'kill -'signal_name job_pid
  call ok signal_name': the script ends', wait_screen('SIGNALLED'signal_i)
  call check signal_name': the terminal as before', file_text('after_signal.txt'), file_text('before_bash.txt')
  call check signal_name': the cursor is shown again', word(cursor(), 3), 1
end

/* SIGQUIT during a key read with both copies' guards of the terminal in
   place, each in front of the other in turn: the terminal is put back, the
   process ends by the signal, no loop. */
call type 'clear; rm -f job.pid; sh -c "echo \$\$ > job.pid; exec env' copies 'regina' src'console_two.rexx quit";',
  'echo $? > quit.rc; stty -a > after_signal.txt; echo QUIT""TED'
call ok 'two copies, SIGQUIT: waits', wait_job('S+') & wait_screen('wait quit') & wait_mode('-icanon')
job_pid = line_of('job.pid', '', 1)
if datatype(job_pid, 'W') then address system 'kill -QUIT' job_pid
call ok 'two copies, SIGQUIT: the script ends', wait_screen('QUITTED')
call check 'two copies, SIGQUIT: ended by the signal', line_of('quit.rc', '', 1), 128 + 3
call check 'two copies, SIGQUIT: the terminal as before', file_text('after_signal.txt'), file_text('before_bash.txt')
call check 'two copies, SIGQUIT: the cursor is shown again', word(cursor(), 3), 1

call tmux "display -p '#{socket_path}'"
socket_path = tmux_out.1
call tmux 'kill-server'
if socket_path <> '' then address system 'rm -f' socket_path

/* Without a terminal: a new session, input from /dev/null, no tmux. */
'cat' src'console_noterm.rexx' value('VORMELAK_CHECK_LIB',,'ENVIRONMENT') '> noterm.rexx'
call time 'R'
'env -u TMUX -u TMUX_PANE -u LINES -u COLUMNS VORMELAK_CHECK_PASSED=0 VORMELAK_CHECK_FAILED=0 VORMELAK_CHECK_SKIPPED=0',
  'timeout 600 setsid -w regina ./noterm.rexx < /dev/null'
/* Its bound tells a call that waits from one that does not: rc 124. */
call check 'without a terminal the script ends well, within its bound', rc, 0
exit done()

/* ---- helpers ---- */

/* tmux args: a command of the test's own tmux server; output in tmux_out.
   A server that is gone (its pane's shell ended or could not start) ends the
   script at once with a failure, rather than each wait for the screen running
   to its outer bound. */
tmux:
  address system 'tmux -S' sock arg(1) with output stem tmux_out.
  if rc <> 0 & word(arg(1), 1) <> 'kill-server' then do
    tmux_rc = rc
    address system 'tmux -S' sock 'has-session -t t >/dev/null 2>&1'
    if rc <> 0 then do
      check_line = sigl
      call check_fail 'the tmux server is gone (tmux' arg(1)' gave' tmux_rc')'
      exit done()
    end
    rc = tmux_rc
  end
  return rc

/* type text: the text typed into the pane's shell, then Enter. */
type:
  call tmux 'send-keys -t t -l' quoted(arg(1))
  call tmux 'send-keys -t t Enter'
  return

quoted: procedure
  return "'" || changestr("'", arg(1), "'\''") || "'"

/* cursor: column, row and visibility of the pane's cursor. */
cursor:
  call tmux "display -p -t t '#{cursor_x} #{cursor_y} #{cursor_flag}'"
  return tmux_out.1

/* waiting start: 1 while a wait begun at time('E') = start may go on. */
waiting: procedure
  return time('E') - arg(1) < 300

/* wait_screen text[, 'whole']: 1 once the pane shows the text (as a whole
   line); 0 after the outer bound. */
wait_screen:
  parse arg wait_text, wait_whole
  wait_start = time('E')
  do while waiting(wait_start)
    call tmux 'capture-pane -p -t t'
    do wait_i = 1 to tmux_out.0
      if wait_whole = '' & pos(wait_text, tmux_out.wait_i) > 0 then return 1
      if wait_whole <> '' & tmux_out.wait_i == wait_text then return 1
    end
    address system 'sleep 0.025'
  end
  return 0

/* wait_mode flag: 1 once stty shows the flag (-icanon: a read in raw mode). */
wait_mode:
  parse arg wait_flag
  wait_start = time('E')
  do while waiting(wait_start)
    address system 'stty -F' pane_tty '-a' with output stem wait_stty.
    do wait_i = 1 to wait_stty.0
      if pos(' 'strip(wait_flag)' ', ' 'wait_stty.wait_i' ') > 0 then return 1
    end
    address system 'sleep 0.025'
  end
  return 0

/* wait_job state: 1 once the process whose number job.pid holds is in the
   state: T stopped, S+ waiting in the terminal's foreground group. */
wait_job:
  do 400 while time('E') < 120
    job_pid = line_of('job.pid')
    if datatype(job_pid, 'W') then do
      address system 'ps -o stat= -p' job_pid with output stem wait_ps.
      if wait_ps.0 > 0 then do
        job_stat = strip(wait_ps.1)
        if left(job_stat, 1) = left(arg(1), 1) & (arg(1) <> 'S+' | pos('+', job_stat) > 0) then return 1
      end
    end
    address system 'sleep 0.025'
  end
  return 0

/* wait_round n: 1 once rounds.out holds round n. */
wait_round:
  wait_start = time('E')
  do while waiting(wait_start)
    if last_line('rounds.out') >= arg(1) then return 1
    address system 'sleep 0.025'
  end
  return 0

/* last_line name: the file's last line, 0 when it has none. */
last_line: procedure
  parse arg file
  last = 0
  do while lines(file) > 0
    last = linein(file)
  end
  call stream file, 'c', 'close'
  if \datatype(last, 'W') then return 0
  return last

/* wait_cursor_row row: 1 once the pane's cursor is on the row. */
wait_cursor_row:
  wait_start = time('E')
  do while waiting(wait_start)
    if word(cursor(), 2) = arg(1) then return 1
    address system 'sleep 0.025'
  end
  return 0

/* wait_file name: 1 once the file exists; wait_line name, start: once a line of it begins so.
   A file the shell in the pane writes, waited for with wait_file and then read,
   is written under another name and renamed: a redirection makes the file
   before anything is written into it. */
wait_file:
  wait_start = time('E')
  do while waiting(wait_start)
    if stream(arg(1), 'c', 'query exists') <> '' then return 1
    address system 'sleep 0.025'
  end
  return 0

wait_line:
  wait_start = time('E')
  do while waiting(wait_start)
    if line_of(arg(1), arg(2)) <> '' then return 1
    address system 'sleep 0.025'
  end
  return 0

/* line_of name, start[, wait]: the first line of the file that is start or
   begins with it and a blank (any line when start is empty), waiting for it
   when asked. */
line_of: procedure
  parse arg file, start, wait
  wait_start = time('E')
  do until wait <> 1 | \waiting(wait_start)
    if stream(file, 'c', 'query exists') <> '' then do
      found = ''
      do while lines(file) > 0
        line = linein(file)
        if found = '' & (start = '' | line == start | left(line, length(start) + 1) == start' ') then found = line
      end
      call stream file, 'c', 'close'
      if found <> '' then return found
    end
    if wait = 1 then address system 'sleep 0.025'
  end
  return ''

/* file_text name: the file's lines, joined with ' / '. */
file_text: procedure
  parse arg file
  text = charin(file, 1, chars(file))
  call stream file, 'c', 'close'
  return changestr('0a'x, text, ' / ')

