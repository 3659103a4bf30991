// SPDX-License-Identifier: MIT
// The profiles family's host entries: profiles as SQLite databases
// (prf_profiles).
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

}  // namespace linux_host
