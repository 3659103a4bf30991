/* SPDX-License-Identifier: MIT */
/* menu.rexx: a menu driven by the keys. Up and Down (or Home and End) move
   the marker, Enter runs the item marked, Escape ends. Run it in a terminal:
   LD_LIBRARY_PATH=build regina examples/menu.rexx */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs

item.1 = 'Files in this folder'
item.2 = 'Size of the terminal'
item.3 = 'Version of the kernel'
item.4 = 'End the menu'
item.0 = 4
first = 2                                /* the row of the first item */
up = 'E048'x; down = 'E050'x; home = 'E047'x; end_key = 'E04F'x
enter = '0D'x; escape = '1B'x

call SysCls
call SysCurState 'OFF'                   /* no cursor blinking in the menu */
call SysCurPos 0, 0
call charout , 'Up and Down choose, Enter runs, Escape ends.'
do i = 1 to item.0
  call show i, 0
end
chosen = 1
call show chosen, 1
do forever
  key = SysGetKey('NOECHO')
  if key == '' then leave                /* no terminal, or halted */
  /* A cursor key comes in two calls: its prefix, then its scan code. */
  if key == 'E0'x | key == '00'x then key = key || SysGetKey('NOECHO')
  was = chosen
  select
    when key == up then chosen = max(chosen - 1, 1)
    when key == down then chosen = min(chosen + 1, item.0)
    when key == home then chosen = 1
    when key == end_key then chosen = item.0
    when key == enter & chosen = item.0 then leave
    when key == enter then call answer run(chosen)
    when key == escape then leave
    otherwise nop                        /* any other key does nothing */
  end
  if chosen <> was then do
    call show was, 0
    call show chosen, 1
  end
end
call SysCurPos first + item.0 + 3, 0
call SysCurState 'ON'
say 'The menu has ended.'
exit

/* show n, marked: item n on its row, with the marker when it is chosen. */
show: procedure expose item. first
  parse arg n, marked
  call SysCurPos first + n - 1, 2
  if marked then call charout , '> 'item.n' <'
  else call charout , '  'item.n'  '
  return

/* answer text: the text on the answer row, below the items. */
answer: procedure expose item. first
  parse value SysTextScreenSize() with . columns
  call SysCurPos first + item.0 + 1, 0
  call charout , left(arg(1), columns - 1)
  return

run: procedure
  select
    when arg(1) = 1 then do
      call SysFileTree '*', 'files.', 'FO'
      return 'This folder holds' files.0 'files.'
    end
    when arg(1) = 2 then do
      parse value SysTextScreenSize() with rows columns
      return 'The terminal has' rows 'rows of' columns 'columns.'
    end
    otherwise
      return 'The kernel is version' SysVeskVer()'.'
  end
