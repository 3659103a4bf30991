// SPDX-License-Identifier: MIT
// The attribute word and the standard information level of an open file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <ctime>
#include <string_view>

#include "host/file_records.h"

namespace linux_host {

APIRET QueryStandardInfo(int fd, FILESTATUS3* info);
// The name a file was opened by (`path`, native), kept for its attribute word
// while the descriptor is open; forgotten at its close.
void KeepDescriptorName(int fd, const struct stat& st, std::string_view path);
void ForgetDescriptorName(int fd);
// Only the size, as DosOpen saw it once it held its share mode (kept with the
// name), else as a status read of the descriptor gives it now.
APIRET QuerySizeAtOpen(int fd, FILESTATUS3* info);
// The standard level from a file's stat data and its attribute word.
void FillStandardInfo(const struct stat& st, std::uint32_t word, FILESTATUS3* info);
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
std::uint32_t AttributeWord(const struct stat& st, const char* name, const char* stored, std::ptrdiff_t storedLength);

}  // namespace linux_host
