/* SPDX-License-Identifier: MIT */
/* Shows the codes of each key pressed, until Escape.
   Run it in a terminal: LD_LIBRARY_PATH=build regina examples/keys.rexx */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs

/* Names of the extended keys, by prefix and scan code. */
names. = ''
call name 'E0', '48 50 4B 4D 47 4F 49 51 52 53',,
  'Up Down Left Right Home End PageUp PageDown Insert Delete'
call name 'E0', '8D 91 73 74 77 75 84 76 92 93',,
  'Ctrl-Up Ctrl-Down Ctrl-Left Ctrl-Right Ctrl-Home Ctrl-End Ctrl-PageUp Ctrl-PageDown Ctrl-Insert Ctrl-Delete'
call name '00', '98 A0 9B 9D 97 9F 99 A1 A2 A3',,
  'Alt-Up Alt-Down Alt-Left Alt-Right Alt-Home Alt-End Alt-PageUp Alt-PageDown Alt-Insert Alt-Delete'
do i = 1 to 10
  call name '00', d2x(x2d('3A') + i) d2x(x2d('53') + i) d2x(x2d('5D') + i) d2x(x2d('67') + i),,
    'F'i 'Shift-F'i 'Ctrl-F'i 'Alt-F'i
end
call name '00', '85 86 87 88 89 8A 8B 8C', 'F11 F12 Shift-F11 Shift-F12 Ctrl-F11 Ctrl-F12 Alt-F11 Alt-F12'
call name '00', '0F', 'Shift-Tab'
letters = 'QWERTYUIOP ASDFGHJKL ZXCVBNM'
starts = '10 1E 2C'
do row = 1 to 3
  do i = 1 to length(word(letters, row))
    call name '00', d2x(x2d(word(starts, row)) + i - 1), 'Alt-'substr(word(letters, row), i, 1)
  end
end
do i = 1 to 10
  call name '00', d2x(x2d('77') + i), 'Alt-'right(i, 1)
end
plain. = ''
plain.0D = 'Enter'; plain.08 = 'Backspace'; plain.09 = 'Tab'; plain.20 = 'Space'

say 'Press keys to see their codes (hex); Escape ends.'
do forever
  key = SysGetKey('NOECHO')
  if key == '' then do
    say 'No key: there is no terminal, or the read was interrupted.'
    leave
  end
  if key == '1B'x then leave
  if key == '00'x | key == 'E0'x then do
    scan = SysGetKey('NOECHO')
    name = names.key.scan
    if name = '' then name = 'an extended key'
    say left(c2x(key) c2x(scan), 8) name
    iterate
  end
  code = c2x(key)
  select
    when plain.code <> '' then name = plain.code
    when key << ' ' then name = 'Ctrl-'d2c(c2d(key) + 64)
    when key >> '7F'x then name = 'a byte of a UTF-8 character'
    otherwise name = "'"key"'"
  end
  say left(code, 8) name
end
say 'Escape: done.'
exit

/* name prefix, codes, names: the names of the keys with these scan codes. */
name: procedure expose names.
  parse arg prefix, codes, keynames
  p = x2c(prefix)
  do i = 1 to words(codes)
    s = x2c(word(codes, i))
    names.p.s = word(keynames, i)
  end
  return
