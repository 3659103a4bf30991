// SPDX-License-Identifier: MIT
// Single file and directory requests: delete, make and remove a directory,
// search along a path, and the time of day.
#include "host/linux/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <new>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "host/file_records.h"
#include "host/linux/base/errno_codes.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

// Whether the entry `native` names has R set, as the search shows it (its
// owner has no write permission). The entry's own: a link is not followed.
bool ReadOnlyEntry(const std::string& native) {
    struct stat st;
    return Sys.fstatat(AT_FDCWD, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode) &&
           (st.st_mode & S_IWUSR) == 0;
}

// unlinkat with `flags` on the native form of `name`, its failure as a return
// code. A file with R is not deleted (5), as on a file system with a
// read-only attribute: Linux itself asks only for the directory's permission.
APIRET UnlinkName(const char* name, int flags) {
    const std::string_view given = name != nullptr ? name : "";
    std::string native;
    if (APIRET rc = NativePath(given, native); rc != NO_ERROR) return rc;
    for (bool again = true;; again = false) {
        if (flags == 0 && ReadOnlyEntry(native)) return ERROR_ACCESS_DENIED;
        if (Sys.unlinkat(AT_FDCWD, native.c_str(), flags) == 0) return NO_ERROR;
        // Not found as spelt: once more as spelt on disk, when names are case-blind.
        if (!again || !NameNotFound(errno) || !SpeltOnDisk(given, native)) return FailureCode(errno, native.c_str());
    }
}

// `name` joined to `directory` with the separator of the directory's form.
std::string JoinName(const std::string& directory, std::string_view name) {
    std::string out = directory;
    const bool driveForm = ReadsAsDriveForm(directory);
    if (!out.empty() && !IsPathSeparator(out.back()) && !(IsDriveForm(directory) && out.size() == 2))
        out.push_back(driveForm ? '\\' : '/');
    out.append(name);
    return out;
}

// Whether a ':'-separated list has a drive at `at`: a letter, then a colon
// before '\', '/', the next entry or the list's end.
bool DriveAt(std::string_view list, std::size_t at) {
    const std::string_view rest = list.substr(at);
    return IsDriveForm(rest) && (rest.size() == 2 || rest[2] == '\\' || rest[2] == '/' || rest[2] == ':');
}

// The full name of `candidate` when an entry of any kind exists under it and
// its full name fits `size` bytes with its NUL.
bool Found(const std::string& candidate, std::uint32_t size, std::string& full) {
    std::string native;
    if (NativePath(candidate, native) != NO_ERROR) return false;
    struct stat st;
    const auto exists = [&] { return Sys.fstatat(AT_FDCWD, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0; };
    if (!TriedInAnyCase(candidate, native, exists)) return false;
    if (FullName(candidate, full) != NO_ERROR) return false;
    return full.size() < size;
}

}  // namespace

APIRET DosDelete(const char* name) { return UnlinkName(name, 0); }

APIRET DosCreateDir(const char* name, void*) {
    std::string native;
    // Spelt as on disk first: a directory that exists in another case is there already.
    if (APIRET rc = DiskPath(name != nullptr ? name : "", native); rc != NO_ERROR) return rc;
    // A missing directory on the way is always a path not found here.
    if (Sys.mkdirat(AT_FDCWD, native.c_str(), 0777) != 0) return PathMissingCode(errno);
    return NO_ERROR;
}

APIRET DosDeleteDir(const char* name) { return UnlinkName(name, AT_REMOVEDIR); }

APIRET DosSearchPath(std::uint32_t control, const char* path, const char* name, char* buffer, std::uint32_t size) {
    if (buffer == nullptr || size == 0) return ERROR_BUFFER_OVERFLOW;
    buffer[0] = 0;
    try {
        if (name == nullptr || *name == 0) return ERROR_FILE_NOT_FOUND;
        std::string full;
        auto give = [&] {
            std::memcpy(buffer, full.c_str(), full.size() + 1);
            return NO_ERROR;
        };
        if ((control & DSP_IMPLIEDCUR) != 0 && Found(name, size, full)) return give();
        std::string list = path != nullptr ? path : "";
        if ((control & DSP_PATHREF) != 0) {
            const char* value = std::getenv(list.c_str());
            if (value == nullptr) return ERROR_ENVVAR_NOT_FOUND;
            list = value;
        }
        // Split at ';' when the list holds one (drive-form lists), else at ':'
        // (as PATH is), where the colon of a drive at the start of an entry
        // ("C:\APPS\ETC", "C:/x", "C:") does not count.
        const char separator = list.find(';') != std::string::npos ? ';' : ':';
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(separator, start + (separator == ':' && DriveAt(list, start) ? 2 : 0));
            if (end == std::string::npos) end = list.size();
            const std::string directory = list.substr(start, end - start);
            if (!directory.empty() && Found(JoinName(directory, name), size, full)) return give();
            start = end + 1;
        }
        return ERROR_FILE_NOT_FOUND;
    } catch (const std::bad_alloc&) {
        buffer[0] = 0;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

APIRET DosGetDateTime(DATETIME* now) {
    timespec ts{};
    if (Sys.clock_gettime(CLOCK_REALTIME, &ts) != 0) return ERROR_GEN_FAILURE;
    std::tm local{};
    const std::time_t seconds = ts.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) return ERROR_GEN_FAILURE;
    now->hours = static_cast<std::uint8_t>(local.tm_hour);
    now->minutes = static_cast<std::uint8_t>(local.tm_min);
    now->seconds = static_cast<std::uint8_t>(local.tm_sec);
    now->hundredths = static_cast<std::uint8_t>(ts.tv_nsec / 10000000);
    now->day = static_cast<std::uint8_t>(local.tm_mday);
    now->month = static_cast<std::uint8_t>(local.tm_mon + 1);
    now->year = static_cast<std::uint16_t>(local.tm_year + 1900);
    now->timezone = static_cast<std::int16_t>(-local.tm_gmtoff / 60);
    now->weekday = static_cast<std::uint8_t>(local.tm_wday);
    return NO_ERROR;
}

}  // namespace linux_host
