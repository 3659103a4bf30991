// SPDX-License-Identifier: MIT
// The attribute word of a file and the standard information level of an open
// file: dates, size and attributes.
//
// Directory and read-only come from the file itself (its type, the owner's
// write permission). Hidden, system and archive come from the extended
// attribute user.vormelak.attrib when the file has one, whose text is
// "0xHH SECONDS.NNNNNNNNN": the word and the modification time the file had
// when it was written. A file modified since shows archive again. Without the
// attribute: hidden for a dot name, system never, archive for what is not a
// directory.
#include "host/linux/files/dos_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <new>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/linux/base/errno_codes.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

constexpr std::uint32_t StoredBits = FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text for the word and modification time; gives its length.
int StoredText(char* out, std::size_t size, std::uint32_t word, const struct timespec& mtime) {
    return std::snprintf(out, size, "0x%02X %lld.%09ld", static_cast<unsigned>(word & StoredBits),
                         static_cast<long long>(mtime.tv_sec), static_cast<long>(mtime.tv_nsec));
}

// The names DosOpen opened its files by, so that the attribute word of an
// open file needs no look-up of its name. Each is kept with the file's
// identity: a descriptor closed some other way and reused for another file
// is not taken for the file it was. The size is the one the open saw.
struct KeptName {
    dev_t device;
    ino_t inode;
    off_t size;
    std::string base;
};
std::mutex keptGuard;
std::unordered_map<int, KeptName> keptNames;

// The name of the file behind a descriptor: the one it was opened by, else
// the one /proc gives; empty when unknown.
std::string NameOfDescriptor(int fd, const struct stat& st) {
    {
        std::lock_guard lock(keptGuard);
        if (const auto kept = keptNames.find(fd);
            kept != keptNames.end() && kept->second.device == st.st_dev && kept->second.inode == st.st_ino)
            return kept->second.base;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4097];
    const ssize_t n = Sys.readlinkat(AT_FDCWD, link, target, sizeof target - 1);
    if (n <= 0) return {};
    return std::string(target, static_cast<std::size_t>(n));
}

const char* BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1;
}

}  // namespace

void KeepDescriptorName(int fd, const struct stat& st, std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    try {
        std::lock_guard lock(keptGuard);
        keptNames.insert_or_assign(fd, KeptName{st.st_dev, st.st_ino, st.st_size, std::string(base)});
    } catch (const std::bad_alloc&) {
        // Not kept: the name is looked up when it is needed.
    }
}

void ForgetDescriptorName(int fd) {
    std::lock_guard lock(keptGuard);
    keptNames.erase(fd);
}

APIRET QuerySizeAtOpen(int fd, FILESTATUS3* info) {
    *info = FILESTATUS3{};
    {
        std::lock_guard lock(keptGuard);
        if (const auto kept = keptNames.find(fd); kept != keptNames.end()) {
            info->cbFile = static_cast<std::uint64_t>(kept->second.size);
            return NO_ERROR;
        }
    }
    // Not opened by DosOpen, or its record could not be kept: the size now.
    struct stat st;
    if (Sys.fstat(fd, &st) != 0) return CodeFromErrno(errno);
    info->cbFile = static_cast<std::uint64_t>(st.st_size);
    return NO_ERROR;
}

bool ParseStoredAttributes(const char* text, std::size_t length, StoredAttributes& stored) {
    // "0x" HH " " [-]digits "." 9 digits, nothing more.
    if (length < 2 + 2 + 1 + 1 + 1 + 9 || text[0] != '0' || text[1] != 'x' || text[4] != ' ') return false;
    const int high = HexDigit(text[2]), low = HexDigit(text[3]);
    if (high < 0 || low < 0) return false;
    std::size_t i = 5;
    const bool negative = text[i] == '-';
    if (negative) ++i;
    long long seconds = 0;
    const std::size_t digitsStart = i;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        if (i - digitsStart >= 18) return false;
        seconds = seconds * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digitsStart || i >= length || text[i] != '.' || length - i - 1 != 9) return false;
    long nanoseconds = 0;
    for (std::size_t j = i + 1; j < length; ++j) {
        if (text[j] < '0' || text[j] > '9') return false;
        nanoseconds = nanoseconds * 10 + (text[j] - '0');
    }
    stored.word = static_cast<std::uint32_t>(high * 16 + low);
    stored.mtime.tv_sec = static_cast<std::time_t>(negative ? -seconds : seconds);
    stored.mtime.tv_nsec = nanoseconds;
    return true;
}

