// The Linux implementations behind the host table, by family. Only the table
// (table.cpp) and the host's own files include this.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "host/drives.h"
#include "host/files.h"
#include "host/host.h"
#include "host/requests.h"

namespace linux_host {

// memory.cpp: memory, hard errors, anchor blocks
APIRET DosAllocMem(void** address, std::uint64_t size, std::uint32_t flags);
APIRET DosFreeMem(void* address);
APIRET DosError(std::uint32_t flags);
HAB WinInitialize(std::uint32_t options);
HAB WinQueryAnchorBlock(HWND window);
bool WinTerminate(HAB anchor);

// files.cpp: files
APIRET DosOpen(const char* name, HFILE* handle, std::uint32_t* action, std::uint64_t size,
               std::uint32_t attribute, std::uint32_t openFlags, std::uint32_t openMode, void* eaop);
APIRET DosClose(HFILE handle);
APIRET DosRead(HFILE handle, void* buffer, std::uint32_t length, std::uint32_t* actual);
APIRET DosQueryFileInfo(HFILE handle, std::uint32_t level, void* info, std::uint32_t size);
APIRET DosSetFileInfo(HFILE handle, std::uint32_t level, void* info, std::uint32_t size);

// attributes.cpp: the attribute word and the standard information level of an open file
APIRET QueryStandardInfo(int fd, FILESTATUS3* info);
APIRET SetStandardInfo(int fd, const FILESTATUS3* info);
void PackLocalTime(std::time_t when, FDATE* date, FTIME* time);
// Re-reads the time zone only when TZ changed since the last time.
void RefreshTimeZone();
// The extended attribute that keeps hidden, system and archive.
inline constexpr const char* AttributeXattr = "user.vormelak.attrib";
struct StoredAttributes {
    std::uint32_t word;
    struct timespec mtime;
};
// The attribute's text "0xHH SECONDS.NNNNNNNNN"; false when not of that form.
bool ParseStoredAttributes(const char* text, std::size_t length, StoredAttributes& stored);
// The attribute word from a file's stat data, its name (for the dot rule) and
// the attribute's text (`storedLength` < 0 when it has none).
std::uint32_t AttributeWord(const struct stat& st, const char* name, const char* stored,
                            std::ptrdiff_t storedLength);

// ea.cpp: the extended-attribute levels of an open file
APIRET QueryEasFromList(int fd, void* eaop, std::uint32_t size);
APIRET SetEas(int fd, void* eaop, std::uint32_t size);

// requests.cpp: file and directory requests
APIRET DosDelete(const char* name);
APIRET DosCreateDir(const char* name, void* eaop);
APIRET DosDeleteDir(const char* name);
APIRET DosSearchPath(std::uint32_t control, const char* path, const char* name, char* buffer,
                     std::uint32_t size);
APIRET DosGetDateTime(DATETIME* now);

// paths.cpp: raw source of the drive table
bool ReadMountTable(std::string& text);

// search.cpp: directory search and full names
APIRET DosFindFirst(const char* spec, HDIR* handle, std::uint32_t attributes, void* buffer,
                    std::uint32_t size, std::uint32_t* count, std::uint32_t level);
APIRET DosFindNext(HDIR handle, void* buffer, std::uint32_t size, std::uint32_t* count);
APIRET DosFindClose(HDIR handle);
APIRET DosQueryPathInfo(const char* name, std::uint32_t level, void* buffer, std::uint32_t size);
// Drops what the search kept of the last directory it read (called by every
// change the host makes to files).
void ForgetDirectoryCache();
// The wildcard rules of a search pattern (last component only).
bool HostNameMatches(std::string_view pattern, std::string_view name);

// drives.cpp: drives and the raw sources of their queries
APIRET DosQueryCurrentDisk(std::uint32_t* current, std::uint32_t* map);
APIRET DosQueryFSAttach(const char* device, std::uint32_t ordinal, std::uint32_t level,
                        FSQBUFFER2* buffer, std::uint32_t* length);
APIRET DosQueryFSInfo(std::uint32_t drive, std::uint32_t level, void* buffer, std::uint32_t size);
bool ReadLabelLinks(std::vector<LabelLink>& links);
int QuerySpace(const char* path, FileSystemSpace* space);

// Extended attributes.

// Profiles.
// profiles.cpp: profiles as SQLite databases
bool PrfQueryProfile(HAB anchor, PRFPROFILE* profile);
HINI PrfOpenProfile(HAB anchor, const char* name);
bool PrfQueryProfileData(HINI profile, const char* application, const char* key, void* buffer,
                         std::uint32_t* size);
bool PrfWriteProfileData(HINI profile, const char* application, const char* key, const void* data,
                         std::uint32_t length);
bool PrfCloseProfile(HINI profile);

}  // namespace linux_host
