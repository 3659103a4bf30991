/* SPDX-License-Identifier: MIT */
/* launcher.rexx: installs a launcher for a REXX script in the desktop's
   application menu and on the desktop, or removes both again. The launcher
   runs the script with regina in a terminal.
   Usage: regina launcher.rexx install [script]   (tour.rexx beside this one)
          regina launcher.rexx remove */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs

/* The identifiers find the two objects again, wherever they were made. */
menu_id = '<VORMELAK_TOUR>'
desktop_id = '<VORMELAK_TOUR_DESKTOP>'

parse arg command script
select
  when command = 'install' then do
    if script = '' then do
      parse source . . me
      script = left(me, lastpos('/', me))'tour.rexx'
    end
    script = stream(strip(script), 'C', 'QUERY EXISTS')   /* its full name */
    if script = '' then do
      say 'launcher: there is no such script'
      exit 1
    end
    /* Exec takes the path in double quotes; a few characters would need
       escapes there, and such a path is refused rather than guessed at. */
    if verify(script, '"`$\%', 'M') > 0 then do
      say 'launcher: the path of the script holds one of " ` $ \ %'
      exit 1
    end
    setup = 'Exec=regina "'escaped(script)'";Terminal=true;Icon=utilities-terminal;' ||,
      'Categories=Utility;Comment=A tour of the VORMELAK functions;'
    /* R: a launcher installed before is replaced, so installing twice is
       the same as installing once. */
    made = SysCreateObject('Application', 'VORMELAK tour', '<APPLICATIONS>', setup'OBJECTID='menu_id, 'R')
    say 'In the application menu:' word('failed installed', made + 1)
    made = SysCreateObject('Application', 'VORMELAK tour', '<DESKTOP>', setup'OBJECTID='desktop_id, 'R')
    say 'On the desktop:' word('failed installed', made + 1)
  end
  when command = 'remove' then do
    say 'From the application menu:' word('none removed', SysDestroyObject(menu_id) + 1)
    say 'From the desktop:' word('none removed', SysDestroyObject(desktop_id) + 1)
  end
  otherwise
    say 'usage: launcher.rexx install [script] | remove'
    exit 2
end
exit 0

/* escaped text: the text as a value of a setup string, where ^ stands
   before ; , and ^ to keep them in the value. */
escaped: procedure
  parse arg text
  out = ''
  do i = 1 to length(text)
    c = substr(text, i, 1)
    if pos(c, ';,^') > 0 then out = out'^'
    out = out || c
  end
  return out