std::uint32_t AttributeWord(const struct stat& st, const char* name, const char* stored, std::ptrdiff_t storedLength) {
    const bool directory = S_ISDIR(st.st_mode);
    std::uint32_t word = directory ? FILE_DIRECTORY : 0;
    if ((st.st_mode & S_IWUSR) == 0) word |= FILE_READONLY;
    StoredAttributes kept;
    if (stored != nullptr && storedLength > 0 &&
        ParseStoredAttributes(stored, static_cast<std::size_t>(storedLength), kept)) {
        word |= kept.word & StoredBits;
        if (kept.mtime.tv_sec != st.st_mtim.tv_sec || kept.mtime.tv_nsec != st.st_mtim.tv_nsec) word |= FILE_ARCHIVED;
    } else {
        if (name != nullptr && name[0] == '.') word |= FILE_HIDDEN;
        if (!directory) word |= FILE_ARCHIVED;
    }
    return word;
}

namespace {
// How often the zone has been read; what was converted before is not reused.
std::atomic<unsigned> zoneReadings = 0;
}  // namespace

void RefreshTimeZone() {
    // localtime_r reads the zone once; tzset again only when TZ changed.
    static std::mutex guard;
    static std::string last;
    static bool known = false, lastSet = false;
    std::lock_guard lock(guard);
    const char* tz = std::getenv("TZ");
    const bool set = tz != nullptr;
    if (known && set == lastSet && (!set || last == tz)) return;
    try {
        last = set ? tz : "";
    } catch (const std::bad_alloc&) {
        return;  // tried again next time
    }
    lastSet = set;
    known = true;
    tzset();
    zoneReadings.fetch_add(1);
}

