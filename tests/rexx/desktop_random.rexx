/* Random setup strings and titles, with desktop-file-validate as the judge:
   each call gives "0" and writes nothing, or "1" and an entry the validator
   accepts without an error. The seed is fixed, so a failure can be repeated;
   VORMELAK_RANDOM_CASES and VORMELAK_RANDOM_SEED change the run. */
call load
here = directory()
call value 'HOME', here'/home', 'ENVIRONMENT'
call value 'XDG_DATA_HOME', here'/data', 'ENVIRONMENT'
call value 'XDG_CONFIG_HOME', here'/config', 'ENVIRONMENT'
cases = value('VORMELAK_RANDOM_CASES',, 'ENVIRONMENT')
if \datatype(cases, 'W') then cases = 300
seed = value('VORMELAK_RANDOM_SEED',, 'ENVIRONMENT')
if \datatype(seed, 'W') then seed = 14
call random , , seed

/* The pieces setup strings are made of: keys of every kind, values the
   validator accepts and values it rejects, escapes and awkward bytes. */
keys = 'Exec exec EXEC Terminal Icon Icon[de] Categories Comment Comment[de] Name Name[fr] GenericName',
       'GenericName[de] NoDisplay Hidden OnlyShowIn NotShowIn MimeType Keywords Keywords[de] Version Path',
       'TryExec StartupNotify StartupWMClass URL Actions DBusActivatable PrefersNonDefaultGPU Implements Type',
       'TITLE title OBJECTID objectid ICONPOS X-Foo X-Foo[de] X-Vormelak-ObjectId a-b SingleMainWindow',
       'Exec[de] OBJECTID[x] Name[] Name[d e] a_b'
k.0 = words(keys)
do i = 1 to k.0
  k.i = word(keys, i)
