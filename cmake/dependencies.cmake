# Libraries the host layer links against.

# Profiles are SQLite databases (src/host/profiles.cpp).
find_package(SQLite3 REQUIRED)
target_link_libraries(vormelak_core PUBLIC SQLite::SQLite3)
