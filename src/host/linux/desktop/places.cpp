// SPDX-License-Identifier: MIT
// What is at a place of the desktop.
#include "host/linux/desktop/places.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "host/linux/base/system_calls.h"
#include "host/linux/desktop/entry_text.h"
#include "host/linux/desktop/keys.h"

namespace linux_host {

namespace {

bool HasEntryExtension(std::string_view name) { return name.ends_with(".desktop") || name.ends_with(".directory"); }

// The identifier a desktop entry's text holds, or "".
std::string IdentifierOfText(std::string_view text) {
    std::string id;
    return EntryTextValue(text, ObjectIdKey, id) ? id : std::string();
}

}  // namespace

Found WhatIsAt(int folder, const std::string& name, std::string* id) {
    struct stat st;
    if (Sys.fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Found::Nothing : Found::Other;
    std::string text;
    if (S_ISDIR(st.st_mode)) {
        if (id != nullptr) {
            const UniqueDescriptor inner = OpenFolderAt(folder, name);
            *id = inner.IsOpen() && ReadFileAt(inner.fd, FolderEntry, text) == ReadState::Read ? IdentifierOfText(text)
                                                                                               : std::string();
        }
        return Found::Folder;
    }
    if (!S_ISREG(st.st_mode) || !HasEntryExtension(name)) return Found::Other;
    if (ReadFileAt(folder, name, text) != ReadState::Read || !IsDesktopEntryText(text)) return Found::Other;
    if (id != nullptr) *id = IdentifierOfText(text);
    return Found::Entry;
}

bool OpenEntryFile(const Place& place, EntryFile& file) {
    UniqueDescriptor folder = OpenFolder(place.folder);
    if (!folder.IsOpen()) return false;
    if (!place.isFolder) {
        file = {std::move(folder), place.name};
        return true;
    }
    UniqueDescriptor inner = OpenFolderAt(folder.fd, place.name);
    if (!inner.IsOpen()) return false;
    file = {std::move(inner), FolderEntry};
    return true;
}

std::string IdentifierAt(const Place& place) {
    EntryFile file;
    std::string text;
    if (!OpenEntryFile(place, file) || ReadFileAt(file.folder.fd, file.name, text) != ReadState::Read) return {};
    return IdentifierOfText(text);
}

bool PlaceOfPath(const std::string& path, Place& place, std::string* id) {
    std::string full;
    if (FullName(path, full) != NO_ERROR || full == "/") return false;
    const std::size_t slash = full.rfind('/');
    char resolved[PATH_MAX];
    if (Sys.realpath(slash == 0 ? "/" : full.substr(0, slash).c_str(), resolved) == nullptr) return false;
    place.folder = resolved;
    place.name = full.substr(slash + 1);
    if (place.name == "." || place.name == "..") return false;
    const UniqueDescriptor folder = OpenFolder(place.folder);
    if (!folder.IsOpen()) return false;
    const Found found = WhatIsAt(folder.fd, place.name, id);
    if (found != Found::Entry && found != Found::Folder) return false;
    place.isFolder = found == Found::Folder;
    return true;
}

std::string UserPlaceFolder(const UserFolders& folders, UserPlace user) {
    return user == UserPlace::Desktop ? DesktopFolder(folders) : ApplicationsFolder(folders);
}

bool IsUserPlaceFolder(const UserFolders& folders, const Place& place) {
    if (place.user != UserPlace::None) return true;
    if (!place.isFolder) return false;
    const std::string path = place.Path();
    for (const UserPlace user : {UserPlace::Desktop, UserPlace::Applications}) {
        char resolved[PATH_MAX];
        if (Sys.realpath(UserPlaceFolder(folders, user).c_str(), resolved) != nullptr && path == resolved) return true;
    }
    return false;
}

bool ReachedWithoutLinks(const UserFolders& folders, const std::string& path, const Place& found) {
    const std::string now = found.Path();
    if (now == path) return true;
    for (std::string root : {DesktopFolder(folders), ApplicationsFolder(folders)}) {
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        char resolved[PATH_MAX];
        if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/' &&
            Sys.realpath(root.c_str(), resolved) != nullptr && now == resolved + path.substr(root.size()))
            return true;
    }
    return false;
}

}  // namespace linux_host
