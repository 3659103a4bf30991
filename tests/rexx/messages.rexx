/* SPDX-License-Identifier: MIT */
/* SysGetMessage through the real interpreter: catalogs made here with
   gencat, the default message file beside the library and after an install,
   and names that are no catalog. */
call load
here = directory()
nl = '0a'x
euro = 'e282ac'x

/* A catalog of the test's own. */
src = 'app.src'
call lineout src, '$set 1'
call lineout src, '1 plain text'
call lineout src, '2 %1|%2|%3|%4|%5|%6|%7|%8|%9'
call lineout src, '3 %0 %x %% %1'
call lineout src, '4 'copies('a', 490)'%1'
call lineout src, '5 'copies('m', 300)'%1'
call lineout src
address system 'gencat app.msg app.src'
call check 'gencat made the catalog', rc, 0

call check 'a plain text, no line end', SysGetMessage(1, 'app.msg'), 'plain text'
call check 'nine inserts from eleven arguments', SysGetMessage(2, 'app.msg', 1, 2, 3, 4, 5, 6, 7, 8, 9), '1|2|3|4|5|6|7|8|9'
call check 'twelve arguments', raised("SysGetMessage(2, 'app.msg', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)"), 40
call check 'an insert holding %1 is not expanded again', SysGetMessage(2, 'app.msg', '%2', 'b'), '%2|b|%3|%4|%5|%6|%7|%8|%9'
call check 'an empty insert stays empty', SysGetMessage(2, 'app.msg', '', 'b', ''), '|b||%4|%5|%6|%7|%8|%9'
call check 'an omitted insert', raised("SysGetMessage(2, 'app.msg', 'a', , 'c')"), 40
call check 'an insert with a NUL is kept whole', c2x(SysGetMessage(3, 'app.msg', 'x'||'00'x||'y')), c2x('%0 %x %% x'||'00'x||'y')
call check '%0, %x and %% stay', SysGetMessage(3, 'app.msg', 'one'), '%0 %x %% one'
long = SysGetMessage(4, 'app.msg', 'xxxxxxxx'euro'yyy')
call check 'made longer than 500 bytes: cut before a character that would not fit', length(long), 498
call check 'and it ends on whole characters', right(long, 8), 'xxxxxxxx'
long = SysGetMessage(5, 'app.msg', copies('i', 150))
call check 'longer than the result buffer: whole', length(long), 450
call check 'and intact', long, copies('m', 300)copies('i', 150)
call check 'message number errors', raised("SysGetMessage('-1', 'app.msg')") raised("SysGetMessage('1.5')") raised("SysGetMessage('')") raised("SysGetMessage()"), '40 40 40 40'

/* Missing numbers and files: the default file's 317 and 318 texts. */
call check 'a missing number', SysGetMessage(9, 'app.msg'), 'Message 9 is not in the message file app.msg.'
call check 'message 0 is a missing number', SysGetMessage(0, 'app.msg'), 'Message 0 is not in the message file app.msg.'
call check 'a missing file', SysGetMessage(1, 'none.msg'), 'The message file none.msg cannot be found or read.'
call check 'the name as given', SysGetMessage(1, 'sub/None.MSG', 'x'), 'The message file sub/None.MSG cannot be found or read.'

/* What is no catalog counts as missing, and nothing blocks (time guard). */
address system 'mkfifo fifo.msg && mkdir dir.msg && echo "1 not compiled" > text.msg'
rc = guarded(600, "call load" nl,
  "call check 'a FIFO', SysGetMessage(1, 'fifo.msg'), 'The message file fifo.msg cannot be found or read.'" nl,
  "call check 'a directory', SysGetMessage(1, 'dir.msg'), 'The message file dir.msg cannot be found or read.'" nl,
  "call check 'a text file', SysGetMessage(1, 'text.msg'), 'The message file text.msg cannot be found or read.'" nl,
  "call check 'a device', SysGetMessage(1, '/dev/zero'), 'The message file /dev/zero cannot be found or read.'")
call check 'none of them blocked', rc, 0

