/* SPDX-License-Identifier: MIT */
/* SysGetMessage on a message file that another process rewrites in place
   all the while, as gencat does (it truncates its output and writes it
   anew): for 30 seconds every answer is the message or, for a file caught
   half written, the missing-file text, and the interpreter lives on. */
call load
nl = '0a'x

call lineout 'big.src', '$set 1'
do n = 1 to 1500
  call lineout 'big.src', n 'message' n copies('x', 80)
end
call lineout 'big.src'
address system 'gencat app.msg big.src'
call check 'gencat made the catalog', rc, 0
want = 'message 399' copies('x', 80)
call check 'the message before the rewrites', SysGetMessage(399, './app.msg'), want

/* The reader, a child run while the writer rewrites the file; the bound of
   the whole is only for a reader that hangs. */
rc = run_child('timeout -k 5 300 sh' value('TEST_SRC',,'ENVIRONMENT')'/lib/rewriting.sh app.msg big.src', ,
  "call load" nl,
  "want = 'message 399' copies('x', 80)" nl,
  "missing = 'The message file ./app.msg cannot be found or read.'" nl,
  "got = 0; gone = 0; odd = 0" nl,
  "call time 'R'" nl,
  "do while time('E') < 30" nl,
  "  text = SysGetMessage(399, './app.msg')" nl,
  "  if text == want then got = got + 1" nl,
  "  else if text == missing then gone = gone + 1" nl,
  "  else do" nl,
  "    odd = odd + 1" nl,
  "    if odd = 1 then call check 'an answer while the file is rewritten', text, want" nl,
  "  end" nl,
  "end" nl,
  "call check 'answers that were neither the message nor the missing-file text', odd, 0" nl,
  "call ok 'the message was read while the file was rewritten', got > 0" nl,
  "say 'read' got + gone 'times,' gone 'of them caught half written'")
call check 'the reader lived on and the writer ended', rc, 0
written = linein('app.msg.written')
call lineout 'app.msg.written'
call ok 'the file was rewritten while it was read', datatype(written, 'W') & written > 0
say 'gencat wrote the file' written 'times'
exit done()
