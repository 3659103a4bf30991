# SPDX-License-Identifier: MIT
# What `make install` and the Debian package put where.
#
# The library goes where the interpreter's loader finds it (LIBDIR: lib under
# /usr/local, lib/<multiarch> under /usr), the default message file where the
# library looks for it (LIBDIR/../share/vormelak or LIBDIR/../../share/vormelak
# from the loaded file), the man pages, the users' docs and the examples under
# share/. `make install` strips the library (cmake --install --strip). The
# folders are GNUInstallDirs' (included before).

set(VORMELAK_DATADIR ${CMAKE_INSTALL_DATADIR}/vormelak)

install(TARGETS vormelak LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
# For scripts that load the module as VORMELAK, the name the functions are
# registered under when the library cannot tell the name it was loaded as.
install(FILES ${CMAKE_BINARY_DIR}/libVORMELAK.so DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
install(FILES ${VORMELAK_MESSAGE_FILE} DESTINATION ${VORMELAK_DATADIR} COMPONENT Runtime)
# The manual pages, kept in docs/man: the overview vormelak.7 in section 7 and
# one page per function in section 3rexx (SysFileTree.3rexx, ...), which man
# finds under man3. The folder holds those pages only (the test
# docs_manual_pages_open sees to it), so its listing is the list.
file(GLOB VORMELAK_FUNCTION_PAGES ${VORMELAK_MAN_DIR}/*.3rexx)

# The Debian package (debian/rules) installs the same tree, and debhelper
# then does what Debian does to it: strips the library (its symbols go into
# the -dbgsym package), compresses the manual pages and the larger docs,
# installs the changelogs, the copyright file and lintian's overrides, and
# runs ldconfig through a trigger.
option(VORMELAK_DEBIAN_PACKAGE "Install for the Debian package, which debhelper completes" OFF)
install(FILES ${VORMELAK_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man7 COMPONENT Runtime)
install(FILES ${VORMELAK_FUNCTION_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT Runtime)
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
