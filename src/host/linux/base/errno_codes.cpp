// SPDX-License-Identifier: MIT
// errno to the host's return codes, in one place.
#include "host/linux/base/errno_codes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <new>
#include <cerrno>
#include <string>

#include "host/linux/base/system_calls.h"
#include "host/linux/base/trace.h"

namespace linux_host {

namespace {

APIRET MappedCode(int error) {
    switch (error) {
        case 0: return NO_ERROR;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EEXIST:
        case EISDIR:
        case ENOTEMPTY: return ERROR_ACCESS_DENIED;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EROFS: return ERROR_WRITE_PROTECT;
        case EWOULDBLOCK:
        case ETXTBSY:
        case EBUSY: return ERROR_SHARING_VIOLATION;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOTSUP: return ERROR_EAS_NOT_SUPPORTED;
        default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace

// Each mapping notes the errno value behind its code, so that the trace can
// give the system's reason for a failure a function reports.
APIRET CodeFromErrno(int error) {
    const APIRET code = MappedCode(error);
    if (error != 0) NoteFailure(code, error);
    return code;
}

APIRET NotedCode(APIRET code, int error) {
    NoteFailure(code, error);
    return code;
}

APIRET PathMissingCode(int error) {
    return error == ENOENT ? NotedCode(ERROR_PATH_NOT_FOUND, ENOENT) : CodeFromErrno(error);
}

APIRET MissingCode(const char* nativePath) {
    try {
        // Trailing slashes go first, or the cut would yield the name itself: "/a/b/" becomes
        // "/a/b" and its directory "/a".
        std::string path(nativePath);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        const auto slash = path.rfind('/');
        // A bare name lies in ".", and "/x" in "/", where the plain cut would give an empty
        // string.
        std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        struct stat st;
        if (Sys.fstatat(AT_FDCWD, directory.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
        return ERROR_PATH_NOT_FOUND;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

APIRET FailureCode(int error, const char* nativePath) {
    if (error != ENOENT) return CodeFromErrno(error);
    return NotedCode(MissingCode(nativePath), error);
}

}  // namespace linux_host
