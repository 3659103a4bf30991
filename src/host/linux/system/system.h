// SPDX-License-Identifier: MIT
// The system family's host entries: memory and the hard-error switch
// (dos_memory); messages from message catalogs (dos_messages); system
// information and sleeping (dos_system); named pipes (dos_pipes).
#pragma once

#include <cstdint>

#include "host/host.h"
#include "host/system_records.h"

namespace linux_host {

APIRET DosAllocMem(void** address, std::uint64_t size, std::uint32_t flags);
APIRET DosFreeMem(void* address);
APIRET DosError(std::uint32_t flags);

APIRET DosGetMessage(const MessageInsert* inserts, std::uint32_t count, char* buffer, std::uint32_t size,
                     std::uint32_t number, const char* file, std::uint32_t* length);
APIRET DosQuerySysInfo(std::uint32_t first, std::uint32_t last, void* buffer, std::uint32_t size);
APIRET DosSleep(std::uint64_t milliseconds);
APIRET DosWaitNPipe(const char* name, std::uint32_t timeout);
APIRET DosQueryModuleName(char* buffer, std::uint32_t size);

}  // namespace linux_host
