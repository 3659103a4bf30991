# SPDX-License-Identifier: MIT
# The Debian runtime package, made by `make package` with CPack from a build
# configured for the prefix /usr: the library and its VORMELAK link in
# /usr/lib/<multiarch>, the message file in /usr/share/vormelak, the man page,
# the docs and the examples. Its version is the project's.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vormelak)
set(CPACK_PACKAGE_VENDOR "The VORMELAK developers")
# The project's own address, which the README names; no Homepage field, as the
# project has no web site.
set(CPACK_PACKAGE_CONTACT "The VORMELAK developers <maintainers@vormelak.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "external functions for REXX scripts: files, profiles, terminal, desktop")
set(CPACK_PACKAGE_DESCRIPTION
    "VORMELAK is a library of 31 external functions for the Regina REXX
interpreter (SysFileTree, SysFileSearch, SysIni, SysGetKey, SysCreateObject
and the others): directory trees with dates, sizes and attributes, text-file
search, profiles kept in SQLite files, the terminal's screen, cursor and
keys, drive space, extended attributes, message catalogs and freedesktop.org
desktop entries. A script registers SysLoadFuncs from the module vormelak
and calls it.")
# Only what a user needs: not the list that `make install` keeps for uninstalling.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Runtime;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries it links (libc6, libsqlite3-0, libstdc++6, libgcc-s1)
# come in CPACK_DEBIAN_PACKAGE_DEPENDS from tools/deb-depends.sh, which `make
# package` runs (CPack's own search would add maintainer scripts calling
# ldconfig); ldconfig runs through the trigger of debian/triggers. The
# interpreter is recommended, as the library is of no use without one but
# needs none to install.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS regina-rexx)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
