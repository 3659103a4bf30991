// SPDX-License-Identifier: MIT
// Files: open with share modes, read, close, and the information levels.
#include "host/linux/files/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "host/linux/files/dos_attributes.h"
#include "host/linux/files/dos_ea.h"
#include "host/linux/base/errno_codes.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

int AccessFlags(std::uint32_t openMode) {
    switch (openMode & 0x0007) {
        case OPEN_ACCESS_WRITEONLY: return O_WRONLY;
        case OPEN_ACCESS_READWRITE: return O_RDWR;
        default: return O_RDONLY;
    }
}

// The flock operation for a share mode, or 0 for none.
int ShareLock(std::uint32_t openMode) {
    switch (openMode & 0x0070) {
        case OPEN_SHARE_DENYREADWRITE: return LOCK_EX;
        case OPEN_SHARE_DENYWRITE:
        case OPEN_SHARE_DENYREAD: return LOCK_SH;
        default: return 0;
    }
}

}  // namespace

APIRET DosOpen(const char* name, HFILE* handle, std::uint32_t* action, std::uint64_t size, std::uint32_t,
               std::uint32_t openFlags, std::uint32_t openMode, void*) {
    const std::string_view given = name != nullptr ? name : "";
    const std::uint32_t ifExists = openFlags & 0x000F;
    const std::uint32_t ifNew = openFlags & 0x00F0;
    std::string native;
    // An open that may make the file reaches one that exists in another case
    // when names are case-blind, so the name is spelt as on disk first; any
    // other open is tried as spelt first.
    if (APIRET rc = ifNew == OPEN_ACTION_CREATE_IF_NEW ? DiskPath(given, native) : NativePath(given, native);
        rc != NO_ERROR)
        return rc;
    const bool noLink = (openMode & OPEN_FLAGS_NO_LINK) != 0;
    // Anything but a regular file is refused (a link too, when the name's
    // own entry is asked for) without being opened: an existing entry is
    // opened only after its status by name shows a regular file, and what
    // was opened is looked at again before use. A new file is made only
    // where nothing exists (O_EXCL), so nothing else can be opened by it.
    int flags = AccessFlags(openMode);
    if (noLink) flags |= O_NOFOLLOW;
    const auto create = [&] {
        return OpenRetried(AT_FDCWD, native.c_str(), flags | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                           0666);
    };
    bool created = false;
    int fd = -1;
    if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS) {
        if (ifNew != OPEN_ACTION_CREATE_IF_NEW) {
            // Nothing can be opened: the code says whether the name exists.
            struct stat st;
            const auto exists = [&] {
                return Sys.fstatat(AT_FDCWD, native.c_str(), &st, noLink ? AT_SYMLINK_NOFOLLOW : 0) == 0;
            };
            if (TriedInAnyCase(given, native, exists)) return ERROR_ACCESS_DENIED;
            return FailureCode(errno, native.c_str());
        }
        created = true;
        fd = create();
    } else {
        fd = OpenIfRegular(AT_FDCWD, native.c_str(), flags);
        if (fd < 0 && ifNew != OPEN_ACTION_CREATE_IF_NEW && NameNotFound(errno) && SpeltOnDisk(given, native))
            fd = OpenIfRegular(AT_FDCWD, native.c_str(), flags);
        if (fd < 0 && errno == ENOENT && ifNew == OPEN_ACTION_CREATE_IF_NEW) {
            // Made only when missing: one made meanwhile by another is not taken for new.
            created = true;
            fd = create();
        }
    }
    if (fd < 0 && noLink && errno == ELOOP) return ERROR_ACCESS_DENIED;  // a link put in place meanwhile
    if (fd < 0) return FailureCode(errno, native.c_str());
    const bool exists = !created;
    // A failure from here on closes the file, and removes it when this open made it.
    const auto fail = [&](APIRET code) {
        Sys.close(fd);
        if (!exists) Sys.unlinkat(AT_FDCWD, native.c_str(), 0);
        return code;
    };
    // The share mode is taken before the file is looked at, so that the
    // status read (and the size kept from it) is the one of the file as
    // the lock holds it. A lock refused on what is not a regular file
    // gives 5 as any other such file does.
    struct stat opened;
    if (const int lock = ShareLock(openMode);
        lock != 0 && Retried([&] { return Sys.flock(fd, lock | LOCK_NB); }) != 0) {
        const int error = errno;
        if (!OpenedRegular(fd, opened) && errno == EACCES) return fail(ERROR_ACCESS_DENIED);
        return fail(error == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : CodeFromErrno(error));
    }
    if (!OpenedRegular(fd, opened)) return fail(CodeFromErrno(errno));
    // Replacing truncates only once the share mode is held.
    if (exists && ifExists == OPEN_ACTION_REPLACE_IF_EXISTS) {
        if (Retried([&] { return Sys.ftruncate(fd, 0); }) != 0) return fail(CodeFromErrno(errno));
        opened.st_size = 0;
    }
    if (!exists && size > 0) {
        if (Retried([&] { return Sys.ftruncate(fd, static_cast<off_t>(size)); }) != 0)
            return fail(CodeFromErrno(errno));
        opened.st_size = static_cast<off_t>(size);
    }
    // O_NONBLOCK stays: it changes nothing for a regular file, whose reads
    // and writes never wait.
    KeepDescriptorName(fd, opened, native);
    *handle = fd;
    if (action != nullptr) *action = !exists ? 2 : (ifExists == OPEN_ACTION_REPLACE_IF_EXISTS ? 3 : 1);
    return NO_ERROR;
}

APIRET DosClose(HFILE handle) {
    ForgetDescriptorName(static_cast<int>(handle));
    return Sys.close(static_cast<int>(handle)) == 0 ? NO_ERROR : CodeFromErrno(errno);
}

APIRET DosRead(HFILE handle, void* buffer, std::uint32_t length, std::uint32_t* actual) {
    const ssize_t n = Retried([&] { return Sys.read(static_cast<int>(handle), buffer, length); });
    if (n < 0) {
        *actual = 0;
        return CodeFromErrno(errno);
    }
    *actual = static_cast<std::uint32_t>(n);
    return NO_ERROR;
}

APIRET DosQueryFileInfo(HFILE handle, std::uint32_t level, void* info, std::uint32_t size) {
    const int fd = static_cast<int>(handle);
    switch (level) {
        case FIL_STANDARD:
            if (size < sizeof(FILESTATUS3)) return ERROR_INVALID_PARAMETER;
            return QueryStandardInfo(fd, static_cast<FILESTATUS3*>(info));
        case FIL_SIZEATOPEN:
            if (size < sizeof(FILESTATUS3)) return ERROR_INVALID_PARAMETER;
            return QuerySizeAtOpen(fd, static_cast<FILESTATUS3*>(info));
        case FIL_QUERYEASFROMLIST: return QueryEasFromList(fd, info, size);
        default: return ERROR_INVALID_PARAMETER;
    }
}

APIRET DosSetFileInfo(HFILE handle, std::uint32_t level, void* info, std::uint32_t size) {
    const int fd = static_cast<int>(handle);
    switch (level) {
        case FIL_STANDARD:
            if (size < sizeof(FILESTATUS3)) return ERROR_INVALID_PARAMETER;
            return SetStandardInfo(fd, static_cast<const FILESTATUS3*>(info));
        case FIL_QUERYEASIZE:  // the level at which extended attributes are set
            return SetEas(fd, info, size);
        default: return ERROR_INVALID_PARAMETER;
    }
}

}  // namespace linux_host
