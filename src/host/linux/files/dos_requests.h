// SPDX-License-Identifier: MIT
// Single file and directory requests and the time of day.
#pragma once

#include <cstdint>

#include "host/request_records.h"

namespace linux_host {

APIRET DosDelete(const char* name);
APIRET DosCreateDir(const char* name, void* eaop);
APIRET DosDeleteDir(const char* name);
APIRET DosSearchPath(std::uint32_t control, const char* path, const char* name, char* buffer, std::uint32_t size);
APIRET DosGetDateTime(DATETIME* now);

}  // namespace linux_host
