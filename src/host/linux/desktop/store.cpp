// SPDX-License-Identifier: MIT
// What the desktop shell keeps and where.
#include "host/linux/desktop/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>
#include <optional>

#include "host/linux/base/descriptor.h"
#include "host/linux/base/halt_watch.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/base/turns.h"
#include "host/linux/desktop/user_dirs.h"

namespace linux_host {

namespace {

// The tickets of the shell's waiting writers, on the file "turns": steps of
// 4 ms, a cycle of 16 s, and precedence for 2.5 s (as a profile's writers).
constexpr TicketPlan ShellTurns{0, 4096, 4, 625};
// A temporary file older than this has lost its writer.
constexpr time_t LeftoverSeconds = 60;
// A folder whose own size is at most this lists in a few microseconds: a
// writer rids it of leftovers on the way.
constexpr off_t SmallFolderBytes = 8192;
constexpr std::size_t TemporaryStem = 200;  // the longest name a temporary one holds
constexpr std::size_t TemporaryDigits = 12;

// An absolute directory from the environment, else `fallback`.
std::string AbsoluteSetting(const char* variable, const std::string& fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
    return fallback;
}

// A name for a temporary file beside `name`, hidden and not yet taken.
std::string TemporaryName(const std::string& name, unsigned attempt) {
    static std::atomic<unsigned> counter = 0;
    timespec now{};
    Sys.clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                                   (static_cast<unsigned long long>(Sys.getpid()) << 20) ^
                                   (static_cast<unsigned long long>(counter++) << 40) ^ attempt;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%012llx", mix & 0xFFFFFFFFFFFFull);
    // A temporary name must itself fit a file name.
    std::string temporary(1, '.');
    temporary.append(name, 0, TemporaryStem);
    temporary.append(suffix);
    return temporary;
}

// Moves the temporary file to `name` without replacing anything there.
bool PlaceNew(int folder, const std::string& temporary, const std::string& name) {
    if (Sys.renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only errors that mean the rename flag is unsupported go on to the link; EEXIST, a name
    // already taken, fails here.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // A file system without that rename: a second link, then the temporary one goes.
    if (Sys.linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0) return false;
    Sys.unlinkat(folder, temporary.c_str(), 0);
    return true;
}

}  // namespace

bool FindUserFolders(UserFolders& folders) {
    try {
        std::string home = AbsoluteSetting("HOME", "");
        if (home.empty()) {
            // HOME unset or relative: the password database decides, and it too must give an
            // absolute path.
            const passwd* user = Sys.getpwuid(Sys.getuid());
            if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] != '/') return false;
            home = user->pw_dir;
        }
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        folders.home = home;
        folders.data = AbsoluteSetting("XDG_DATA_HOME", JoinPath(home, ".local/share"));
        folders.config = AbsoluteSetting("XDG_CONFIG_HOME", JoinPath(home, ".config"));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::string DesktopFolder(const UserFolders& folders) {
    std::string text, folder;
    const UniqueDescriptor config = OpenFolder(folders.config);
    if (config.IsOpen() && ReadFileAt(config.fd, "user-dirs.dirs", text) == ReadState::Read &&
        UserDirFromText(text, "DESKTOP", folders.home, folder))
        return folder;
    return JoinPath(folders.home, "Desktop");
}

std::string ApplicationsFolder(const UserFolders& folders) { return JoinPath(folders.data, "applications"); }

// Works upwards by recursion: for "/a/b/c" with only "/a" present, it first makes "/a/b", then
// "c". A link to a folder counts as a folder, since both checks follow links.
bool MakeFolders(const std::string& path) {
    struct stat st;
    if (Sys.fstatat(AT_FDCWD, path.c_str(), &st, 0) == 0) return S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
    // EEXIST is no failure, as another process may have made the folder since the check above; the
    // last line makes sure that it is a folder.
    if (Sys.mkdirat(AT_FDCWD, path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return Sys.fstatat(AT_FDCWD, path.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

UniqueDescriptor OpenFolder(const std::string& path) {
    return UniqueDescriptor(OpenRetried(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
}

UniqueDescriptor OpenFolderAt(int at, const std::string& name) {
    // O_NOFOLLOW covers the last part of the path, so `name` should be a single name, not a path.
    return UniqueDescriptor(OpenRetried(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
}

UniqueDescriptor OpenShellFolder(const UserFolders& folders) {
    const std::string path = JoinPath(folders.data, "vormelak");
    if (!MakeFolders(path)) return UniqueDescriptor();
    return OpenFolder(path);
}

namespace {

// The process's turn, tried and waited for as the file's lock is (a plain
// mutex, which every thread checker follows); false when a halt ended the
// wait, or with `IfFree` when it is taken.
bool TakeProcessTurn(ShellLock& lock, LockWait wait) {
    static std::mutex shellTurns;
    lock.inProcess = std::unique_lock(shellTurns, std::try_to_lock);
    while (!lock.inProcess.owns_lock()) {
        if (wait == LockWait::IfFree || HaltRequested()) return false;
        PauseForTurn();
        lock.inProcess.try_lock();
    }
    return true;
}

// The file's lock, in turn with the writers of other processes: a writer
// that finds others waiting, or the lock taken, holds a ticket and asks again
// only once no writer that began to wait before it waits still.
LockState TakeFileTurn(int shellFolder, int lockFile, LockWait wait) {
    // Without the file of tickets the lock is still taken, in no order.
    const UniqueDescriptor turns(
        OpenRetried(shellFolder, "turns", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    std::int64_t ticket = -1;
    if (turns.IsOpen() && AnyTicketHeld(ShellTurns, turns.fd)) {
        if (wait == LockWait::IfFree) return LockState::Busy;
        TakeTicket(ShellTurns, turns.fd, ticket, TicketStepNow(ShellTurns));
    }
    LockState state = LockState::Busy;
    for (;;) {
        const bool front = !EarlierWaiting(ShellTurns, turns.fd, ticket, TicketStepNow(ShellTurns));
        if (front) {
            if (Retried([&] { return Sys.flock(lockFile, LOCK_EX | LOCK_NB); }) == 0) {
                state = LockState::Held;
                break;
            }
            if (errno != EWOULDBLOCK) {
                state = LockState::Unavailable;
                break;
            }
            if (wait == LockWait::IfFree) break;
            TakeTicket(ShellTurns, turns.fd, ticket, TicketStepNow(ShellTurns));
        }
        if (HaltRequested()) break;
        if (front) PauseAtTheFront();
        else PauseForTurn();
    }
    GiveTicketBack(ShellTurns, turns.fd, ticket);
    return state;
}

// Removes the leftovers of the shell's folder (it holds a few files).
void RemoveShellLeftovers(int shellFolder) {
    std::vector<std::string> names;
    if (ListFolder(shellFolder, names)) RemoveLeftovers(shellFolder, names);
}

}  // namespace

void LockShell(int shellFolder, ShellLock& lock, LockWait wait) {
    lock.state = LockState::Unavailable;
    if (shellFolder < 0) return;
    std::optional<HaltWatch> watch;
    if (wait == LockWait::Turn) watch.emplace();
    if (!TakeProcessTurn(lock, wait)) {
        lock.state = LockState::Busy;
        return;
    }
    lock.file = UniqueDescriptor(
        OpenRetried(shellFolder, "lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!lock.file.IsOpen()) return;
    lock.state = TakeFileTurn(shellFolder, lock.file.fd, wait);
    if (lock.state == LockState::Held) RemoveShellLeftovers(shellFolder);
}

bool SameFileStatus(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool IsTemporaryName(std::string_view name) {
    const std::size_t suffix = 1 + TemporaryDigits;
    if (name.size() < 1 + 1 + suffix || name[0] != '.' || name[name.size() - suffix] != '.') return false;
    for (const char c : name.substr(name.size() - TemporaryDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    const std::string_view stem = name.substr(1, name.size() - 1 - suffix);
    return stem.size() == TemporaryStem || stem.ends_with(".desktop") || stem.ends_with(".directory") ||
           stem == IndexFileName || stem == RegistryFileName;
}

void RemoveLeftoversIfSmall(int folder) {
    struct stat st;
    std::vector<std::string> names;
    if (Sys.fstat(folder, &st) == 0 && st.st_size <= SmallFolderBytes && ListFolder(folder, names))
        RemoveLeftovers(folder, names);
}

Leftovers RemoveLeftovers(int folder, const std::vector<std::string>& names) {
    Leftovers found;
    timespec now{};
    Sys.clock_gettime(CLOCK_REALTIME, &now);
    for (const std::string& name : names) {
        if (!IsTemporaryName(name)) continue;
        struct stat st;
        if (Sys.fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now.tv_sec - st.st_mtim.tv_sec <= LeftoverSeconds) found.young = true;
        else if (Sys.unlinkat(folder, name.c_str(), 0) == 0) found.removed = true;
    }
    return found;
}

ReadState ReadFileAt(int folder, const std::string& name, std::string& text, std::size_t bound) {
    try {
        // Only a regular file is opened: an entry named by a script may be a FIFO or a device.
        struct stat st;
        const UniqueDescriptor file(OpenRegularFile(folder, name.c_str(), O_RDONLY | O_NOFOLLOW, st));
        if (!file.IsOpen()) return errno == ENOENT ? ReadState::Missing : ReadState::Refused;
        if (static_cast<std::uintmax_t>(st.st_size) > bound) return ReadState::Refused;
        return ReadAllWithin(file.fd, text, bound, static_cast<std::size_t>(st.st_size)) ? ReadState::Read
                                                                                         : ReadState::Refused;
    } catch (const std::bad_alloc&) {
        return ReadState::Refused;
    }
}

int ModeAt(int folder, const std::string& name) {
    struct stat st;
    if (Sys.fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    // The mask keeps the permission, setuid, setgid and sticky bits, so no mode can be mistaken
    // for -1.
    return static_cast<int>(st.st_mode & 07777);
}

bool WriteFileAt(int folder, const std::string& name, std::string_view text, mode_t mode, bool exactMode,
                 bool replace) {
    try {
        std::string temporary;
        UniqueDescriptor file;
        for (unsigned attempt = 0; attempt < 100 && !file.IsOpen(); ++attempt) {
            temporary = TemporaryName(name, attempt);
            file = UniqueDescriptor(
                OpenRetried(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!file.IsOpen() && errno != EEXIST) return false;
        }
        if (!file.IsOpen()) return false;
        bool ok = (!exactMode || Sys.fchmod(file.fd, mode) == 0) && WriteAll(file.fd, text.data(), text.size()) &&
                  Sys.fsync(file.fd) == 0;
        ok = file.Close() == 0 && ok;
        if (ok) {
            ok = replace ? Sys.renameat(folder, temporary.c_str(), folder, name.c_str()) == 0
                         : PlaceNew(folder, temporary, name);
        }
        if (!ok) {
            const int error = errno;
            Sys.unlinkat(folder, temporary.c_str(), 0);
            errno = error;
            return false;
        }
        Sys.fsync(folder);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ListFolder(int folder, std::vector<std::string>& names) {
    try {
        // A descriptor of its own, so that the folder's is not moved on.
        const UniqueDescriptor list(OpenRetried(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
        if (!list.IsOpen()) return false;
        alignas(8) char buffer[16384];
        for (;;) {
            const ssize_t n = Retried([&] { return Sys.getdents64(list.fd, buffer, sizeof buffer); });
            if (n < 0) return false;
            if (n == 0) return true;
            for (ssize_t offset = 0; offset < n;) {
                const auto* d = reinterpret_cast<const struct dirent64*>(buffer + offset);
                offset += d->d_reclen;
                const std::string_view entry = d->d_name;
                if (entry != "." && entry != "..") names.emplace_back(entry);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace linux_host
