/* A tour of the VORMELAK library: what it can do so far. */
call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'
call SysLoadFuncs
say 'VORMELAK loaded.'

/* ---- steps of the tour are added here as functions land ---- */

/* SysFileSearch: the lines of a text file that hold a string; N numbers them. */
parse source . . tour_file
if SysFileSearch('sysfilesearch', tour_file, 'hits.', 'N') = '0' then do
  say 'SysFileSearch finds' hits.0 'lines of this tour that name it, the first:'
  say '  ' hits.1
end

call SysDropFuncs
say 'VORMELAK dropped; the tour is over.'
