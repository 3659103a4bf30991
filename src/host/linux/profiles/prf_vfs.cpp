// SPDX-License-Identifier: MIT
// The profiles' SQLite file layer: a VFS wrapped around the default one.
//
// Every method passes its call to the default VFS, with that VFS as its own
// argument, and every file it opens is a small header in front of the default
// VFS's own file object. The methods that change a file or a directory
// (writing, truncating, creating, deleting) count a change, as the changing
// system calls do, so that the directory search reads the folder again. An
// open is passed on only for a name that is a regular file or nothing.
//
// SQLite keeps a pointer to the registered VFS for the life of the process; the
// module is never unloaded, so the static objects here outlive every use.
#include "host/linux/profiles/prf_vfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstring>

#include "host/linux/base/change_count.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

sqlite3_vfs* Inner(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// A file of the layer: its header, then the default VFS's file object.
struct LayerFile {
    sqlite3_file base;
    sqlite3_file* inner;
    bool shownEmpty;  // its status showed no bytes at the open, nor at the reads since
};
constexpr int InnerOffset = (sizeof(LayerFile) + 15) / 16 * 16;

sqlite3_file* Inner(sqlite3_file* file) { return reinterpret_cast<LayerFile*>(file)->inner; }
const sqlite3_io_methods* Methods(sqlite3_file* file) { return Inner(file)->pMethods; }

int FileClose(sqlite3_file* file) {
    const int rc = Methods(file)->xClose(Inner(file));
    file->pMethods = nullptr;
    return rc;
}

// A file whose status shows no bytes is not read: an empty file gives nothing
// anyway, and a file of the kernel's that shows none (/proc/kmsg named as a
// profile) would give SQLite records due to others, or make it wait for them.
// It reads as a file at its end, as SQLite's own layer answers a read there.
int FileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    auto* layer = reinterpret_cast<LayerFile*>(file);
    if (layer->shownEmpty) {
        sqlite3_int64 size = 0;
        if (Methods(file)->xFileSize(Inner(file), &size) == SQLITE_OK && size == 0) {
            std::memset(buffer, 0, static_cast<std::size_t>(amount));
            return SQLITE_IOERR_SHORT_READ;
        }
        layer->shownEmpty = false;
    }
    return Methods(file)->xRead(Inner(file), buffer, amount, offset);
}

int FileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    NoteChange();
    return Methods(file)->xWrite(Inner(file), buffer, amount, offset);
}

int FileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    NoteChange();
    return Methods(file)->xTruncate(Inner(file), size);
}

int FileSync(sqlite3_file* file, int flags) { return Methods(file)->xSync(Inner(file), flags); }

int FileSizeOf(sqlite3_file* file, sqlite3_int64* size) { return Methods(file)->xFileSize(Inner(file), size); }

int FileLock(sqlite3_file* file, int level) { return Methods(file)->xLock(Inner(file), level); }

int FileUnlock(sqlite3_file* file, int level) { return Methods(file)->xUnlock(Inner(file), level); }

int FileCheckReservedLock(sqlite3_file* file, int* reserved) {
    return Methods(file)->xCheckReservedLock(Inner(file), reserved);
}

int FileControl(sqlite3_file* file, int op, void* argument) {
    return Methods(file)->xFileControl(Inner(file), op, argument);
}

int FileSectorSize(sqlite3_file* file) { return Methods(file)->xSectorSize(Inner(file)); }

int FileDeviceCharacteristics(sqlite3_file* file) { return Methods(file)->xDeviceCharacteristics(Inner(file)); }

int FileShmMap(sqlite3_file* file, int page, int pageSize, int extend, void volatile** memory) {
    return Methods(file)->xShmMap(Inner(file), page, pageSize, extend, memory);
}

int FileShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Methods(file)->xShmLock(Inner(file), offset, n, flags);
}

void FileShmBarrier(sqlite3_file* file) { Methods(file)->xShmBarrier(Inner(file)); }

int FileShmUnmap(sqlite3_file* file, int deleteFlag) { return Methods(file)->xShmUnmap(Inner(file), deleteFlag); }

int FileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
    return Methods(file)->xFetch(Inner(file), offset, amount, pages);
}

int FileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
    return Methods(file)->xUnfetch(Inner(file), offset, pages);
}

// The methods of a layer file, in the version of the inner file's methods, so
// that SQLite asks for nothing the inner file lacks.
constexpr sqlite3_io_methods MethodsOfVersion(int version) {
    return {
        version,
        FileClose,
        FileRead,
        FileWrite,
        FileTruncate,
        FileSync,
        FileSizeOf,
        FileLock,
        FileUnlock,
        FileCheckReservedLock,
        FileControl,
        FileSectorSize,
        FileDeviceCharacteristics,
        version >= 2 ? FileShmMap : nullptr,
        version >= 2 ? FileShmLock : nullptr,
        version >= 2 ? FileShmBarrier : nullptr,
        version >= 2 ? FileShmUnmap : nullptr,
        version >= 3 ? FileFetch : nullptr,
        version >= 3 ? FileUnfetch : nullptr,
    };
}

constexpr sqlite3_io_methods FileMethods[] = {MethodsOfVersion(1), MethodsOfVersion(2), MethodsOfVersion(3)};

