# SPDX-License-Identifier: MIT
# Libraries the host layer links against.

# Profiles are SQLite databases (src/host/linux/profiles/prf_profiles.cpp and the file
# layer under them, prf_vfs.cpp).
find_package(SQLite3 REQUIRED)
target_link_libraries(vormelak_core PUBLIC SQLite::SQLite3)
