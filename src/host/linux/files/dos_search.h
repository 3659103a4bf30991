// SPDX-License-Identifier: MIT
// Directory search and full names (the entries are in files.h).
#pragma once

namespace linux_host {

// Whether the search keeps what it read of a directory for the search that
// follows it (on by default; the benchmark compares both ways).
void SetSearchCache(bool on);

}  // namespace linux_host