namespace {

void ConvertLocalTime(std::time_t when, FDATE* date, FTIME* time) {
    struct tm local;
    if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
        date->packed = (1 << 5) | 1;  // 1980-01-01 00:00
        time->packed = 0;
        return;
    }
    if (local.tm_year > 207) {
        date->packed = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        time->packed = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    date->packed = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time->packed = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

}  // namespace

void PackLocalTime(std::time_t when, FDATE* date, FTIME* time) {
    // The entries of a directory often share their time: the last conversion
    // is kept, for as long as the zone is not read again.
    thread_local struct {
        unsigned zone = 0;
        std::time_t when = 0;
        FDATE date{};
        FTIME time{};
    } last;
    const unsigned zone = zoneReadings.load(std::memory_order_relaxed);
    if (last.zone == zone + 1 && last.when == when) {
        *date = last.date;
        *time = last.time;
        return;
    }
    ConvertLocalTime(when, date, time);
    last = {zone + 1, when, *date, *time};
}

// The attribute word of an open file, with its stat data.
APIRET DescriptorAttributes(int fd, struct stat& st, std::uint32_t& word) {
    if (Sys.fstat(fd, &st) != 0) return CodeFromErrno(errno);
    char stored[64];
    const ssize_t length = Sys.fgetxattr(fd, AttributeXattr, stored, sizeof stored);
    try {
        const std::string path = NameOfDescriptor(fd, st);
        word = AttributeWord(st, path.empty() ? nullptr : BaseName(path), stored, length);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return NO_ERROR;
}

APIRET QueryStandardInfo(int fd, FILESTATUS3* info) {
    RefreshTimeZone();
    struct stat st;
    std::uint32_t word = 0;
    if (APIRET rc = DescriptorAttributes(fd, st, word); rc != NO_ERROR) return rc;
    FillStandardInfo(st, word, info);
    return NO_ERROR;
}

void FillStandardInfo(const struct stat& st, std::uint32_t word, FILESTATUS3* info) {
    *info = FILESTATUS3{};
    PackLocalTime(st.st_mtime, &info->fdateLastWrite, &info->ftimeLastWrite);
    PackLocalTime(st.st_atime, &info->fdateLastAccess, &info->ftimeLastAccess);
    PackLocalTime(st.st_ctime, &info->fdateCreation, &info->ftimeCreation);
    info->cbFile = static_cast<std::uint64_t>(st.st_size);
    info->cbFileAlloc = static_cast<std::uint64_t>(st.st_blocks) * 512;
    info->attrFile = word;
    info->identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

namespace {

// Writes the attribute word with the file's current modification time. The
// write changes only the change time, so the kept time stays the file's.
APIRET WriteStoredAttributes(int fd, std::uint32_t word) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat before;
        if (Sys.fstat(fd, &before) != 0) return CodeFromErrno(errno);
        char text[64];
        const int length = StoredText(text, sizeof text, word, before.st_mtim);
        if (Sys.fsetxattr(fd, AttributeXattr, text, static_cast<std::size_t>(length), 0) != 0)
            return CodeFromErrno(errno);
        struct stat after;
        if (Sys.fstat(fd, &after) != 0) return CodeFromErrno(errno);
        // Written by someone else meanwhile: write it again with the new time.
        if (after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
            return NO_ERROR;
    }
    return NO_ERROR;
}

// Puts back the attribute as it was before a change (absent or its old text).
void RestoreStoredAttributes(int fd, const char* old, ssize_t oldLength) {
    if (oldLength >= 0) Sys.fsetxattr(fd, AttributeXattr, old, static_cast<std::size_t>(oldLength), 0);
    else Sys.fremovexattr(fd, AttributeXattr);
}

}  // namespace

APIRET SetStandardInfo(int fd, const FILESTATUS3* info) {
    struct stat st;
    std::uint32_t current = 0;
    if (APIRET rc = DescriptorAttributes(fd, st, current); rc != NO_ERROR) return rc;
    const std::uint32_t wanted = info->attrFile;
    const bool storedChanges = (wanted & StoredBits) != (current & StoredBits);
    const bool wasReadOnly = (current & FILE_READONLY) != 0;
    const bool readOnly = (wanted & FILE_READONLY) != 0;
    const mode_t oldMode = st.st_mode & 07777;

    // The text to put back when a later step fails. A change whose attribute
    // could not be put back is not begun (a text too long to be the word counts
    // as none).
    char old[64];
    ssize_t oldLength = -1;
    if (storedChanges) {
        oldLength = Sys.fgetxattr(fd, AttributeXattr, old, sizeof old);
        if (oldLength < 0 && errno != ENODATA && errno != ENOTSUP && errno != ERANGE) return CodeFromErrno(errno);
    }

    // Read-only cleared: the permission first, so that the attribute can be written.
    if (wasReadOnly && !readOnly) {
        if (Sys.fchmod(fd, oldMode | S_IWUSR) != 0) return CodeFromErrno(errno);
        if (storedChanges) {
            if (APIRET rc = WriteStoredAttributes(fd, wanted); rc != NO_ERROR) {
                RestoreStoredAttributes(fd, old, oldLength);  // a failure may follow the write
                Sys.fchmod(fd, oldMode);
                return rc;
            }
        }
        return NO_ERROR;
    }
    if (storedChanges) {
        // The attribute is written first. Only when that is refused on a file
        // without write permission (an owner who is not root) does the owner
        // get the permission, for the moment of a second write: a process
        // killed meanwhile is the one way a read-only file stays writable.
        APIRET rc = WriteStoredAttributes(fd, wanted);
        if (rc == ERROR_ACCESS_DENIED && (oldMode & S_IWUSR) == 0) {
            if (Sys.fchmod(fd, oldMode | S_IWUSR) != 0) return rc;
            rc = WriteStoredAttributes(fd, wanted);
            if (rc != NO_ERROR) RestoreStoredAttributes(fd, old, oldLength);  // while the permission is lent
            if (Sys.fchmod(fd, oldMode) != 0 && rc == NO_ERROR) {
                const int error = errno;
                RestoreStoredAttributes(fd, old, oldLength);
                return CodeFromErrno(error);
            }
        } else if (rc != NO_ERROR) {
            RestoreStoredAttributes(fd, old, oldLength);  // a failure may follow the write
        }
        if (rc != NO_ERROR) return rc;
    }
    // Read-only set: the permission last, undoing the attribute when it fails.
    if (!wasReadOnly && readOnly) {
        if (Sys.fchmod(fd, oldMode & ~static_cast<mode_t>(0222)) != 0) {
            const int error = errno;
            if (storedChanges) RestoreStoredAttributes(fd, old, oldLength);
            return CodeFromErrno(error);
        }
    }
    return NO_ERROR;
}

}  // namespace linux_host
