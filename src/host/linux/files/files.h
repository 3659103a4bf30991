// SPDX-License-Identifier: MIT
// The files family's host entries: files opened with share modes, read and
// closed, with their information levels (dos_files); single file and
// directory requests and the time of day (dos_requests); the directory search
// and full names (dos_search); the drives: the map of letters, attachment
// types, space and volume labels (dos_drives).
#pragma once

#include <cstdint>

#include "host/drive_records.h"
#include "host/file_records.h"
#include "host/request_records.h"

namespace linux_host {

APIRET DosOpen(const char* name, HFILE* handle, std::uint32_t* action, std::uint64_t size, std::uint32_t attribute,
               std::uint32_t openFlags, std::uint32_t openMode, void* eaop);
APIRET DosClose(HFILE handle);
APIRET DosRead(HFILE handle, void* buffer, std::uint32_t length, std::uint32_t* actual);
APIRET DosQueryFileInfo(HFILE handle, std::uint32_t level, void* info, std::uint32_t size);
APIRET DosSetFileInfo(HFILE handle, std::uint32_t level, void* info, std::uint32_t size);

APIRET DosDelete(const char* name);
APIRET DosCreateDir(const char* name, void* eaop);
APIRET DosDeleteDir(const char* name);
APIRET DosSearchPath(std::uint32_t control, const char* path, const char* name, char* buffer, std::uint32_t size);
APIRET DosGetDateTime(DATETIME* now);

APIRET DosFindFirst(const char* spec, HDIR* handle, std::uint32_t attributes, void* buffer, std::uint32_t size,
                    std::uint32_t* count, std::uint32_t level);
APIRET DosFindNext(HDIR handle, void* buffer, std::uint32_t size, std::uint32_t* count);
APIRET DosFindClose(HDIR handle);
APIRET DosQueryPathInfo(const char* name, std::uint32_t level, void* buffer, std::uint32_t size);

APIRET DosQueryCurrentDisk(std::uint32_t* current, std::uint32_t* map);
APIRET DosQueryFSAttach(const char* device, std::uint32_t ordinal, std::uint32_t level, FSQBUFFER2* buffer,
                        std::uint32_t* length);
APIRET DosQueryFSInfo(std::uint32_t drive, std::uint32_t level, void* buffer, std::uint32_t size);

}  // namespace linux_host
