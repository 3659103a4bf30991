# SPDX-License-Identifier: MIT
# What `make install` and the Debian package put where.
#
# The library goes where the interpreter's loader finds it (LIBDIR: lib under
# /usr/local, lib/<multiarch> under /usr), the default message file where the
# library looks for it (LIBDIR/../share/vormelak or LIBDIR/../../share/vormelak
# from the loaded file), the man pages, the docs and the examples under share/.
# Everything a user needs is the component Runtime; the package holds only it.
# The folders are GNUInstallDirs' (included before).

set(VORMELAK_DATADIR ${CMAKE_INSTALL_DATADIR}/vormelak)

install(TARGETS vormelak LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
# The interpreter opens the module again under its registered name, VORMELAK.
install(FILES ${CMAKE_BINARY_DIR}/libVORMELAK.so DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
install(FILES ${VORMELAK_MESSAGE_FILE} DESTINATION ${VORMELAK_DATADIR} COMPONENT Runtime)
# The manual pages, kept in docs/man: the overview vormelak.7 in section 7 and
# one page per function in section 3rexx (SysFileTree.3rexx, ...), which man
# finds under man3. The folder holds those pages only (the test
# docs_manual_pages_open sees to it), so its listing is the list.
file(GLOB VORMELAK_FUNCTION_PAGES ${VORMELAK_MAN_DIR}/*.3rexx)

option(VORMELAK_DEBIAN_PACKAGE "Lay out the install as the Debian package holds it" OFF)
if(NOT VORMELAK_DEBIAN_PACKAGE)
  install(FILES ${VORMELAK_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man7 COMPONENT Runtime)
  install(FILES ${VORMELAK_FUNCTION_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT Runtime)
  install(FILES README.md CHANGELOG.md SECURITY.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
  # The manual pages' folder holds no doc: without its exclusion it would be
  # made, empty, and left behind by an uninstall.
  install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT Runtime FILES_MATCHING PATTERN "*.md"
          PATTERN man EXCLUDE)
  install(FILES bench/README.md bench/report.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/bench COMPONENT Runtime)
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT Runtime)
else()
  # As Debian has them: manual pages, the changelogs and every doc over 4 KiB
  # compressed, the licence as the copyright file, only the users' docs (not
  # the fuzzing notes nor the benchmark report), and lintian's overrides.
  set(gz ${CMAKE_BINARY_DIR}/debian)
  set(VORMELAK_GZIPPED "")
  function(vormelak_gzip source target)
    add_custom_command(OUTPUT ${gz}/${target}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${gz}
      COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh ${source} ${gz}/${target}
      DEPENDS ${source} VERBATIM)
    set(VORMELAK_GZIPPED ${VORMELAK_GZIPPED} ${gz}/${target} PARENT_SCOPE)
  endfunction()
  vormelak_gzip(${VORMELAK_MANPAGE} vormelak.7.gz)
  foreach(page IN LISTS VORMELAK_FUNCTION_PAGES)
    get_filename_component(name ${page} NAME)
    vormelak_gzip(${page} ${name}.gz)
  endforeach()
  foreach(doc README.md SECURITY.md docs/reference.md docs/host.md)
    get_filename_component(name ${doc} NAME)
    vormelak_gzip(${PROJECT_SOURCE_DIR}/${doc} ${name}.gz)
  endforeach()
  vormelak_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog.gz)
  vormelak_gzip(${PROJECT_SOURCE_DIR}/debian/changelog changelog.Debian.gz)
  add_custom_target(vormelak_debian_files ALL DEPENDS ${VORMELAK_GZIPPED})
  install(FILES ${gz}/vormelak.7.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man7 COMPONENT Runtime)
  foreach(page IN LISTS VORMELAK_FUNCTION_PAGES)
    get_filename_component(name ${page} NAME)
    install(FILES ${gz}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT Runtime)
  endforeach()
  install(FILES ${gz}/README.md.gz ${gz}/SECURITY.md.gz ${gz}/changelog.gz ${gz}/changelog.Debian.gz
          debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
  install(FILES ${gz}/reference.md.gz ${gz}/host.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT Runtime)
  install(FILES debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME vormelak COMPONENT Runtime)
  # Stripped as Debian strips: without the compilers' identification notes.
  install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libvormelak.so\" COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT Runtime)
  # The examples are small enough to stay uncompressed, ready to copy and run.
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT Runtime)
endif()
# The loader's cache is for the machine's own library folders, not a staging
# copy; the Debian package runs ldconfig through its trigger instead.
if(NOT VORMELAK_DEBIAN_PACKAGE)
  install(CODE "if(\"\$ENV{DESTDIR}\" STREQUAL \"\")\n  execute_process(COMMAND ldconfig)\nendif()"
          COMPONENT Runtime)
endif()

# Last: the list of what this install put in place, kept in the installed tree
# itself, so that cmake/uninstall.cmake removes exactly that, from any checkout.
install(CODE "set(VORMELAK_MANIFEST \"\${CMAKE_INSTALL_PREFIX}/${VORMELAK_DATADIR}/installed-files\")"
        COMPONENT Manifest)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/write_manifest.cmake COMPONENT Manifest)