/* NLSPATH, its templates expanded by the library. */
address system 'mkdir -p nls/de && cp app.msg nls/de/found.cat && cp app.msg nls/bare.msg'
call value 'NLSPATH', here'/nls/%l/%N.cat:'here'/nls/%N', 'ENVIRONMENT'
call value 'LC_ALL', 'de_DE.UTF-8', 'ENVIRONMENT'
call check 'an NLSPATH template with %N', SysGetMessage(1, 'bare.msg'), 'plain text'
call check 'and with the language', SysGetMessage(1, 'found'), 'plain text'
call value 'LC_ALL', '', 'ENVIRONMENT'
call value 'NLSPATH', '', 'ENVIRONMENT'

/* The default file, beside the library, with NLSPATH unset. */
two = 'No file of that name exists in its directory.'
five = 'Permission to use that file or directory was refused.'
address system 'mkdir elsewhere'
call directory 'elsewhere'
rc = run_child('env -u NLSPATH timeout -k 5 600', "call load" nl,
  "call check 'SysGetMessage(2) in the build tree', SysGetMessage(2), '"two"'" nl,
  "call check 'SysGetMessage(5) in the build tree', SysGetMessage(5), '"five"'" nl,
  "call check 'what SysFileDelete says, in words', SysGetMessage(SysFileDelete('nothere.txt')), '"two"'" nl,
  "call check 'a number the default file lacks', SysGetMessage(7), 'Message 7 is not in the message file KVE001.MSG.'")
call check 'the build-tree child ran', rc, 0
call directory here

/* Crafted and foreign-order catalogs: a catalog's magic word with a huge
   table (which once ended the interpreter with SIGBUS) as KVE001.MSG in the
   working folder, where the default file is looked for first, and named in
   the call; and app.msg as a big-endian writer would have made it. */
call lineout 'craft.py', 'import struct, sys'
call lineout 'craft.py', "open(sys.argv[1], 'wb').write(struct.pack('<III', 0x960408de, 0x10000000, 1) + bytes(64))"
call lineout 'craft.py', "b = open('app.msg', 'rb').read()"
call lineout 'craft.py', "m, s, d = struct.unpack('<III', b[:12])"
call lineout 'craft.py', 'c = 12 * s * d'
call lineout 'craft.py', "open(sys.argv[2], 'wb').write(struct.pack('>III', m, s, d) + b[12 + c:12 + 2 * c] + b[12:12 + c] + b[12 + 2 * c:])"
call lineout 'craft.py'
address system 'mkdir crafted && python3 craft.py crafted/KVE001.MSG crafted/big-endian.msg'
call check 'the crafted files were made', rc, 0
call directory 'crafted'
rc = run_child('env -u NLSPATH timeout -k 5 60', "call load" nl,
  "call check 'a crafted default file in the working folder is passed over', SysGetMessage(2), '"two"'" nl,
  "call check 'a crafted file named in the call is missing', SysGetMessage(2, './KVE001.MSG'), 'The message file ./KVE001.MSG cannot be found or read.'" nl,
  "call check 'a big-endian catalog', SysGetMessage(2, 'big-endian.msg', 'a', 'b'), 'a|b|%3|%4|%5|%6|%7|%8|%9'")
call check 'the crafted files ended no interpreter', rc, 0
call directory here

/* After make install into a temporary prefix (DESTDIR). */
address system 'env DESTDIR='here'/stage cmake --install' value('VORMELAK_BUILD',,'ENVIRONMENT') '>install.log 2>&1'
call check 'installed into the staging folder', rc, 0
address system 'find' here'/stage -name libvormelak.so' with output stem lib.
address system 'find' here'/stage -name KVE001.MSG' with output stem msg.
call check 'one library and one message file installed', lib.0 msg.0, '1 1'
if lib.0 = 1 & msg.0 = 1 then do
  libdir = left(lib.1, lastpos('/', lib.1) - 1)
  call check 'the message file is in share/vormelak', right(msg.1, 26), '/share/vormelak/KVE001.MSG'
  call check 'beside the library''s prefix', left(msg.1, lastpos('/share/', msg.1)), left(libdir, lastpos('/lib', libdir))
  call directory 'elsewhere'
  rc = run_child('env -u NLSPATH LD_LIBRARY_PATH='libdir 'timeout -k 5 600', "call load" nl,
    "call check 'SysGetMessage(2) after the install', SysGetMessage(2), '"two"'" nl,
    "call check 'SysGetMessage(5) after the install', SysGetMessage(5), '"five"'")
  call check 'the installed child ran', rc, 0
  call directory here
end

exit done()
