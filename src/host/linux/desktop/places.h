// SPDX-License-Identifier: MIT
// What is at a place of the desktop: an object is a desktop entry file
// (NAME.desktop) or a folder whose ".directory" entry holds its keys, and
// each is looked at without following a link.
#pragma once

#include <string>

#include "host/linux/base/descriptor.h"
#include "host/linux/base/path_model.h"
#include "host/linux/desktop/names.h"
#include "host/linux/desktop/store.h"

namespace linux_host {

// The entry inside a Folder object that holds its keys.
inline constexpr const char* FolderEntry = ".directory";

// Where an object is: the folder holding it and its name there; or the
// desktop or applications folder as an object, looked up where it is when it
// is used (it may be missing until then).
struct Place {
    std::string folder;  // absolute, as the system resolves it
    std::string name;    // NAME.desktop, or a Folder object's directory
    bool isFolder = false;
    UserPlace user = UserPlace::None;  // with folder and name empty
    std::string Path() const { return JoinPath(folder, name); }
};

// The folder of the desktop or applications folder, as configured (neither
// made nor resolved).
std::string UserPlaceFolder(const UserFolders& folders, UserPlace user);

// True when `place` is the desktop or the applications folder itself.
bool IsUserPlaceFolder(const UserFolders& folders, const Place& place);

enum class Found { Nothing, Entry, Folder, Other };

// What the name `name` of the open folder `folder` is, looked at without
// following a link: an entry is a regular file named *.desktop or
// *.directory whose text is a desktop entry. With `id`, also the identifier
// the entry (of a folder: its own entry) holds, read in the same pass.
Found WhatIsAt(int folder, const std::string& name, std::string* id = nullptr);

// The entry file of an object: the folder it lies in and its name.
struct EntryFile {
    UniqueDescriptor folder;
    std::string name;
};
bool OpenEntryFile(const Place& place, EntryFile& file);

// The identifier an object's entry holds, or "".
std::string IdentifierAt(const Place& place);

// A path as a place: the folder part resolved, the last component kept; with
// `id`, the identifier its entry holds.
bool PlaceOfPath(const std::string& path, Place& place, std::string* id = nullptr);

// Whether `path`, as the index recorded it (its folders resolved), still
// leads to `found` (resolved now) through no link: a folder on the way that
// was replaced by a link since is refused as a linked folder itself is. A
// link at or above the desktop or applications folder (the user's desktop
// moved elsewhere) is the user's own arrangement, not a way out of it.
bool ReachedWithoutLinks(const UserFolders& folders, const std::string& path, const Place& found);

}  // namespace linux_host
