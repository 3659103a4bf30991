// SPDX-License-Identifier: MIT
// What the desktop shell keeps and where: the user's folders, the shell's
// own folder with its lock, and files read and written whole (a temporary
// file moved into place, never through a link).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/linux/base/descriptor.h"

namespace linux_host {

// The largest desktop entry or registry the shell reads.
constexpr std::size_t LargestShellFile = 1 << 20;

// The user's folders, absolute: the home folder, $XDG_DATA_HOME and
// $XDG_CONFIG_HOME (each from the environment when absolute, else below home).
struct UserFolders {
    std::string home;
    std::string data;
    std::string config;
};
bool FindUserFolders(UserFolders& folders);

// The desktop folder (XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop) and
// the applications folder ($XDG_DATA_HOME/applications); neither is made here.
std::string DesktopFolder(const UserFolders& folders);
std::string ApplicationsFolder(const UserFolders& folders);

// Makes `path` and the folders missing above it (0700); true when it is a
// folder afterwards.
bool MakeFolders(const std::string& path);

// Opens a folder by its path, or (with `at`) a folder inside another, never
// through a link then.
UniqueDescriptor OpenFolder(const std::string& path);
UniqueDescriptor OpenFolderAt(int at, const std::string& name);

// The shell's own folder, $XDG_DATA_HOME/vormelak, made when missing.
UniqueDescriptor OpenShellFolder(const UserFolders& folders);

// The lock that registry and index changes are made under: an exclusive
// flock on the file "lock" of the shell's folder. Writers of all processes
// take turns for it (tickets on the file "turns" beside it, as base/turns.h
// tells), so that under contention each waits its turn, however long, and
// none gives up after a fixed time; a halt of the script ends the wait
// (Busy). With `IfFree` the lock is taken only when it is free and nobody
// waits for it (else Busy at once): for a lookup that records what it found
// by the way. Threads of one process take turns on a lock of the process
// first, so that only one of them waits on the file.
enum class LockState { Held, Unavailable, Busy };
enum class LockWait { Turn, IfFree };
struct ShellLock {
    std::unique_lock<std::mutex> inProcess;
    UniqueDescriptor file;
    LockState state = LockState::Unavailable;
};
void LockShell(int shellFolder, ShellLock& lock, LockWait wait = LockWait::Turn);

// The shell's own files in its folder: the object index and the class registry.
inline constexpr const char* IndexFileName = "objects";
inline constexpr const char* RegistryFileName = "classes";

// Whether `name` is one of the temporary files WriteFileAt makes: "." and the
// name of an entry (*.desktop, *.directory), of the index or of the registry
// (cut to 200 bytes), then "." and 12 hexadecimal digits.
bool IsTemporaryName(std::string_view name);

// Whether two status reads show the same file unchanged: its device, inode,
// size and modification and change times. What a copy read from a file is
// kept by until the file changes.
bool SameFileStatus(const struct stat& a, const struct stat& b);

// Removes those of `names` (entries of `folder`) that are temporary files a
// writer killed on the way left: regular files last written more than a
// minute ago. Says whether it removed one (the folder changed) and whether
// one younger than that stays (its writer may live).
struct Leftovers {
    bool removed = false;
    bool young = false;
};
Leftovers RemoveLeftovers(int folder, const std::vector<std::string>& names);

// The same for all of a small folder (a listing of a few microseconds); a
// larger one is left as it is.
void RemoveLeftoversIfSmall(int folder);

// Reads a whole regular file of at most `bound` bytes, not through a link and
// without blocking on anything else.
enum class ReadState { Read, Missing, Refused };
ReadState ReadFileAt(int folder, const std::string& name, std::string& text, std::size_t bound = LargestShellFile);

// The mode of an existing entry, or -1.
int ModeAt(int folder, const std::string& name);

// Writes `text` as the file `name` of `folder`: into a new temporary file
// there, synced, then moved into place. With `replace` it takes the place of
// what is there; without, it fails when the name exists. `mode` is applied
// exactly when `exactMode`, else under the umask.
bool WriteFileAt(int folder, const std::string& name, std::string_view text, mode_t mode, bool exactMode, bool replace);

// The names in a folder, "." and ".." left out.
bool ListFolder(int folder, std::vector<std::string>& names);

}  // namespace linux_host
