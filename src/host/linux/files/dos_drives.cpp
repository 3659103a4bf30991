// SPDX-License-Identifier: MIT
// Drives: the map of letters, attachment types, space and volume labels.
//
// A drive's space comes from statvfs of its directory; its label from the link
// in /dev/disk/by-label that leads to the device its file system is mounted
// from. Both are entries of the system-call table. The space of a network file system is
// asked for on a short-lived thread, and the caller stops waiting after a bound:
// a server that does not answer makes the drive detached, not the script hang.
#include "host/linux/files/dos_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/statvfs.h>

#include <new>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/linux/base/descriptor.h"
#include "host/linux/base/errno_codes.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/files/files.h"

namespace linux_host {

namespace {

// What statvfs tells of a file system.
struct FileSystemSpace {
    std::uint64_t fragmentSize;  // f_frsize
    std::uint64_t blocks;        // f_blocks
    std::uint64_t available;     // f_bavail: free to an unprivileged user
};

// statvfs of `path` made by `call`: 0 or its errno value.
int QuerySpace(decltype(SystemCalls::statvfs) call, const char* path, FileSystemSpace& space) {
    struct statvfs st;
    if (Retried([&] { return call(path, &st); }) != 0) return errno;
    space.fragmentSize = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    space.blocks = st.f_blocks;
    space.available = st.f_bavail;
    return 0;
}

constexpr auto RemoteBound = std::chrono::seconds(2);

// One query of a remote file system's space, shared by the caller and the
// thread that makes it; whichever leaves last frees it.
struct SpaceQuery {
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    int error = 0;
    FileSystemSpace space{};
    std::string path;
};

// The queries whose thread has not come back yet, by path. Never destroyed, so
// a thread that comes back while the process exits finds it intact.
struct Outstanding {
    std::mutex lock;
    std::vector<std::shared_ptr<SpaceQuery>> queries;
};
Outstanding& OutstandingQueries() {
    static Outstanding* outstanding = new Outstanding;
    return *outstanding;
}

void ForgetQuery(const std::shared_ptr<SpaceQuery>& query) {
    Outstanding& all = OutstandingQueries();
    std::lock_guard<std::mutex> hold(all.lock);
    for (auto i = all.queries.begin(); i != all.queries.end(); ++i) {
        if (*i == query) {
            all.queries.erase(i);
            break;
        }
    }
}

// statvfs of a remote drive's directory, bounded: ETIMEDOUT when it has not
// answered within the bound, and at once while an earlier query of the same
// path is still out (the server is not answering; no second thread is started).
int BoundedSpace(const std::string& path, FileSystemSpace& space) {
    auto query = std::make_shared<SpaceQuery>();
    query->path = path;
    {
        Outstanding& all = OutstandingQueries();
        std::lock_guard<std::mutex> hold(all.lock);
        for (const auto& q : all.queries)
            if (q->path == path) return ETIMEDOUT;
        all.queries.push_back(query);
    }
    // The thread keeps the entry in place now, whatever the table holds later.
    const auto ask = Sys.statvfs;
    try {
        std::thread([query, ask] {
            FileSystemSpace got{};
            const int error = QuerySpace(ask, query->path.c_str(), got);
            // Forgotten before the answer is given, so that a caller who asks
            // again at once starts a new query.
            ForgetQuery(query);
            {
                std::lock_guard<std::mutex> hold(query->lock);
                query->space = got;
                query->error = error;
                query->done = true;
            }
            query->answered.notify_all();
        }).detach();
    } catch (const std::bad_alloc&) {
        ForgetQuery(query);
        return ENOMEM;
    } catch (const std::system_error&) {  // no thread could be started
        ForgetQuery(query);
        return ENOMEM;
    }
    std::unique_lock<std::mutex> hold(query->lock);
    if (!query->answered.wait_for(hold, RemoteBound, [&] { return query->done; })) return ETIMEDOUT;
    space = query->space;
    return query->error;
}

// The errno values that mark a network file system as not answering.
bool IsUnreachable(int error) {
    switch (error) {
        case ETIMEDOUT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENOTCONN:
        case ESTALE:
        case EIO: return true;
        default: return false;
    }
}

// Undoes the by-label folder's \xHH escapes (\x20 for a blank).
std::string UnescapeLabel(const std::string& name) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex(name[i + 2]) >= 0 &&
            hex(name[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hex(name[i + 2]) * 16 + hex(name[i + 3])));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

// A device path with its links resolved, or as it is when that fails.
std::string CanonicalDevice(const std::string& path) {
    char resolved[PATH_MAX];
    if (path.rfind("/dev/", 0) == 0 && Sys.realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

// A drive as the queries see it: its directory and the file system holding it.
struct DriveView {
    std::string directory;
    std::string source;
    std::string fsType;
    bool remote = false;
};

APIRET ViewDrive(std::uint32_t drive, DriveView& view) {
    const DriveTable table = CurrentDriveTable();
    if (drive == 0) {
        const char current = CurrentDrive(table);
        if (current == 0) return ERROR_INVALID_DRIVE;
        drive = static_cast<std::uint32_t>(current - 'A' + 1);
    }
    if (drive < 1 || drive > 26) return ERROR_INVALID_DRIVE;
    const DriveMapping& mapping = table[drive - 1];
    if (!mapping.mapped) return ERROR_INVALID_DRIVE;
    view.directory = mapping.directory;
    view.source = mapping.source;
    view.fsType = mapping.fsType;
    if (view.fsType.empty()) {
        // A drive set by VORMELAK_DRIVES: the file system that holds its directory.
        MountOfPath mount = MountOf(mapping.directory);
        view.source = mount.source;
        view.fsType = mount.fsType;
    }
    view.remote = IsNetworkType(view.fsType);
    return NO_ERROR;
}

// The space of a drive's file system, or the drive's return code.
APIRET DriveSpace(const DriveView& view, FileSystemSpace& space) {
    const int error =
        view.remote ? BoundedSpace(view.directory, space) : QuerySpace(Sys.statvfs, view.directory.c_str(), space);
    if (error == 0) return NO_ERROR;
    if (view.remote && IsUnreachable(error)) return ERROR_BAD_NET_NAME;
    return PathMissingCode(error);
}

APIRET QueryAllocation(const DriveView& view, FSALLOCATE* info) {
    FileSystemSpace space{};
    if (APIRET rc = DriveSpace(view, space); rc != NO_ERROR) return rc;
    std::memset(info, 0, sizeof *info);
    // Sectors of 512 bytes where the fragment size allows, else one unit a sector.
    const std::uint64_t unit = space.fragmentSize == 0 ? 1 : space.fragmentSize;
    if (unit % 512 == 0) {
        info->cbSector = 512;
        info->cSectorUnit = unit / 512;
    } else {
        info->cbSector = static_cast<std::uint32_t>(unit);
        info->cSectorUnit = 1;
    }
    info->cUnit = space.blocks;
    info->cUnitAvail = space.available;
    return NO_ERROR;
}

APIRET QueryVolume(const DriveView& view, FSINFO* info) {
    FileSystemSpace space{};
    if (APIRET rc = DriveSpace(view, space); rc != NO_ERROR) return rc;
    std::memset(info, 0, sizeof *info);
    if (view.source.empty()) return ERROR_NO_VOLUME_LABEL;
    std::vector<LabelLink> links;
    if (!LabelLinksSource(links)) return ERROR_NO_VOLUME_LABEL;
    const std::string device = CanonicalDevice(view.source);
    for (const LabelLink& link : links) {
        if (link.device != device) continue;
        const std::string label = UnescapeLabel(link.name);
        const std::size_t length = std::min(label.size(), sizeof info->vol.szVolLabel - 1);
        std::memcpy(info->vol.szVolLabel, label.data(), length);
        info->vol.cch = static_cast<std::uint8_t>(length);
        return NO_ERROR;
    }
    return ERROR_NO_VOLUME_LABEL;
}

}  // namespace

bool (*LabelLinksSource)(std::vector<LabelLink>& links) = ReadLabelLinks;

bool ReadLabelLinks(std::vector<LabelLink>& links) {
    constexpr const char* Folder = "/dev/disk/by-label";
    const UniqueDescriptor folder{OpenRetried(AT_FDCWD, Folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)};
    if (!folder.IsOpen()) return false;
    bool ok = true;
    try {
        alignas(8) char buffer[8192];
        for (;;) {
            const ssize_t n = Sys.getdents64(folder.fd, buffer, sizeof buffer);
            if (n < 0) ok = false;
            if (n <= 0) break;
            for (ssize_t offset = 0; offset < n;) {
                const auto* d = reinterpret_cast<const struct dirent64*>(buffer + offset);
                offset += d->d_reclen;
                const std::string name = d->d_name;
                if (name == "." || name == "..") continue;
                const std::string path = std::string(Folder) + "/" + name;
                char resolved[PATH_MAX];
                if (Sys.realpath(path.c_str(), resolved) != nullptr) links.push_back({name, resolved});
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    return ok;
}

APIRET DosQueryCurrentDisk(std::uint32_t* current, std::uint32_t* map) {
    const DriveTable table = CurrentDriveTable();
    std::uint32_t bits = 0;
    for (int i = 0; i < 26; ++i)
        if (table[i].mapped) bits |= std::uint32_t{1} << i;
    const char drive = CurrentDrive(table);
    if (current != nullptr) *current = drive == 0 ? 0 : static_cast<std::uint32_t>(drive - 'A' + 1);
    if (map != nullptr) *map = bits;
    return NO_ERROR;
}

APIRET DosQueryFSAttach(const char* device, std::uint32_t, std::uint32_t level, FSQBUFFER2* buffer,
                        std::uint32_t* length) {
    if (level != FSAIL_QUERYNAME) return ERROR_INVALID_LEVEL;
    if (device == nullptr || std::strlen(device) != 2 || device[1] != ':') return ERROR_INVALID_DRIVE;
    const char letter = static_cast<char>(device[0] >= 'a' && device[0] <= 'z' ? device[0] - 'a' + 'A' : device[0]);
    if (letter < 'A' || letter > 'Z') return ERROR_INVALID_DRIVE;
    DriveView view;
    if (APIRET rc = ViewDrive(static_cast<std::uint32_t>(letter - 'A' + 1), view); rc != NO_ERROR) return rc;
    const std::string& type = view.fsType;

    constexpr std::uint32_t fixed = offsetof(FSQBUFFER2, szName);
    if (length == nullptr || *length < fixed) return ERROR_BUFFER_OVERFLOW;
    buffer->iType = view.remote ? FSAT_REMOTEDRV : FSAT_LOCALDRV;
    const std::string name{letter, ':'};
    buffer->cbName = static_cast<std::uint16_t>(name.size());
    buffer->cbFSDName = static_cast<std::uint16_t>(type.size());
    buffer->cbFSAData = static_cast<std::uint16_t>(view.source.size());
    // Then the names, each with its NUL, as far as the buffer holds them.
    const std::string names = name + '\0' + type + '\0' + view.source + '\0';
    const std::uint32_t room = *length - fixed;
    std::memcpy(buffer->szName, names.data(), std::min<std::size_t>(room, names.size()));
    if (names.size() > room) return ERROR_BUFFER_OVERFLOW;
    *length = fixed + static_cast<std::uint32_t>(names.size());
    return NO_ERROR;
}

APIRET DosQueryFSInfo(std::uint32_t drive, std::uint32_t level, void* buffer, std::uint32_t size) {
    DriveView view;
    if (APIRET rc = ViewDrive(drive, view); rc != NO_ERROR) return rc;
    switch (level) {
        case FSIL_ALLOC:
            if (size < sizeof(FSALLOCATE)) return ERROR_BUFFER_OVERFLOW;
            return QueryAllocation(view, static_cast<FSALLOCATE*>(buffer));
        case FSIL_VOLSER:
            if (size < sizeof(FSINFO)) return ERROR_BUFFER_OVERFLOW;
            return QueryVolume(view, static_cast<FSINFO*>(buffer));
        default: return ERROR_INVALID_LEVEL;
    }
}

}  // namespace linux_host
