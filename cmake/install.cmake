# SPDX-License-Identifier: MIT
# What `make install` and the Debian package put where.
#
# The library goes where the interpreter's loader finds it (LIBDIR: lib under
# /usr/local, lib/<multiarch> under /usr), the default message file where the
# library looks for it (LIBDIR/../share/vormelak or LIBDIR/../../share/vormelak
# from the loaded file), the man page, the users' docs and the examples under
# share/. `make install` strips the library (cmake --install --strip). The
# folders are GNUInstallDirs' (included before).

set(VORMELAK_DATADIR ${CMAKE_INSTALL_DATADIR}/vormelak)

install(TARGETS vormelak LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
# The interpreter opens the module again under its registered name, VORMELAK.
install(FILES ${CMAKE_BINARY_DIR}/libVORMELAK.so DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
install(FILES ${VORMELAK_MESSAGE_FILE} DESTINATION ${VORMELAK_DATADIR} COMPONENT Runtime)
# The man page, kept as docs/vormelak.7, and for each function a page of one
# `.so` line that opens it, so that `man SysFileTree` finds it. Their names
# come from the one list of the functions, src/frame/entries.h.
file(READ ${PROJECT_SOURCE_DIR}/src/frame/entries.h VORMELAK_ENTRIES)
string(REGEX MATCHALL "ENTRY\\(\"[A-Za-z]+\"" VORMELAK_ENTRY_ROWS "${VORMELAK_ENTRIES}")
set(VORMELAK_ALIAS_PAGES "")
foreach(row IN LISTS VORMELAK_ENTRY_ROWS)
  string(REGEX REPLACE "ENTRY\\(\"([A-Za-z]+)\"" "\\1" name "${row}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/man/${name}.7 CONTENT ".so man7/vormelak.7\n")
  list(APPEND VORMELAK_ALIAS_PAGES ${CMAKE_BINARY_DIR}/man/${name}.7)
endforeach()

# The Debian package (debian/rules) installs the same tree, and debhelper
# then does what Debian does to it: strips the library (its symbols go into
# the -dbgsym package), compresses the manual pages and the larger docs,
# installs the changelogs, the copyright file and lintian's overrides, and
# runs ldconfig through a trigger.
option(VORMELAK_DEBIAN_PACKAGE "Install for the Debian package, which debhelper completes" OFF)
install(FILES ${VORMELAK_MANPAGE} ${VORMELAK_ALIAS_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man7
        COMPONENT Runtime)
# Only the users' docs: not the fuzzing notes nor the benchmark report, which
# are for those who work on the library. The README's links into docs/ hold
# in the installed tree too.
install(FILES README.md SECURITY.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
install(FILES docs/reference.md docs/host.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT Runtime)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT Runtime)
if(NOT VORMELAK_DEBIAN_PACKAGE)
  # The package has these as its changelog and copyright files.
  install(FILES CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
  # The loader's cache is for the machine's own library folders, not a
  # staging copy.
  install(CODE "if(\"\$ENV{DESTDIR}\" STREQUAL \"\")\n  execute_process(COMMAND ldconfig)\nendif()"
          COMPONENT Runtime)
endif()

# Last: the list of what this install put in place, kept in the installed tree
# itself, so that cmake/uninstall.cmake removes exactly that, from any checkout
# (the package has dpkg's list instead).
if(NOT VORMELAK_DEBIAN_PACKAGE)
  install(CODE "set(VORMELAK_MANIFEST \"\${CMAKE_INSTALL_PREFIX}/${VORMELAK_DATADIR}/installed-files\")"
          COMPONENT Manifest)
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/write_manifest.cmake COMPONENT Manifest)
endif()
