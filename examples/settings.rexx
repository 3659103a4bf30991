/* SPDX-License-Identifier: MIT */
/* settings.rexx: a script that keeps its settings in the user profile. The
   first run finds none and takes the defaults; what is set stays for the next
   runs; the profile also counts the runs.
   Usage: regina settings.rexx                  shows the settings
          regina settings.rexx set NAME VALUE   sets one (a name of the defaults)
          regina settings.rexx list             what the profile holds, as NAME=VALUE
          regina settings.rexx reset            forgets them all */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs

app = 'SettingsExample'
names = 'Colour Editor Lines'            /* the settings and their defaults */
defaults = 'blue nano 25'

parse arg command name value
select
  when command = '' then do
    /* A query of a key that is not there gives ERROR:. */
    runs = SysIni('USER', app, 'Runs')
    if runs == 'ERROR:' then runs = 0
    call SysIni 'USER', app, 'Runs', runs + 1
    say 'Run number' runs + 1'.'
    do i = 1 to words(names)
      key = word(names, i)
      setting = SysIni('USER', app, key)
      if setting == 'ERROR:' then say ' ' key '=' word(defaults, i) '(default)'
      else say ' ' key '=' setting
    end
  end
  when command = 'set' & wordpos(name, names) > 0 & value <> '' then do
    if SysIni('USER', app, name, value) == 'ERROR:' then do
      say 'The profile refused the setting.'
      exit 1
    end
    say name 'is now' value
  end
  when command = 'list' then do
    call SysIni 'USER', app, 'ALL:', 'keys'
    do i = 1 to keys.0
      say keys.i'='SysIni('USER', app, keys.i)
    end
  end
  when command = 'reset' then do
    call SysIni 'USER', app, 'DELETE:'
    say 'The settings are back to their defaults.'
  end
  otherwise
    say 'usage: settings.rexx [set NAME VALUE | list | reset], NAME one of' names
    exit 2
end
