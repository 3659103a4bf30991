// SPDX-License-Identifier: MIT
// Desktop objects: Application and Link objects are desktop entry files
// (NAME.desktop), Folder objects are folders whose ".directory" entry holds
// their keys (places.h). An object is found by its identifier through the
// object index (object_index.h), then in the desktop and applications
// folders; or by the path of an entry or folder. A setup string is read and
// applied as setup.h tells. Every entry is checked against the rules of the
// Desktop Entry format before anything is written, written to a temporary
// file and moved into place, never through a link. Here: the handles, making,
// changing and destroying an object, and the Win entries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/base/trace.h"
#include "host/linux/desktop/aliases.h"
#include "host/linux/desktop/desktop.h"
#include "host/linux/desktop/entry_text.h"
#include "host/linux/desktop/escapes.h"
#include "host/linux/desktop/keys.h"
#include "host/linux/desktop/names.h"
#include "host/linux/desktop/object_index.h"
#include "host/linux/desktop/places.h"
#include "host/linux/desktop/setup.h"
#include "host/linux/desktop/store.h"
#include "host/linux/desktop/win_classes.h"

namespace linux_host {

namespace {

// ---- handles ----

std::mutex handleGuard;
std::map<HOBJECT, Place> handles;
std::map<std::string, HOBJECT> handleOfPlace;  // by PlaceKey, so that finding one costs no walk
HOBJECT lastHandle = 0;

// The folder, the name and the kind, each ended by a NUL: a Folder object
// and an entry file of one name are two keys.
std::string PlaceKey(const Place& place) {
    std::string key = place.folder;
    key += '\0';
    key += place.name;
    key += '\0';
    key += place.isFolder ? 'F' : 'E';
    key += static_cast<char>('0' + static_cast<int>(place.user));
    return key;
}

HOBJECT HandleFor(const Place& place) {
    std::lock_guard hold(handleGuard);
    const std::string key = PlaceKey(place);
    if (const auto known = handleOfPlace.find(key); known != handleOfPlace.end()) return known->second;
    if (++lastHandle == 0) ++lastHandle;
    handles[lastHandle] = place;
    handleOfPlace[key] = lastHandle;
    return lastHandle;
}

bool PlaceOf(HOBJECT handle, Place& place) {
    std::lock_guard hold(handleGuard);
    const auto found = handles.find(handle);
    if (found == handles.end()) return false;
    place = found->second;
    return true;
}

void ForgetHandle(HOBJECT handle) {
    std::lock_guard hold(handleGuard);
    const auto found = handles.find(handle);
    if (found == handles.end()) return;
    handleOfPlace.erase(PlaceKey(found->second));
    handles.erase(found);
}

// ---- changing an object ----

// True when the entry `name` of `folder` may be changed or removed: it is
// missing, or it has a write bit (none is the desktop's read-only mark, kept
// for root too) and the user may write it.
bool MayChange(int folder, const std::string& name) {
    const int mode = ModeAt(folder, name);
    if (mode < 0) return true;
    if ((mode & 0222) == 0) return false;
    return Sys.faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0;
}

// How an object's entry is to be written: its new text, where, and what the
// index is to say about it.
struct Change {
    EntryText entry;
    EntryType type;
    std::string id;     // the identifier the entry holds afterwards
    std::string oldId;  // the one it held before
};

// Writes a changed entry of an existing object, the index first (undone when
// the entry cannot be written). The caller holds the lock when it can be had.
bool WriteChange(const Place& place, const Change& change, int shell, const ShellLock& lock) {
    EntryFile file;
    if (!OpenEntryFile(place, file)) return false;
    if (!EntryTextIsValid(change.entry, change.type, file.name)) return false;
    // A file the user may not write, or a read-only one, is left as it is, as for deleting.
    if (!MayChange(file.folder.fd, file.name)) return false;
    const int mode = ModeAt(file.folder.fd, file.name);
    // Nothing is written that could not be read back.
    const std::string text = FormatEntryText(change.entry);
    if (text.size() > LargestShellFile) return false;
    const bool indexChanges = change.id != change.oldId;
    if (indexChanges && lock.state != LockState::Held) return false;
    const std::string before = place.isFolder ? std::string() : MarkBefore(place.folder);
    IndexEdit edit;
    if (indexChanges && !RecordInIndex(shell, change.id, place.Path(), edit)) return false;
    const bool written = mode >= 0 ? WriteFileAt(file.folder.fd, file.name, text, static_cast<mode_t>(mode), true, true)
                                   : WriteFileAt(file.folder.fd, file.name, text, 0644, false, false);
    if (!written && indexChanges) UndoIndexEdit(shell, edit);
    if (written) AfterOwnWrite(shell, lock, place.folder, before, file.folder.fd);
    return written;
}

// The type an entry's text says it is.
bool TypeOfText(const EntryText& entry, EntryType& type) {
    for (const EntryLine& l : entry.groups[0].lines) {
        if (l.key != "Type") continue;
        for (EntryType t : {EntryType::Application, EntryType::Link, EntryType::Directory}) {
            if (l.value == EntryTypeName(t)) {
                type = t;
                return true;
            }
        }
    }
    return false;
}

// The entry of an existing object as it stands, ready to change: a Folder
// without its entry gets a new one named after the folder.
bool CurrentEntry(const Place& place, Change& change) {
    EntryFile file;
    if (!OpenEntryFile(place, file)) return false;
    std::string text;
    const ReadState read = ReadFileAt(file.folder.fd, file.name, text);
    if (read == ReadState::Missing && place.isFolder) {
        change.entry = NewEntryText(EntryType::Directory, place.name);
        change.type = EntryType::Directory;
        return true;
    }
    if (read != ReadState::Read || !ParseEntryText(text, change.entry) || !TypeOfText(change.entry, change.type))
        return false;
    EntryTextValue(text, ObjectIdKey, change.oldId);
    change.id = change.oldId;
    return true;
}

// Sets `fields` in an existing object's entry (SetObjectData, SetFileIcon).
bool ChangeObject(const Place& place, const Setup& setup) {
    UserFolders folders;
    if (!FindUserFolders(folders)) return false;
    const UniqueDescriptor shell = OpenShellFolder(folders);
    ShellLock lock;
    LockShell(shell.fd, lock);
    if (lock.state == LockState::Busy) return false;
    Change change;
    if (!CurrentEntry(place, change)) return false;
    if (place.isFolder && change.type != EntryType::Directory) return false;
    std::string id = change.oldId;
    if (!GivenIdentifier(setup.fields, id)) return false;
    if (id != change.oldId) {
        Place other;
        if (FindById(folders, id, other, lock.state == LockState::Held ? shell.fd : -1, false) &&
            other.Path() != place.Path())
            return false;  // taken by another object
    }
    change.id = id;
    if (!ApplySetup(change.entry, setup)) return false;
    return WriteChange(place, change, shell.fd, lock);
}

// ---- locations ----

// Makes a location folder that is missing, and resolves it.
bool MakeLocation(std::string& folder) {
    char resolved[PATH_MAX];
    if (!MakeFolders(folder) || Sys.realpath(folder.c_str(), resolved) == nullptr) return false;
    folder = resolved;
    return true;
}

// Sets keys in the desktop's or the applications folder's own entry (its
// identifier is fixed: the caller refuses a setup string that gives one). A
// folder that is missing is made, once the keys are found valid for it.
bool SetUserPlaceData(UserPlace user, const Setup& setup) {
    UserFolders folders;
    if (!FindUserFolders(folders)) return false;
    if (setup.Empty()) return true;
    std::string path = UserPlaceFolder(folders, user);
    struct stat st;
    if (Sys.fstatat(AT_FDCWD, path.c_str(), &st, 0) != 0) {
        if (errno != ENOENT) return false;
        EntryText entry = NewEntryText(EntryType::Directory, path.substr(path.find_last_of('/') + 1));
        if (!ApplySetup(entry, setup) || !EntryTextIsValid(entry, EntryType::Directory, FolderEntry) ||
            FormatEntryText(entry).size() > LargestShellFile)
            return false;
    }
    Place place;
    if (!MakeLocation(path) || !PlaceOfPath(path, place) || !place.isFolder) return false;
    return ChangeObject(place, setup);
}

// The folder a location names, resolved. `<DESKTOP>` and `<APPLICATIONS>`
// may be missing yet (`missing`, the folder then as named): they are made
// only when an object is made there. Any other `<NAME>` is the Folder object
// with that identifier.
bool LocationFolder(const std::string& location, const UserFolders& folders, std::string& folder, bool& missing) {
    std::string path;
    const UserPlace user = UserPlaceOf(location);
    const bool known = user != UserPlace::None;
    if (known) {
        path = UserPlaceFolder(folders, user);
    } else if (IsObjectIdentifier(location)) {
        Place object;
        if (!FindById(folders, location, object, -1, true) || !object.isFolder) return false;
        path = object.Path();
    } else if (DiskPath(location, path) != NO_ERROR) {
        return false;
    }
    struct stat st;
    missing = false;
    if (Sys.fstatat(AT_FDCWD, path.c_str(), &st, 0) != 0) {
        if (!known || errno != ENOENT) return false;
        folder = path;
        missing = true;
        return true;
    }
    char resolved[PATH_MAX];
    if (!S_ISDIR(st.st_mode) || Sys.realpath(path.c_str(), resolved) == nullptr) return false;
    folder = resolved;
    return true;
}

// The type of the objects of the class `name`: a built-in class, or one an
// alias takes as one, never a class of the registry (in any case), which has
// no objects here: such an alias is refused, and the trace says so.
bool ClassOf(const Aliases& aliases, std::string_view name, EntryType& type) {
    if (BuiltInClassType(name, type)) return true;
    const Alias* alias = FindAlias(aliases, AliasKind::Class, name);
    if (alias == nullptr || !BuiltInClassType(alias->target, type)) return false;
    if (!IsRecordedClass(name)) return true;
    TraceIgnoredLine(alias->file.c_str(), alias->line, "names a recorded class");
    return false;
}

// The identifier a setup string gives ("" for none), checked: no object
// takes those of the two places, nor one an alias takes as a place, which
// names that place and never the object.
bool NewIdentifier(const Setup& given, const Aliases& aliases, std::string& id) {
    return GivenIdentifier(given.fields, id) && (id.empty() || FindAlias(aliases, AliasKind::Place, id) == nullptr);
}

// Makes a new object at `place` with the text of `change`, and its location
// first when that is `missing`.
bool MakeObject(Place& place, const Change& change, bool missing, int shell, const ShellLock& lock) {
    const std::string fileName = place.isFolder ? FolderEntry : place.name;
    const std::string text = FormatEntryText(change.entry);
    if (!EntryTextIsValid(change.entry, change.type, fileName) || text.size() > LargestShellFile) return false;
    if (!change.id.empty() && lock.state != LockState::Held) return false;
    if (missing && !MakeLocation(place.folder)) return false;
    const UniqueDescriptor folder = OpenFolder(place.folder);
    if (!folder.IsOpen()) return false;
    const std::string before = MarkBefore(place.folder);
    IndexEdit edit;
    if (!change.id.empty() && !RecordInIndex(shell, change.id, place.Path(), edit)) return false;
    bool made;
    if (place.isFolder) {
        made = Sys.mkdirat(folder.fd, place.name.c_str(), 0777) == 0;
        if (made) {
            const UniqueDescriptor inner = OpenFolderAt(folder.fd, place.name);
            made = inner.IsOpen() && WriteFileAt(inner.fd, FolderEntry, text, 0644, false, false);
            if (!made) Sys.unlinkat(folder.fd, place.name.c_str(), AT_REMOVEDIR);
        }
    } else {
        made = WriteFileAt(folder.fd, place.name, text, 0644, false, false);
    }
    if (!made && !change.id.empty()) UndoIndexEdit(shell, edit);
    if (made) AfterOwnWrite(shell, lock, place.folder, before, folder.fd);
    return made;
}

// ---- destroying ----

bool DestroyEntry(const Place& place) {
    const UniqueDescriptor folder = OpenFolder(place.folder);
    if (!folder.IsOpen() || WhatIsAt(folder.fd, place.name) != Found::Entry) return false;
    if (!MayChange(folder.fd, place.name)) return false;
    return Sys.unlinkat(folder.fd, place.name.c_str(), 0) == 0;
}

// A folder goes only when it holds nothing but its entry; the entry is put
// back when the folder cannot be removed after all.
bool DestroyFolder(const Place& place) {
    const UniqueDescriptor folder = OpenFolder(place.folder);
    if (!folder.IsOpen()) return false;
    const UniqueDescriptor inner = OpenFolderAt(folder.fd, place.name);
    std::vector<std::string> names;
    if (!inner.IsOpen() || !ListFolder(inner.fd, names)) return false;
    // A writer's temporary file left there is no content; a young one is.
    if (!RemoveLeftovers(inner.fd, names).young)
        std::erase_if(names, [](const std::string& n) { return IsTemporaryName(n); });
    std::string saved;
    int mode = -1;
    if (!names.empty()) {
        if (names.size() != 1 || names[0] != FolderEntry || WhatIsAt(inner.fd, FolderEntry) != Found::Entry ||
            !MayChange(inner.fd, FolderEntry) || ReadFileAt(inner.fd, FolderEntry, saved) != ReadState::Read)
            return false;
        mode = ModeAt(inner.fd, FolderEntry);
        if (Sys.unlinkat(inner.fd, FolderEntry, 0) != 0) return false;
    }
    if (Sys.unlinkat(folder.fd, place.name.c_str(), AT_REMOVEDIR) == 0) return true;
    if (mode >= 0) WriteFileAt(inner.fd, FolderEntry, saved, static_cast<mode_t>(mode), true, false);
    return false;
}

}  // namespace

HOBJECT WinCreateObject(const char* className, const char* title, const char* setup, std::size_t setupLength,
                        const char* location, std::uint32_t flags) {
    if (className == nullptr || title == nullptr || location == nullptr || flags > CO_UPDATEIFEXISTS) return 0;
    const Aliases& aliases = CallAliases();
    EntryType type;
    if (!ClassOf(aliases, className, type)) return 0;
    Setup given;
    std::string id;
    if (!ParseSetup(setup, setupLength, given, &aliases) || !NewIdentifier(given, aliases, id)) return 0;

    const bool isFolder = type == EntryType::Directory;
    Place target;
    target.isFolder = isFolder;
    if (isFolder) {
        target.name = FolderDirectoryName(title);
        if (target.name.empty()) return 0;
    } else {
        target.name = EntryFileName(id, title);
        if (target.name.empty()) return 0;
    }
    // F and R write exactly the keys given: what the rules refuse is
    // refused before anything is made or locked.
    Change change;
    change.type = type;
    change.id = id;
    change.entry = NewEntryText(type, title);
    if (!ApplySetup(change.entry, given)) return 0;
    if (flags != CO_UPDATEIFEXISTS && (!EntryTextIsValid(change.entry, type, isFolder ? FolderEntry : target.name) ||
                                       FormatEntryText(change.entry).size() > LargestShellFile))
        return 0;

    UserFolders folders;
    bool missing = false;
    if (!FindUserFolders(folders) || !LocationFolder(AliasedPlace(aliases, location), folders, target.folder, missing))
        return 0;

    const UniqueDescriptor shell = OpenShellFolder(folders);
    ShellLock lock;
    LockShell(shell.fd, lock);
    if (lock.state == LockState::Busy) return 0;

    // The object that exists already: by its identifier, else the file the
    // title gives. A name taken by anything else is never overwritten.
    Place existing;
    bool exists = !id.empty() && FindById(folders, id, existing, lock.state == LockState::Held ? shell.fd : -1, false);
    if (!exists && !missing) {
        const UniqueDescriptor folder = OpenFolder(target.folder);
        if (!folder.IsOpen()) return 0;
        const Found found = WhatIsAt(folder.fd, target.name);
        if (found != Found::Nothing) {
            if (found != (isFolder ? Found::Folder : Found::Entry)) return 0;
            existing = target;
            if (!id.empty() && IdentifierAt(existing) != id) return 0;
            exists = true;
        }
    }

    if (!exists) return MakeObject(target, change, missing, shell.fd, lock) ? HandleFor(target) : 0;
    if (flags == CO_FAILIFEXISTS || existing.isFolder != isFolder) return 0;
    // Only a desktop entry is replaced or updated (a Folder may lack its own).
    EntryFile file;
    if (!OpenEntryFile(existing, file)) return 0;
    const Found entryState = WhatIsAt(file.folder.fd, file.name);
    if (entryState != Found::Entry && !(isFolder && entryState == Found::Nothing)) return 0;
    if (flags == CO_REPLACEIFEXISTS) {
        change.oldId = IdentifierAt(existing);
    } else {
        Change current;
        if (!CurrentEntry(existing, current)) return 0;
        change.oldId = current.oldId;
        if (id.empty()) change.id = change.oldId;
        change.entry = std::move(current.entry);
        SetEntryValue(change.entry.groups[0], "Name", EscapeEntryValue(title));
        if (!ApplySetup(change.entry, given)) return 0;
    }
    return WriteChange(existing, change, shell.fd, lock) ? HandleFor(existing) : 0;
}

HOBJECT WinQueryObject(const char* identifier) {
    if (identifier == nullptr || *identifier == 0) return 0;
    std::string text = identifier;
    if (IsObjectIdentifier(text)) text = AliasedPlace(CallAliases(), text);
    Place place;
    if (const UserPlace user = UserPlaceOf(text); user != UserPlace::None) {
        place.isFolder = true;
        place.user = user;
    } else if (IsObjectIdentifier(text)) {
        UserFolders folders;
        if (!FindUserFolders(folders) || !FindById(folders, text, place, -1, true)) return 0;
    } else {
        std::string native;
        if (NativePath(text, native) != NO_ERROR || !PlaceOfPath(native, place)) return 0;
    }
    return HandleFor(place);
}

bool WinSetObjectData(HOBJECT object, const char* setup, std::size_t setupLength) {
    Place place;
    Setup given;
    const Aliases& aliases = CallAliases();
    std::string id;
    if (!PlaceOf(object, place) || !ParseSetup(setup, setupLength, given, &aliases) ||
        !NewIdentifier(given, aliases, id))
        return false;
    if (place.user != UserPlace::None) return id.empty() && SetUserPlaceData(place.user, given);
    const UniqueDescriptor folder = OpenFolder(place.folder);
    if (!folder.IsOpen() || WhatIsAt(folder.fd, place.name) != (place.isFolder ? Found::Folder : Found::Entry))
        return false;
    if (given.Empty()) return true;
    return ChangeObject(place, given);
}

bool WinDestroyObject(HOBJECT object) {
    Place place;
    if (!PlaceOf(object, place)) return false;
    // The desktop and applications folders are never destroyed, by any name.
    UserFolders folders;
    const bool haveFolders = FindUserFolders(folders);
    if (place.user != UserPlace::None || (haveFolders && IsUserPlaceFolder(folders, place))) return false;
    UniqueDescriptor shell;
    if (haveFolders) shell = OpenShellFolder(folders);
    ShellLock lock;
    LockShell(shell.fd, lock);
    if (lock.state == LockState::Busy) return false;
    const std::string before = MarkBefore(place.folder);
    if (!(place.isFolder ? DestroyFolder(place) : DestroyEntry(place))) return false;
    ForgetHandle(object);
    if (lock.state == LockState::Held) {
        IndexEdit edit;
        RecordInIndex(shell.fd, "", place.Path(), edit);
        NoteOwnChange(shell.fd, place.folder, before);
    }
    return true;
}

bool WinSetFileIcon(const char* file, const ICONINFO* icon) {
    if (file == nullptr || icon == nullptr || icon->fFormat != ICON_FILE || icon->pszFileName == nullptr) return false;
    std::string native, iconPath;
    struct stat st;
    if (NativePath(icon->pszFileName, native) != NO_ERROR || FullName(native, iconPath) != NO_ERROR ||
        Sys.fstatat(AT_FDCWD, iconPath.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
        return false;
    Place place;
    if (NativePath(file, native) != NO_ERROR || !PlaceOfPath(native, place)) return false;
    Setup iconSetting;
    iconSetting.fields = {{"Icon", {iconPath}}};
    return ChangeObject(place, iconSetting);
}

}  // namespace linux_host
