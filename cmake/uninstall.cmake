# SPDX-License-Identifier: MIT
# Removes what `make install` put in place, as its list in the installed tree
# names it: cmake -DPREFIX=/usr/local [-DDESTDIR=/stage] -P cmake/uninstall.cmake
# Each listed file and link is removed, then the list; of the folders only the
# project's own (share/vormelak, share/doc/vormelak and theirs) go, and only
# when nothing else is left in them. Runs ldconfig afterwards when the
# machine's own tree was changed (no DESTDIR).
if(NOT DEFINED PREFIX)
  message(FATAL_ERROR "give the install prefix: -DPREFIX=...")
endif()
if(NOT DEFINED DESTDIR)
  set(DESTDIR "$ENV{DESTDIR}")
endif()
set(root "${DESTDIR}${PREFIX}")
set(manifest "${root}/share/vormelak/installed-files")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "nothing to uninstall: ${manifest} is not there")
endif()
set(own "${root}/share/vormelak" "${root}/share/doc/vormelak")

file(STRINGS "${manifest}" paths)
set(folders "")
foreach(path IN LISTS paths)
  # Everything the install puts in place lies under the prefix; a line naming
  # anything else is not of this list's making and is left alone.
  string(FIND "${path}" "${PREFIX}/" at)
  if(NOT IS_ABSOLUTE "${path}" OR NOT at EQUAL 0 OR path MATCHES "(^|/)\\.\\.(/|$)")
    message(WARNING "left alone, not under ${PREFIX}: ${path}")
    continue()
  endif()
  set(file "${DESTDIR}${path}")
  if(IS_DIRECTORY "${file}" AND NOT IS_SYMLINK "${file}")
    message(WARNING "left alone, it is a folder now: ${file}")
    continue()
  endif()
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    file(REMOVE "${file}")
    message(STATUS "Removed: ${file}")
  endif()
  # The project's own folders on the way to the file.
  foreach(top IN LISTS own)
    string(FIND "${file}" "${top}/" at)
    if(at EQUAL 0)
      get_filename_component(folder "${file}" DIRECTORY)
      while(NOT folder STRLESS top)
        list(APPEND folders "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
      endwhile()
    endif()
  endforeach()
endforeach()

# Longest first, so that a folder's subfolders go before it.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}" AND left STREQUAL "")
    file(REMOVE_RECURSE "${folder}")
    message(STATUS "Removed the empty folder: ${folder}")
  endif()
endforeach()

if(DESTDIR STREQUAL "")
  execute_process(COMMAND ldconfig)
endif()
