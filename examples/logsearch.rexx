/* SPDX-License-Identifier: MIT */
/* logsearch.rexx: the lines of a set of log files that hold any of several
   words, in any case, each with its file's name and its line number in front,
   as "grep -H -n -i -F -e word ..." prints them. Exits 1 when no line matches.
   Usage: regina logsearch.rexx files word [word ...]
   e.g.   regina logsearch.rexx 'app*.log' error timeout */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs

parse arg spec words
if words = '' then do
  say 'usage: logsearch.rexx files word [word ...]'
  exit 2
end

call SysFileTree spec, 'files.', 'FO'    /* the files, full names only */
matched = 0
do f = 1 to files.0
  /* Each word's lines, numbered (N); a line that holds several words is
     kept once, under its number. */
  numbers = ''
  text. = ''
  do w = 1 to words(words)
    if SysFileSearch(word(words, w), files.f, 'hits.', 'N') <> 0 then leave
    do h = 1 to hits.0
      parse var hits.h number line
      if text.number == '' then numbers = insert_number(numbers, number)
      text.number = line
    end
  end
  do n = 1 to words(numbers)
    number = word(numbers, n)
    say files.f':'number':'text.number
  end
  matched = matched + words(numbers)
end
exit matched = 0

/* insert_number list, number: the ascending list with the number put in. */
insert_number: procedure
  parse arg list, number
  do i = 1 to words(list)
    if word(list, i) > number then return subword(list, 1, i - 1) number subword(list, i)
  end
  return strip(list number)