// Whether the entry `name` is anything but a regular file (a missing one is
// not: it may be created), by its status.
bool NamesOtherThanFile(const char* name, int flags) {
    struct stat st;
    const int follow = (flags & SQLITE_OPEN_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0;
    return Sys.fstatat(AT_FDCWD, name, &st, follow) == 0 && !S_ISREG(st.st_mode);
}

// A file that SQLite names (a profile, its journal) is opened only when its
// status shows a regular file or nothing: a FIFO or a device put there is
// never opened. The open happens in the default VFS, whose descriptor this
// layer does not see, so the check after it looks at the name once more and,
// for a profile, asks that VFS whether the name still leads to the file it
// opened (a journal may go meanwhile: another process ended its write).
int VfsOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* layer = reinterpret_cast<LayerFile*>(file);
    layer->base.pMethods = nullptr;
    layer->inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + InnerOffset);
    layer->inner->pMethods = nullptr;
    layer->shownEmpty = false;
    if (name != nullptr && NamesOtherThanFile(name, flags)) return SQLITE_CANTOPEN;
    int rc = Inner(vfs)->xOpen(Inner(vfs), name, layer->inner, flags, outFlags);
    if ((flags & SQLITE_OPEN_CREATE) != 0) NoteChange();
    if (rc == SQLITE_OK && name != nullptr && layer->inner->pMethods != nullptr) {
        int moved = 0;
        if ((flags & SQLITE_OPEN_MAIN_DB) != 0 &&
            layer->inner->pMethods->xFileControl(layer->inner, SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
            moved = 0;
        if (moved != 0 || NamesOtherThanFile(name, flags)) {
            layer->inner->pMethods->xClose(layer->inner);
            layer->inner->pMethods = nullptr;
            rc = SQLITE_CANTOPEN;
        }
    }
    if (rc == SQLITE_OK && layer->inner->pMethods != nullptr) {
        sqlite3_int64 size = -1;
        layer->shownEmpty = layer->inner->pMethods->xFileSize(layer->inner, &size) == SQLITE_OK && size == 0;
    }
    // SQLite closes a file whose methods are set even when its open failed.
    if (const sqlite3_io_methods* inner = layer->inner->pMethods) {
        const int version = inner->iVersion < 1 ? 1 : (inner->iVersion > 3 ? 3 : inner->iVersion);
        layer->base.pMethods = &FileMethods[version - 1];
    }
    return rc;
}

int VfsDelete(sqlite3_vfs* vfs, const char* name, int syncDirectory) {
    NoteChange();
    return Inner(vfs)->xDelete(Inner(vfs), name, syncDirectory);
}

int VfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    return Inner(vfs)->xAccess(Inner(vfs), name, flags, result);
}

int VfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return Inner(vfs)->xFullPathname(Inner(vfs), name, size, out);
}

void* VfsDlOpen(sqlite3_vfs* vfs, const char* name) { return Inner(vfs)->xDlOpen(Inner(vfs), name); }

void VfsDlError(sqlite3_vfs* vfs, int size, char* message) { Inner(vfs)->xDlError(Inner(vfs), size, message); }

void (*VfsDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return Inner(vfs)->xDlSym(Inner(vfs), handle, symbol);
}

void VfsDlClose(sqlite3_vfs* vfs, void* handle) { Inner(vfs)->xDlClose(Inner(vfs), handle); }

int VfsRandomness(sqlite3_vfs* vfs, int size, char* out) { return Inner(vfs)->xRandomness(Inner(vfs), size, out); }

int VfsSleep(sqlite3_vfs* vfs, int microseconds) { return Inner(vfs)->xSleep(Inner(vfs), microseconds); }

int VfsCurrentTime(sqlite3_vfs* vfs, double* now) { return Inner(vfs)->xCurrentTime(Inner(vfs), now); }

int VfsGetLastError(sqlite3_vfs* vfs, int size, char* message) {
    return Inner(vfs)->xGetLastError(Inner(vfs), size, message);
}

int VfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) { return Inner(vfs)->xCurrentTimeInt64(Inner(vfs), now); }

int VfsSetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
    return Inner(vfs)->xSetSystemCall(Inner(vfs), name, call);
}

sqlite3_syscall_ptr VfsGetSystemCall(sqlite3_vfs* vfs, const char* name) {
    return Inner(vfs)->xGetSystemCall(Inner(vfs), name);
}

const char* VfsNextSystemCall(sqlite3_vfs* vfs, const char* name) {
    return Inner(vfs)->xNextSystemCall(Inner(vfs), name);
}

sqlite3_vfs* Register() {
    sqlite3_vfs* inner = sqlite3_vfs_find(nullptr);
    if (inner == nullptr) return nullptr;
    static sqlite3_vfs layer{};
    layer.iVersion = inner->iVersion < 3 ? inner->iVersion : 3;
    layer.szOsFile = InnerOffset + inner->szOsFile;
    layer.mxPathname = inner->mxPathname;
    layer.zName = "vormelak-profiles";
    layer.pAppData = inner;
    layer.xOpen = VfsOpen;
    layer.xDelete = VfsDelete;
    layer.xAccess = VfsAccess;
    layer.xFullPathname = VfsFullPathname;
    layer.xDlOpen = VfsDlOpen;
    layer.xDlError = VfsDlError;
    layer.xDlSym = VfsDlSym;
    layer.xDlClose = VfsDlClose;
    layer.xRandomness = VfsRandomness;
    layer.xSleep = VfsSleep;
    layer.xCurrentTime = VfsCurrentTime;
    layer.xGetLastError = VfsGetLastError;
    if (layer.iVersion >= 2) layer.xCurrentTimeInt64 = VfsCurrentTimeInt64;
    if (layer.iVersion >= 3) {
        layer.xSetSystemCall = VfsSetSystemCall;
        layer.xGetSystemCall = VfsGetSystemCall;
        layer.xNextSystemCall = VfsNextSystemCall;
    }
    return sqlite3_vfs_register(&layer, 0) == SQLITE_OK ? &layer : nullptr;
}

}  // namespace

const char* ProfileVfsName() {
    static sqlite3_vfs* const layer = Register();
    return layer != nullptr ? layer->zName : nullptr;
}

}  // namespace linux_host
