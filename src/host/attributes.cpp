// File information at the standard level: dates, size and attribute word.
#include <sys/stat.h>

#include <ctime>

#include "host/files.h"
#include "host/linux.h"

namespace linux_host {

// Turns the fstat result of an open file into a FILESTATUS3 record, with times packed as local
// dates in 16-bit words. Dates outside 1980 to 2107 are clamped to the nearest end, because the
// year field has seven bits.
void PackLocalTime(std::time_t when, FDATE* date, FTIME* time) {
    struct tm local;
    // tm_year counts from 1900, so 80 is 1980; a failed conversion gets the same earliest date.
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
    // For 2024-05-17: (44 << 9) | (5 << 5) | 17 = 22705; tm_mon starts at 0, hence the + 1.
    date->packed = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time->packed = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

APIRET QueryStandardInfo(int fd, FILESTATUS3* info) {
    struct stat st;
    if (fstat(fd, &st) != 0) return HostCodeFromErrno(errno);
    *info = FILESTATUS3{};
    PackLocalTime(st.st_mtime, &info->fdateLastWrite, &info->ftimeLastWrite);
    PackLocalTime(st.st_atime, &info->fdateLastAccess, &info->ftimeLastAccess);
    PackLocalTime(st.st_ctime, &info->fdateCreation, &info->ftimeCreation);
    info->cbFile = static_cast<std::uint64_t>(st.st_size);
    // st_blocks counts 512-byte units whatever the file system's block size.
    info->cbFileAlloc = static_cast<std::uint64_t>(st.st_blocks) * 512;
    std::uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_DIRECTORY;
    else attributes |= FILE_ARCHIVED;
    // Looks at the owner's write bit alone, not at whether this process may write.
    if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_READONLY;
    info->attrFile = attributes;
    return NO_ERROR;
}

APIRET SetStandardInfo(int, const FILESTATUS3*) { return ERROR_ACCESS_DENIED; }

}  // namespace linux_host
