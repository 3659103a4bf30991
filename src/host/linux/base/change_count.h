// SPDX-License-Identifier: MIT
// The count of changes the host made to directories and entries: the changing
// system calls and the profiles' file layer each add one, and whoever keeps
// what it read of a directory (the directory search) reads the count to see
// whether that is still current.
#pragma once

#include <cstdint>

namespace linux_host {

// Adds one change; safe in a signal handler.
void NoteChange();

// The changes noted so far.
std::uint64_t ChangeCount();

}  // namespace linux_host