end
v.1 = 'nano'; v.2 = 'true'; v.3 = 'false'; v.4 = 'yes'; v.5 = '1.0'; v.6 = '1.5'
v.7 = 'nano %f'; v.8 = 'x %'; v.9 = 'echo $HOME'; v.10 = '"a b"'; v.11 = 'rel/x.png'; v.12 = '/abs/x.png'
v.13 = 'x.png'; v.14 = 'Utility'; v.15 = 'TextEditor'; v.16 = 'Foo'; v.17 = 'GNOME'; v.18 = 'text/plain'
v.19 = 'foo'; v.20 = '^;'; v.21 = '^,'; v.22 = ','; v.23 = '^^'; v.24 = '\'; v.25 = '='; v.26 = '['
v.27 = ']'; v.28 = "'"; v.29 = '"'; v.30 = '0a'x; v.31 = '09'x; v.32 = 'ä€'; v.33 = 'ff'x; v.34 = '<ID>'
v.35 = '<ID2>'; v.36 = ''; v.37 = ' '; v.38 = 'X-Mine'; v.39 = 'Screensaver'; v.40 = '%U'; v.41 = 'nano %u %f'
v.42 = 'accessories-text-editor'; v.43 = 'https://example.org/'; v.44 = 'Application'; v.45 = 'Link'
v.46 = '00'x; v.47 = '01'x; v.48 = '\n'; v.49 = '"a\"b"'; v.50 = '~'; v.51 = 'KDE'; v.52 = 'inode/directory'
v.53 = '%%'; v.54 = 'c3'x; v.55 = ';'; v.56 = 'Directory'; v.0 = 56
t.1 = 'Title'; t.2 = 'My Editor'; t.3 = '../x'; t.4 = 'a/b'; t.5 = '..'; t.6 = 'x'; t.7 = 'ä€ Titel'
t.8 = 'two'||'0a'x||'lines'; t.9 = '[Desktop Entry]'; t.10 = 'q"u''o=te'; t.11 = '.'; t.12 = 'ff'x
t.13 = ' lead'; t.14 = 'tab'||'09'x; t.15 = 'back\slash'; t.16 = 'org.example.App'; t.0 = 16
classes = 'Application Application Application Application Link Folder'
/* Values that suit their key, so that many entries are made and judged. */
good. = 'plain text'
good.EXEC = 'nano|nano %f|x "a b" %U|echo "\$HOME"|run --opt=1 %%'
good.TERMINAL = 'true|false'
good.NODISPLAY = good.TERMINAL
good.HIDDEN = good.TERMINAL
good.STARTUPNOTIFY = good.TERMINAL
good.PREFERSNONDEFAULTGPU = good.TERMINAL
good.DBUSACTIVATABLE = 'false'
good.ICON = 'accessories-text-editor|/usr/share/icons/x.png|x.PNG'
good.CATEGORIES = 'Utility,TextEditor|Game|X-Mine,Office|'
good.ONLYSHOWIN = 'GNOME|KDE,XFCE|X-Mine'
good.NOTSHOWIN = good.ONLYSHOWIN
good.MIMETYPE = 'text/plain|inode/directory,x-scheme-handler/http'
good.KEYWORDS = 'edit,text|one'
good.IMPLEMENTS = 'org.example.Iface'
good.VERSION = '1.0|1.4'
good.URL = 'https://example.org/|file:///tmp'
good.OBJECTID = '<ID>|<ID2>|<a b>'
good.ACTIONS = ''

made = 0
refused = 0
do n = 1 to cases
  setup = random_setup()
  title = random_title()
  class = word(classes, random(1, words(classes)))
  place = here'/case'n
  call SysMkDir place
  index = read_file(here'/data/vormelak/objects')
  result = SysCreateObject(class, title, place, setup)
  what = 'case' n':' class c2x(title) c2x(setup)
  address system 'cd' quoted(place) '&& find . -mindepth 1 | sort' with output stem found.
  if result == 0 then do
    refused = refused + 1
    if \ok(what 'gives 0 and writes nothing', found.0 = 0 & read_file(here'/data/vormelak/objects') == index) then
      do i = 1 to found.0; say '    left:' found.i; end
  end
  else do
    made = made + 1
    call check what 'gives 0 or 1', result, 1
    if class == 'Folder' then entry = place'/'title'/.directory'
    else entry = place'/'substr(found.1, 3)
    expected = 1 + (class == 'Folder')
    call check what 'makes one entry', found.0, expected
    if \ok(what 'validates', validates(entry)) then say '    ' entry
    /* An object with an identifier is found again, and may go. */
    call check what 'is destroyed', SysDestroyObject(entry_object(entry)), 1
  end
end
say 'random cases:' cases', made' made', refused' refused
call ok 'both outcomes occur', made > cases % 10 & refused > cases % 10
exit done()

random_setup: procedure expose k. v. good.
  pairs = random(0, 4)
  s = ''
  do p = 1 to pairs
    if random(1, 25) = 1 then do
      s = s || random_value() || ';'  /* a pair without '=' */
      iterate
    end
    i = random(1, k.0)
    key = k.i
    if random(1, 3) > 1 then value = good_value(key)
    else do
      value = random_value()
      if random(1, 4) = 1 then value = value || ',' || random_value()
    end
    s = s || key'='value
    if p < pairs | random(0, 1) then s = s';'
  end
  return s

good_value: procedure expose good. v.
  parse upper arg key '[' .
  choices = good.key
  n = countstr('|', choices) + 1
  pick = random(1, n)
  do pick
    parse var choices value '|' choices
  end
  /* Now and then characters any text may hold, escaped as setup strings need. */
  if random(1, 3) = 1 & wordpos(key, 'COMMENT NAME GENERICNAME TITLE X-FOO') > 0 then
    value = value || word('^; ^, ^^ = [ ] '' " ä€ \', random(1, 10))
  return value

random_value: procedure expose v.
  value = ''
  do random(1, 3)
    i = random(1, v.0)
    value = value || v.i
  end
  return value

random_title: procedure expose t.
  i = random(1, t.0)
  title = t.i
  if random(1, 3) = 1 then do
    i = random(1, t.0)
    title = title || t.i
  end
  return title

/* The object of an entry: the folder of a .directory, else the entry itself. */
entry_object: procedure
  parse arg entry
  if right(entry, 11) == '/.directory' then return left(entry, length(entry) - 11)
  return entry

read_file: procedure
  parse arg file
  if stream(file, 'c', 'query exists') == '' then return ''
  text = charin(file, 1, chars(file))
  call stream file, 'c', 'close'
  return text

quoted: procedure
  parse arg text
  return "'"changestr("'", text, "'\''")"'"

validates: procedure
  parse arg file
  address system 'desktop-file-validate' quoted(file) '2>&1' with output stem out.
  code = rc
  do i = 1 to out.0
    if pos('error', out.i) > 0 then do
      say '   ' out.i
      return 0
    end
  end
  return code = 0
