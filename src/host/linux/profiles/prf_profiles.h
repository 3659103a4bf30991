// SPDX-License-Identifier: MIT
// Profiles as SQLite databases (the entries are in profiles.h): the
// connections the host keeps open.
#pragma once

namespace linux_host {

// Closes the connections the host keeps open for speed to profiles that no
// open handle names (the next call opens them again); tests close them before
// they compare the descriptors a process holds.
void CloseIdleProfiles();

}  // namespace linux_host
