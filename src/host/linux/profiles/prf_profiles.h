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

// Writers waiting for a profile's write lock hold a ticket: a shared
// open-file-description lock on one byte of the file, beyond SQLite's own lock
// bytes (0x40000000 and the 511 above it; locks never touch the data), whose
// place tells when the wait began: the byte TicketBase + the step of the
// monotonic clock (milliseconds / TicketMs) modulo TicketCount, a cycle of
// 16 s, more than any wait lasts. A writer asks for the lock only once no
// ticket of an earlier step (of the last BusyTimeoutMs / 2) is held, so
// writers of all processes get it in the order they began to wait.
constexpr std::int64_t ProfileTicketBase = 0x40000000 + 4096;
constexpr std::int64_t ProfileTicketCount = 4096;
constexpr std::int64_t ProfileTicketMs = 4;

// Closes the connections the host keeps open for speed to profiles that no
// open handle names (the next call opens them again); tests close them before
// they compare the descriptors a process holds.
void CloseIdleProfiles();

}  // namespace linux_host
