# What `make install` and the Debian package put where.
#
# The library goes where the interpreter's loader finds it (LIBDIR: lib under
# /usr/local, lib/<multiarch> under /usr), the default message file where the
# library looks for it (LIBDIR/../share/vormelak or LIBDIR/../../share/vormelak
# from the loaded file), the man page, the docs and the examples under share/.
# Everything a user needs is the component Runtime; the package holds only it.
# The folders are GNUInstallDirs' (included before).

set(VORMELAK_DATADIR ${CMAKE_INSTALL_DATADIR}/vormelak)

install(TARGETS vormelak LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
# The interpreter opens the module again under its registered name, VORMELAK.
install(FILES ${CMAKE_BINARY_DIR}/libVORMELAK.so DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
install(FILES ${VORMELAK_MESSAGE_FILE} DESTINATION ${VORMELAK_DATADIR} COMPONENT Runtime)
# The man page, made at build time from docs/reference.md.
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/reference.md)
  install(FILES ${CMAKE_BINARY_DIR}/vormelak.7 DESTINATION ${CMAKE_INSTALL_MANDIR}/man7 COMPONENT Runtime)
endif()
install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT Runtime FILES_MATCHING PATTERN "*.md")
install(FILES bench/README.md bench/report.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/bench COMPONENT Runtime)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT Runtime)

# The loader's cache is for the machine's own library folders, not a staging copy.
install(CODE "if(\"\$ENV{DESTDIR}\" STREQUAL \"\")\n  execute_process(COMMAND ldconfig)\nendif()"
        COMPONENT Runtime)

# Last: the list of what this install put in place, kept in the installed tree
# itself, so that cmake/uninstall.cmake removes exactly that, from any checkout.
install(CODE "set(VORMELAK_MANIFEST \"\${CMAKE_INSTALL_PREFIX}/${VORMELAK_DATADIR}/installed-files\")"
        COMPONENT Manifest)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/write_manifest.cmake COMPONENT Manifest)
