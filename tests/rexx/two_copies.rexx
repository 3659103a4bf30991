/* SPDX-License-Identifier: MIT */
/* Two copies of the library in one interpreter: the built library copied as
   libvormelak2.so into a folder on the library path and loaded under the
   module name vormelak2. Each copy's halt watch chains in front of the
   other's in turn; a halt signal (SIGINT, SIGTERM, SIGHUP) then runs the
   script's HALT trap, as with one copy, round after round, and a long call
   of either copy ends by it. No check depends on how long anything takes. */
call load
here = directory()
lib = value('VORMELAK_LIB',,'ENVIRONMENT')
'mkdir -p copies'
'cp' lib'/libvormelak.so copies/libvormelak2.so'
path = here'/copies:'value('LD_LIBRARY_PATH',,'ENVIRONMENT')
child = here'/two.rexx'
nl = '0a'x

/* The child: both copies registered, each copy's tree search in the order
   1, 2, 1 (so that each copy's handler went in front of the other's), then
   per round a note and a wait that only a halt ends: a REXX loop, or a sleep
   of copy 1 or of copy 2. A halt goes to the trap, which notes the round and
   begins the next. */
call lineout child, "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'"
call lineout child, 'call SysLoadFuncs'
call lineout child, "call RxFuncAdd 'S2FileTree', 'vormelak2', 'SYSFILETREE'"
call lineout child, "call RxFuncAdd 'S2Sleep', 'vormelak2', 'SYSSLEEP'"
call lineout child, 'parse arg waits'
call lineout child, 'round = 0'
call lineout child, 'next:'
call lineout child, 'signal on halt'
call lineout child, 'round = round + 1'
call lineout child, 'if round > words(waits) then exit 0'
call lineout child, "call SysFileTree 'copies/*', 'f.'"
call lineout child, "call S2FileTree 'copies/*', 'f.'"
call lineout child, "call SysFileTree 'copies/*', 'f.'"
call lineout child, "call lineout 'round.'round, word(waits, round)"
call lineout child, "call lineout 'round.'round"
call lineout child, 'select'
call lineout child, "  when word(waits, round) = 'loop' then do forever; nop; end"
call lineout child, "  when word(waits, round) = 'sleep1' then call SysSleep 100000"
call lineout child, '  otherwise call S2Sleep 100000'
call lineout child, 'end'
call lineout child, "say 'not halted in round' round"
call lineout child, 'exit 1'
call lineout child, 'halt:'
call lineout child, "  say 'trapped' round"
call lineout child, '  signal next'
call lineout child

waits = 'loop sleep1 sleep2 sleep2 sleep1 loop'
do s = 1 to 3
  signal_name = word('INT TERM HUP', s)
  call run 'LD_LIBRARY_PATH='path 'regina' child waits, signal_name, words(waits)
  expected = ''
  do r = 1 to words(waits)
    expected = expected 'trapped' r
  end
  call check 'SIG'signal_name', six rounds: each halt ran the trap', strip(out_text), strip(expected)
  call check 'SIG'signal_name': the interpreter ended well', out_rc, 0
end

/* Without a trap the interpreter ends the script with error 4, as with one
   copy, not with a crash. */
call lineout 'untrapped.rexx', "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'"
call lineout 'untrapped.rexx', 'call SysLoadFuncs'
call lineout 'untrapped.rexx', "call RxFuncAdd 'S2FileTree', 'vormelak2', 'SYSFILETREE'"
call lineout 'untrapped.rexx', "call RxFuncAdd 'S2Sleep', 'vormelak2', 'SYSSLEEP'"
call lineout 'untrapped.rexx', "call SysFileTree 'copies/*', 'f.'"
call lineout 'untrapped.rexx', "call S2FileTree 'copies/*', 'f.'"
call lineout 'untrapped.rexx', "call SysFileTree 'copies/*', 'f.'"
call lineout 'untrapped.rexx', "call lineout 'round.1', 'go'"
call lineout 'untrapped.rexx', "call lineout 'round.1'"
call lineout 'untrapped.rexx', 'call S2Sleep 100000'
call lineout 'untrapped.rexx', "say 'not halted'"
call lineout 'untrapped.rexx'
do s = 1 to 3
  signal_name = word('INT TERM HUP', s)
  call run 'LD_LIBRARY_PATH='path 'regina' here'/untrapped.rexx', signal_name, 1
  call ok 'SIG'signal_name', untrapped: error 4', pos('Error 4', out_text) > 0
  call ok 'SIG'signal_name', untrapped: no crash (exit' out_rc')', wordpos(out_rc, '134 137 139') = 0
end
exit done()

/* run command, signal, rounds: starts the command, and for each round, once
   the child has noted it, sends it the signal; out_text holds its output
   (lines joined with blanks) and out_rc its exit code. Each wait is bounded
   by minutes, an outer bound for a child that hangs. */
run:
  parse arg run_command, run_signal, run_rounds
  'rm -f round.* run.out run.rc'
  address system run_command '>run.out 2>&1 & pid=$!;',
    'for r in $(seq' run_rounds'); do' awaited('round.$r') 'kill -'run_signal '$pid; done;',
    'for i in $(seq 3000); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; kill -KILL $pid 2>/dev/null;',
    'wait $pid; echo $? >run.rc'
  out_text = ''
  do while lines('run.out') > 0
    out_text = out_text linein('run.out')
  end
  call stream 'run.out', 'c', 'close'
  out_rc = linein('run.rc')
  call stream 'run.rc', 'c', 'close'
  return
