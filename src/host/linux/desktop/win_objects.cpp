// Desktop objects: Application and Link objects are desktop entry files
// (NAME.desktop), Folder objects are folders whose ".directory" entry holds
// their keys. An object is found by its identifier through the object index
// ($XDG_DATA_HOME/vormelak/objects, checked against the file it names), then
// in the desktop and applications folders; or by the path of an entry or
// folder. Every entry is checked against the rules of the Desktop Entry
// format before anything is written, written to a temporary file and moved
// into place, never through a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/linux/desktop/escapes.h"
#include "host/linux/desktop/keys.h"
#include "host/linux/desktop/names.h"
#include "host/linux/desktop/setup.h"
#include "host/linux/desktop/entry_text.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/base/text_lines.h"
#include "host/linux/desktop/win_desktop.h"
#include "host/linux/desktop/store.h"

namespace linux_host {

namespace {

constexpr const char* IndexName = "objects";
constexpr const char* FolderEntry = ".directory";

// Where an object is: the folder holding it and its name there.
struct Place {
    std::string folder;  // absolute, as the system resolves it
    std::string name;    // NAME.desktop, or a Folder object's directory
    bool isFolder = false;
    std::string Path() const { return JoinPath(folder, name); }
};

// ---- handles ----

std::mutex handleGuard;
std::map<HOBJECT, Place> handles;
HOBJECT lastHandle = 0;

HOBJECT HandleFor(const Place& place) {
    std::lock_guard hold(handleGuard);
    for (const auto& [handle, known] : handles)
        if (known.folder == place.folder && known.name == place.name && known.isFolder == place.isFolder) return handle;
    if (++lastHandle == 0) ++lastHandle;
    handles[lastHandle] = place;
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
    handles.erase(handle);
}

// ---- what is at a place ----

bool HasEntryExtension(std::string_view name) { return name.ends_with(".desktop") || name.ends_with(".directory"); }

enum class Found { Nothing, Entry, Folder, Other };

// The identifier a desktop entry's text holds, or "".
std::string IdentifierOfText(std::string_view text) {
    std::string id;
    return EntryTextValue(text, ObjectIdKey, id) ? id : std::string();
}

// What the name `name` of the open folder `folder` is, looked at without
// following a link: an entry is a regular file named *.desktop or
// *.directory whose text is a desktop entry. With `id`, also the identifier
// the entry (of a folder: its own entry) holds, read in the same pass.
Found WhatIsAt(int folder, const std::string& name, std::string* id = nullptr) {
    struct stat st;
    if (Sys.fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Found::Nothing : Found::Other;
    std::string text;
    if (S_ISDIR(st.st_mode)) {
        if (id != nullptr) {
            const Descriptor inner = OpenFolderAt(folder, name);
            *id = inner.open() && ReadFileAt(inner.fd, FolderEntry, text) == ReadState::Read ? IdentifierOfText(text)
                                                                                             : std::string();
        }
        return Found::Folder;
    }
    if (!S_ISREG(st.st_mode) || !HasEntryExtension(name)) return Found::Other;
    if (ReadFileAt(folder, name, text) != ReadState::Read || !IsDesktopEntryText(text)) return Found::Other;
    if (id != nullptr) *id = IdentifierOfText(text);
    return Found::Entry;
}

// The entry file of an object: the folder it lies in and its name.
struct EntryFile {
    Descriptor folder;
    std::string name;
};

bool OpenEntryFile(const Place& place, EntryFile& file) {
    Descriptor folder = OpenFolder(place.folder);
    if (!folder.open()) return false;
    if (!place.isFolder) {
        file = {std::move(folder), place.name};
        return true;
    }
    Descriptor inner = OpenFolderAt(folder.fd, place.name);
    if (!inner.open()) return false;
    file = {std::move(inner), FolderEntry};
    return true;
}

// The identifier an object's entry holds, or "".
std::string IdentifierAt(const Place& place) {
    EntryFile file;
    std::string text;
    if (!OpenEntryFile(place, file) || ReadFileAt(file.folder.fd, file.name, text) != ReadState::Read) return {};
    return IdentifierOfText(text);
}

// A path as a place: the folder part resolved, the last component kept; with
// `id`, the identifier its entry holds.
bool PlaceOfPath(const std::string& path, Place& place, std::string* id = nullptr) {
    std::string full;
    if (FullName(path, full) != NO_ERROR || full == "/") return false;
    const std::size_t slash = full.rfind('/');
    char resolved[PATH_MAX];
    if (Sys.realpath(slash == 0 ? "/" : full.substr(0, slash).c_str(), resolved) == nullptr) return false;
    place.folder = resolved;
    place.name = full.substr(slash + 1);
    if (place.name == "." || place.name == "..") return false;
    const Descriptor folder = OpenFolder(place.folder);
    if (!folder.open()) return false;
    const Found found = WhatIsAt(folder.fd, place.name, id);
    if (found != Found::Entry && found != Found::Folder) return false;
    place.isFolder = found == Found::Folder;
    return true;
}

// ---- the object index ----

// One line of the index as written: the identifier and the path, each
// escaped as an entry value, separated by a tab. Lines are compared as
// written and decoded only when they hold an escape, so that looking up one
// identifier does not decode the whole index.
struct IndexLine {
    std::string_view id;
    std::string_view path;
    std::string_view text;  // the whole line
};

std::vector<IndexLine> ParseIndex(std::string_view text) {
    std::vector<IndexLine> lines;
    for (const std::string_view line : TextLines(text)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string_view::npos) lines.push_back({line.substr(0, tab), line.substr(tab + 1), line});
    }
    return lines;
}

bool Holds(std::string_view written, const std::string& value) {
    if (written.find('\\') == std::string_view::npos) return written == value;
    return UnescapeEntryValue(written) == value;
}

// The object whose entry holds `id`: through the index, then in the desktop
// and applications folders (their entries, and their folders' entries).
bool FindById(const UserFolders& folders, const std::string& id, Place& place) {
    const Descriptor shell = OpenFolder(folders.data + "/vormelak");
    std::string index;
    if (!shell.open() || ReadFileAt(shell.fd, IndexName, index) != ReadState::Read) index.clear();
    for (const IndexLine& l : ParseIndex(index)) {
        if (!Holds(l.id, id)) continue;
        Place candidate;
        std::string held;
        if (PlaceOfPath(UnescapeEntryValue(l.path), candidate, &held) && held == id) {
            place = candidate;
            return true;
        }
    }
    for (const std::string& where : {DesktopFolder(folders), ApplicationsFolder(folders)}) {
        char resolved[PATH_MAX];
        if (Sys.realpath(where.c_str(), resolved) == nullptr) continue;
        const Descriptor folder = OpenFolder(resolved);
        std::vector<std::string> names;
        if (!folder.open() || !ListFolder(folder.fd, names)) continue;
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string held;
            const Found found = WhatIsAt(folder.fd, name, &held);
            if ((found == Found::Entry || found == Found::Folder) && held == id) {
                place = {resolved, name, found == Found::Folder};
                return true;
            }
        }
    }
    return false;
}

// The index with `path` recorded under `id` alone (or under none when `id`
// is empty); false when it cannot be written. `before` receives the old
// text, for undoing.
bool RecordInIndex(int shell, const std::string& id, const std::string& path, std::string& before) {
    if (ReadFileAt(shell, IndexName, before) == ReadState::Refused) return false;
    std::string after;
    bool changed = false;
    for (const IndexLine& l : ParseIndex(before)) {
        if (Holds(l.path, path) || (!id.empty() && Holds(l.id, id))) {
            changed = true;
            continue;
        }
        after.append(l.text);
        after.push_back('\n');
    }
    if (id.empty() && !changed) return true;
    if (!id.empty()) after += EscapeEntryValue(id) + "\t" + EscapeEntryValue(path) + "\n";
    return WriteFileAt(shell, IndexName, after, 0600, false, true);
}

// ---- setup strings ----

// The pairs of a setup string as entry fields with their written keys; a key
// given twice counts once, in its first place, with its last value.
bool SetupFields(const char* setup, std::size_t length, std::vector<EntryField>& fields) {
    std::vector<SetupPair> pairs;
    if (!ParseSetupString(std::string_view(setup != nullptr ? setup : "", setup != nullptr ? length : 0), pairs))
        return false;
    for (SetupPair& pair : pairs) {
        std::string key;
        if (!SetupKeyName(pair.key, key)) return false;
        std::vector<std::string> items = std::move(pair.items);
        if (IsListKey(key)) {
            if (items.size() > 1 && items.back().empty()) items.pop_back();  // "a,b," ends the list
            if (items.size() == 1 && items[0].empty()) items.clear();
        } else {
            items = {JoinSetupItems(items)};
        }
        const auto same = std::find_if(fields.begin(), fields.end(), [&](const EntryField& f) { return f.key == key; });
        if (same != fields.end()) same->items = std::move(items);
        else fields.push_back({std::move(key), std::move(items)});
    }
    return true;
}

std::string WrittenValue(const EntryField& f) {
    return IsListKey(f.key) ? EncodeEntryList(f.items) : EscapeEntryValue(f.items.empty() ? "" : f.items[0]);
}

void ApplyFields(EntryText& entry, const std::vector<EntryField>& fields) {
    for (const EntryField& f : fields) SetEntryValue(entry.groups[0], f.key, WrittenValue(f));
}

const EntryField* FindGiven(const std::vector<EntryField>& fields, std::string_view key) {
    for (const EntryField& f : fields)
        if (f.key == key) return &f;
    return nullptr;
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

// ---- changing an object ----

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
    const int mode = ModeAt(file.folder.fd, file.name);
    // A file the user may not write is left as it is, as for deleting.
    if (mode >= 0 && Sys.faccessat(file.folder.fd, file.name.c_str(), W_OK, AT_EACCESS) != 0) return false;
    const bool indexChanges = change.id != change.oldId;
    if (indexChanges && lock.state != LockState::Held) return false;
    std::string before;
    if (indexChanges && !RecordInIndex(shell, change.id, place.Path(), before)) return false;
    const std::string text = FormatEntryText(change.entry);
    const bool written = mode >= 0 ? WriteFileAt(file.folder.fd, file.name, text, static_cast<mode_t>(mode), true, true)
                                   : WriteFileAt(file.folder.fd, file.name, text, 0644, false, false);
    if (!written && indexChanges) WriteFileAt(shell, IndexName, before, 0600, false, true);
    return written;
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

// The identifier given among `fields`, checked; "" when none is given.
bool GivenIdentifier(const std::vector<EntryField>& fields, std::string& id) {
    const EntryField* f = FindGiven(fields, ObjectIdKey);
    if (f == nullptr) return true;
    if (f->items.size() != 1 || !IsObjectIdentifier(f->items[0])) return false;
    id = f->items[0];
    return true;
}

// Sets `fields` in an existing object's entry (SetObjectData, SetFileIcon).
bool ChangeObject(const Place& place, const std::vector<EntryField>& fields) {
    UserFolders folders;
    if (!FindUserFolders(folders)) return false;
    const Descriptor shell = OpenShellFolder(folders);
    ShellLock lock;
    LockShell(shell.fd, lock);
    if (lock.state == LockState::Busy) return false;
    Change change;
    if (!CurrentEntry(place, change)) return false;
    if (place.isFolder && change.type != EntryType::Directory) return false;
    std::string id = change.oldId;
    if (!GivenIdentifier(fields, id)) return false;
    if (id != change.oldId) {
        Place other;
        if (FindById(folders, id, other) && other.Path() != place.Path()) return false;  // taken by another object
    }
    change.id = id;
    ApplyFields(change.entry, fields);
    return WriteChange(place, change, shell.fd, lock);
}

// ---- locations ----

// The folder a location names, resolved. `<DESKTOP>` and `<APPLICATIONS>`
// may be missing yet (`missing`, the folder then as named): they are made
// only when an object is made there.
bool LocationFolder(const std::string& location, const UserFolders& folders, std::string& folder, bool& missing) {
    std::string path;
    const bool known = location == "<DESKTOP>" || location == "<APPLICATIONS>";
    if (known) path = location == "<DESKTOP>" ? DesktopFolder(folders) : ApplicationsFolder(folders);
    else if (NativePath(location, path) != NO_ERROR) return false;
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

// Makes a location folder that is missing, and resolves it.
bool MakeLocation(std::string& folder) {
    char resolved[PATH_MAX];
    if (!MakeFolders(folder) || Sys.realpath(folder.c_str(), resolved) == nullptr) return false;
    folder = resolved;
    return true;
}

bool ClassType(std::string_view name, EntryType& type) {
    if (name == "Application") type = EntryType::Application;
    else if (name == "Link") type = EntryType::Link;
    else if (name == "Folder") type = EntryType::Directory;
    else return false;
    return true;
}

// Makes a new object at `place` with the text of `change`, and its location
// first when that is `missing`.
bool MakeObject(Place& place, const Change& change, bool missing, int shell, const ShellLock& lock) {
    const std::string fileName = place.isFolder ? FolderEntry : place.name;
    if (!EntryTextIsValid(change.entry, change.type, fileName)) return false;
    if (!change.id.empty() && lock.state != LockState::Held) return false;
    if (missing && !MakeLocation(place.folder)) return false;
    const Descriptor folder = OpenFolder(place.folder);
    if (!folder.open()) return false;
    std::string before;
    if (!change.id.empty() && !RecordInIndex(shell, change.id, place.Path(), before)) return false;
    const std::string text = FormatEntryText(change.entry);
    bool made;
    if (place.isFolder) {
        made = Sys.mkdirat(folder.fd, place.name.c_str(), 0777) == 0;
        if (made) {
            const Descriptor inner = OpenFolderAt(folder.fd, place.name);
            made = inner.open() && WriteFileAt(inner.fd, FolderEntry, text, 0644, false, false);
            if (!made) Sys.unlinkat(folder.fd, place.name.c_str(), AT_REMOVEDIR);
        }
    } else {
        made = WriteFileAt(folder.fd, place.name, text, 0644, false, false);
    }
    if (!made && !change.id.empty()) WriteFileAt(shell, IndexName, before, 0600, false, true);
    return made;
}

// ---- destroying ----

bool DestroyEntry(const Place& place) {
    const Descriptor folder = OpenFolder(place.folder);
    if (!folder.open() || WhatIsAt(folder.fd, place.name) != Found::Entry) return false;
    if (Sys.faccessat(folder.fd, place.name.c_str(), W_OK, AT_EACCESS) != 0) return false;
    return Sys.unlinkat(folder.fd, place.name.c_str(), 0) == 0;
}

// A folder goes only when it holds nothing but its entry; the entry is put
// back when the folder cannot be removed after all.
bool DestroyFolder(const Place& place) {
    const Descriptor folder = OpenFolder(place.folder);
    if (!folder.open()) return false;
    const Descriptor inner = OpenFolderAt(folder.fd, place.name);
    std::vector<std::string> names;
    if (!inner.open() || !ListFolder(inner.fd, names)) return false;
    std::string saved;
    int mode = -1;
    if (!names.empty()) {
        if (names.size() != 1 || names[0] != FolderEntry || WhatIsAt(inner.fd, FolderEntry) != Found::Entry ||
            ReadFileAt(inner.fd, FolderEntry, saved) != ReadState::Read)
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
    try {
        EntryType type;
        if (className == nullptr || title == nullptr || location == nullptr || !ClassType(className, type) ||
            flags > CO_UPDATEIFEXISTS)
            return 0;
        std::vector<EntryField> fields;
        std::string id;
        if (!SetupFields(setup, setupLength, fields) || !GivenIdentifier(fields, id)) return 0;

        const bool isFolder = type == EntryType::Directory;
        Place target;
        target.isFolder = isFolder;
        if (isFolder) {
            if (!IsFolderName(title)) return 0;
            target.name = title;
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
        ApplyFields(change.entry, fields);
        if (flags != CO_UPDATEIFEXISTS && !EntryTextIsValid(change.entry, type, isFolder ? FolderEntry : target.name))
            return 0;

        UserFolders folders;
        bool missing = false;
        if (!FindUserFolders(folders) || !LocationFolder(location, folders, target.folder, missing)) return 0;

        const Descriptor shell = OpenShellFolder(folders);
        ShellLock lock;
        LockShell(shell.fd, lock);
        if (lock.state == LockState::Busy) return 0;

        // The object that exists already: by its identifier, else the file the
        // title gives. A name taken by anything else is never overwritten.
        Place existing;
        bool exists = !id.empty() && FindById(folders, id, existing);
        if (!exists && !missing) {
            const Descriptor folder = OpenFolder(target.folder);
            if (!folder.open()) return 0;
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
            ApplyFields(change.entry, fields);
        }
        return WriteChange(existing, change, shell.fd, lock) ? HandleFor(existing) : 0;
    } catch (...) {
        return 0;
    }
}

HOBJECT WinQueryObject(const char* identifier) {
    try {
        if (identifier == nullptr || *identifier == 0) return 0;
        const std::string text = identifier;
        Place place;
        if (IsObjectIdentifier(text)) {
            UserFolders folders;
            if (!FindUserFolders(folders) || !FindById(folders, text, place)) return 0;
        } else {
            std::string native;
            if (NativePath(text, native) != NO_ERROR || !PlaceOfPath(native, place)) return 0;
        }
        return HandleFor(place);
    } catch (...) {
        return 0;
    }
}

bool WinSetObjectData(HOBJECT object, const char* setup, std::size_t setupLength) {
    try {
        Place place;
        std::vector<EntryField> fields;
        if (!PlaceOf(object, place) || !SetupFields(setup, setupLength, fields)) return false;
        const Descriptor folder = OpenFolder(place.folder);
        if (!folder.open() || WhatIsAt(folder.fd, place.name) != (place.isFolder ? Found::Folder : Found::Entry))
            return false;
        if (fields.empty()) return true;
        return ChangeObject(place, fields);
    } catch (...) {
        return false;
    }
}

bool WinDestroyObject(HOBJECT object) {
    try {
        Place place;
        if (!PlaceOf(object, place)) return false;
        UserFolders folders;
        const bool haveFolders = FindUserFolders(folders);
        Descriptor shell;
        if (haveFolders) shell = OpenShellFolder(folders);
        ShellLock lock;
        LockShell(shell.fd, lock);
        if (lock.state == LockState::Busy) return false;
        if (!(place.isFolder ? DestroyFolder(place) : DestroyEntry(place))) return false;
        ForgetHandle(object);
        std::string before;
        if (lock.state == LockState::Held) RecordInIndex(shell.fd, "", place.Path(), before);
        return true;
    } catch (...) {
        return false;
    }
}

bool WinSetFileIcon(const char* file, const ICONINFO* icon) {
    try {
        if (file == nullptr || icon == nullptr || icon->fFormat != ICON_FILE || icon->pszFileName == nullptr)
            return false;
        std::string native, iconPath;
        struct stat st;
        if (NativePath(icon->pszFileName, native) != NO_ERROR || FullName(native, iconPath) != NO_ERROR ||
            Sys.fstatat(AT_FDCWD, iconPath.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
            return false;
        Place place;
        if (NativePath(file, native) != NO_ERROR || !PlaceOfPath(native, place)) return false;
        return ChangeObject(place, {{"Icon", {iconPath}}});
    } catch (...) {
        return false;
    }
}

}  // namespace linux_host
