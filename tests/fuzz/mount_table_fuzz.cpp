// SPDX-License-Identifier: MIT
// libFuzzer target: the mount-table reader and the drive table made from it.
// Every entry has its three fields; the drive table gives C: to the root and
// every other letter to a different folder, an absolute one without '.' or
// '..' in it; the mount of a path is one the table lists. The table's text is
// the input (through the system-call table); every mount point counts as a
// folder, so nothing outside is looked at.
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>

#include "fuzz_input.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"

namespace {

std::string table;

// Absolute, with no empty, '.' or '..' component and no '/' at its end (a
// backslash is a byte of a name here, as in a mount point's).
bool Resolved(std::string_view path) {
    if (path == "/") return true;
    if (path.empty() || path[0] != '/' || path.back() == '/') return false;
    for (std::size_t at = 1; at <= path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unsetenv("VORMELAK_DRIVES");
    linux_host::MountTableSource = [](std::string& text) {
        text = table;
        return true;
    };
    linux_host::Sys.fstatat = [](int, const char*, struct stat* st, int) {
        *st = {};
        st->st_mode = S_IFDIR | 0755;
        return 0;
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    table.assign(reinterpret_cast<const char*>(data), size);
    const std::vector<linux_host::MountEntry> mounts = linux_host::ParseMountTable(table);
    for (const linux_host::MountEntry& m : mounts)
        fuzz::Check(!m.source.empty() && !m.point.empty() && !m.type.empty(), "an entry has its three fields");

    const linux_host::DriveTable drives = linux_host::CurrentDriveTable();
    fuzz::Check(drives['C' - 'A'].mapped && drives['C' - 'A'].directory == "/", "C: is the root");
    std::set<std::string> folders;
    for (const linux_host::DriveMapping& d : drives) {
        if (!d.mapped) continue;
        fuzz::Check(Resolved(d.directory), "a drive's folder is absolute and resolved", d.directory);
        fuzz::Check(folders.insert(d.directory).second, "no two drives share a folder", d.directory);
    }
    for (const linux_host::DriveMapping& d : drives) {
        if (!d.mapped) continue;
        const linux_host::MountOfPath m = linux_host::MountOf(d.directory);
        if (m.source.empty() && m.fsType.empty()) continue;
        bool listed = false;
        for (const linux_host::MountEntry& e : mounts) listed = listed || (e.source == m.source && e.type == m.fsType);
        fuzz::Check(listed, "the mount of a drive is one the table lists");
    }
    return 0;
}
