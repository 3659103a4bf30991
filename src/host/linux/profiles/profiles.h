// SPDX-License-Identifier: MIT
// Profiles as SQLite databases.
#pragma once

#include <cstdint>

#include "host/profile_records.h"

namespace linux_host {

bool PrfQueryProfile(HAB anchor, PRFPROFILE* profile);
HINI PrfOpenProfile(HAB anchor, const char* name);
bool PrfQueryProfileData(HINI profile, const char* application, const char* key, void* buffer, std::uint32_t* size);
bool PrfWriteProfileData(HINI profile, const char* application, const char* key, const void* data,
                         std::uint32_t length);
bool PrfCloseProfile(HINI profile);

// Closes the connections the host keeps open for speed to profiles that no
// open handle names (the next call opens them again); tests close them before
// they compare the descriptors a process holds.
void CloseIdleProfiles();

}  // namespace linux_host
