# SPDX-License-Identifier: MIT
# Run at install time, after every installed file: writes VORMELAK_MANIFEST (a
# path under the install prefix) with one installed path a line, as the
# machine will see it (without DESTDIR). Paths an earlier install listed there
# stay listed, so an uninstall also removes what an older version put in place.
set(destdir "$ENV{DESTDIR}")
set(manifest "${destdir}${VORMELAK_MANIFEST}")
set(paths "")
if(EXISTS "${manifest}")
  file(STRINGS "${manifest}" paths)
endif()
string(LENGTH "${destdir}" skip)
foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  if(NOT destdir STREQUAL "")
    string(FIND "${path}" "${destdir}/" at)
    if(at EQUAL 0)
      string(SUBSTRING "${path}" ${skip} -1 path)
    endif()
  endif()
  list(APPEND paths "${path}")
endforeach()
list(APPEND paths "${VORMELAK_MANIFEST}")
list(REMOVE_DUPLICATES paths)
list(SORT paths)
list(JOIN paths "\n" text)
file(WRITE "${manifest}" "${text}\n")
message(STATUS "Listed what was installed: ${manifest}")
