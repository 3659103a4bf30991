// SPDX-License-Identifier: MIT
// Directory search and full names.
#pragma once

#include <cstdint>

#include "host/file_records.h"

namespace linux_host {

APIRET DosFindFirst(const char* spec, HDIR* handle, std::uint32_t attributes, void* buffer, std::uint32_t size,
                    std::uint32_t* count, std::uint32_t level);
APIRET DosFindNext(HDIR handle, void* buffer, std::uint32_t size, std::uint32_t* count);
APIRET DosFindClose(HDIR handle);
APIRET DosQueryPathInfo(const char* name, std::uint32_t level, void* buffer, std::uint32_t size);

// Whether the search keeps what it read of a directory for the search that
// follows it (on by default; the benchmark compares both ways).
void SetSearchCache(bool on);

}  // namespace linux_host
