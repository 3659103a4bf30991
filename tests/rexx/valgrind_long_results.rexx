/* SPDX-License-Identifier: MIT */
/* Long results under valgrind: a script that takes values longer than the
   interpreter's result buffer (and short ones, and listings) many times runs
   with no invalid read, write or free and no definite leak. */
child = value('TEST_SRC',, 'ENVIRONMENT')'/lib/long_results.rexx'
address system 'valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite',
  '--log-file=valgrind.log regina' child with output stem out.
call check 'valgrind exit code', rc, 0
call check 'the script ran', out.1, 'bad 0'
log = charin('valgrind.log', 1, chars('valgrind.log'))
call ok 'no errors', pos('ERROR SUMMARY: 0 errors', log) > 0
call ok 'no definite leak', pos('definitely lost:', log) = 0 | pos('definitely lost: 0 bytes', log) > 0
if rc \= 0 then say log
exit done()
