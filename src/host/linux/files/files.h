// SPDX-License-Identifier: MIT
// Files: open with share modes, read, close, and the information levels.
#pragma once

#include <cstdint>

#include "host/file_records.h"

namespace linux_host {

APIRET DosOpen(const char* name, HFILE* handle, std::uint32_t* action, std::uint64_t size, std::uint32_t attribute,
               std::uint32_t openFlags, std::uint32_t openMode, void* eaop);
APIRET DosClose(HFILE handle);
APIRET DosRead(HFILE handle, void* buffer, std::uint32_t length, std::uint32_t* actual);
APIRET DosQueryFileInfo(HFILE handle, std::uint32_t level, void* info, std::uint32_t size);
APIRET DosSetFileInfo(HFILE handle, std::uint32_t level, void* info, std::uint32_t size);

}  // namespace linux_host
