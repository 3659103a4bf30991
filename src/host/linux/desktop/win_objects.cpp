// SPDX-License-Identifier: MIT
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
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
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

constexpr const char* IndexName = IndexFileName;
// The index grows with the objects: no bound but memory's.
constexpr std::size_t IndexBound = std::numeric_limits<std::size_t>::max();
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
std::map<std::string, HOBJECT> handleOfPlace;  // by PlaceKey, so that finding one costs no walk
HOBJECT lastHandle = 0;

std::string PlaceKey(const Place& place) { return place.folder + '\0' + place.name + (place.isFolder ? "\0F" : "\0E"); }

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
            const UniqueDescriptor inner = OpenFolderAt(folder, name);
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
    UniqueDescriptor folder;
    std::string name;
};

bool OpenEntryFile(const Place& place, EntryFile& file) {
    UniqueDescriptor folder = OpenFolder(place.folder);
    if (!folder.open()) return false;
    if (!place.isFolder) {
        file = {std::move(folder), place.name};
        return true;
    }
    UniqueDescriptor inner = OpenFolderAt(folder.fd, place.name);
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
    const UniqueDescriptor folder = OpenFolder(place.folder);
    if (!folder.open()) return false;
    const Found found = WhatIsAt(folder.fd, place.name, id);
    if (found != Found::Entry && found != Found::Folder) return false;
    place.isFolder = found == Found::Folder;
    return true;
}

// ---- the object index ----

// The index ($XDG_DATA_HOME/vormelak/objects) holds two kinds of lines:
//   ID <tab> PATH                    an object, both escaped as entry values
//   #folder INO MTIME CTIME PATH     the desktop or applications folder as it
//                                    was when the index last knew its entries
// Lines of neither kind (blanked ones among them) are passed over. A new
// object's line is appended, the line of one that goes is blanked in place,
// and a folder's times are noted in place, so that no single change rewrites
// the whole index; it is written anew once blanks make up most of it.
constexpr std::string_view FolderLinePrefix = "#folder ";
constexpr std::size_t MarkDigits = 20;
constexpr std::size_t MarkLength = 3 * MarkDigits + 2;

struct IndexLine {
    std::string_view id;
    std::string_view path;
    std::string_view text;  // the whole line
    std::size_t offset;     // where it starts in the file
};

struct IndexFolder {
    std::string path;
    std::string_view mark;  // "INO MTIME CTIME"
    std::size_t markOffset;
};

// The index as read: its text, shared with the process's copy of it, and
// views into it.
struct Index {
    std::shared_ptr<const std::string> owner;
    std::string_view text;
    std::vector<IndexLine> lines;
    std::vector<IndexFolder> folders;
    std::size_t blank = 0;  // bytes of lines of neither kind
    // With `only`, the object lines of `id` or `path` alone are sorted out.
    bool only = false;
    std::string id;
    std::string path;
    Index() = default;
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;
};

// One line of the index, sorted into its kind.
void AddIndexLine(Index& index, std::string_view line, std::size_t start) {
    const std::size_t tab = line.find('\t');
    const std::size_t at = FolderLinePrefix.size();
    if (tab != std::string_view::npos) {
        index.lines.push_back({line.substr(0, tab), line.substr(tab + 1), line, start});
    } else if (line.starts_with(FolderLinePrefix) && line.size() > at + MarkLength + 1 &&
               line[at + MarkLength] == ' ') {
        index.folders.push_back(
            {UnescapeEntryValue(line.substr(at + MarkLength + 1)), line.substr(at, MarkLength), start + at});
    } else {
        index.blank += line.size() + 1;
    }
}

bool Holds(std::string_view written, const std::string& value) {
    if (written.find('\\') == std::string_view::npos) return written == value;
    return UnescapeEntryValue(written) == value;
}

// The process's copy of the index last read or written, with the status of
// the file it came from, and where each identifier's and path's lines start
// in it (as written), so that one lookup does not walk every line. A file
// that is the same (device, inode, size and times) is not read again. What
// another process may have changed unseen, in the same clock tick and without
// changing the size, is a line blanked or a folder's times noted; neither can
// mislead, since every line is checked against the entry it names and a
// folder whose times differ is looked through again.
struct IndexCopy {
    std::mutex guard;
    struct stat status {};
    std::shared_ptr<std::string> text;
    std::unordered_map<std::string, std::vector<std::size_t>> byId, byPath;
    std::vector<std::size_t> folders;
    std::size_t blank = 0;
};
IndexCopy indexCopy;

// Adds the lines of the copy's text from `start` on to its keys.
void KeyIndexLines(IndexCopy& copy, std::size_t start) {
    const std::string_view text = *copy.text;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        if (tab != std::string_view::npos) {
            copy.byId[std::string(line.substr(0, tab))].push_back(start);
            copy.byPath[std::string(line.substr(tab + 1))].push_back(start);
        } else if (line.starts_with(FolderLinePrefix)) {
            copy.folders.push_back(start);
        } else {
            copy.blank += line.size() + 1;
        }
        start = end + 1;
    }
}

void Unkey(std::unordered_map<std::string, std::vector<std::size_t>>& keys, std::string_view key, std::size_t start) {
    const auto found = keys.find(std::string(key));
    if (found == keys.end()) return;
    std::erase(found->second, start);
    if (found->second.empty()) keys.erase(found);
}

// Sorts the lines of the index into their kinds: every line, or (with
// `index.only` set) the object lines of that identifier or path alone, the
// folder lines and the count of blank bytes. Through the process's copy,
// lines are looked up as this library writes them (escaped as entry values),
// so that one lookup neither walks nor decodes the whole index.
void ParseIndex(Index& index) {
    index.lines.clear();
    index.folders.clear();
    index.blank = 0;
    const std::string_view text = index.text;
    const auto add = [&](std::size_t start) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        AddIndexLine(index, text.substr(start, end - start), start);
    };
    if (index.only && index.owner != nullptr) {
        std::lock_guard hold(indexCopy.guard);
        if (indexCopy.text == index.owner) {
            std::vector<std::size_t> starts = indexCopy.folders;
            for (const auto* keys : {&indexCopy.byId, &indexCopy.byPath}) {
                const std::string& wanted = keys == &indexCopy.byId ? index.id : index.path;
                if (wanted.empty()) continue;
                const auto found = keys->find(EscapeEntryValue(wanted));
                if (found != keys->end()) starts.insert(starts.end(), found->second.begin(), found->second.end());
            }
            std::sort(starts.begin(), starts.end());
            starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            for (const std::size_t start : starts) add(start);
            index.blank = indexCopy.blank;
            return;
        }
    }
    for (std::size_t start = 0; start < text.size();) {
        add(start);
        const std::size_t end = text.find('\n', start);
        start = end == std::string_view::npos ? text.size() : end + 1;
    }
    // Only the wanted object lines.
    if (index.only)
        std::erase_if(index.lines, [&](const IndexLine& l) {
            return !(!index.id.empty() && Holds(l.id, index.id)) && !(!index.path.empty() && Holds(l.path, index.path));
        });
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void ForgetIndexCopy() {
    std::lock_guard hold(indexCopy.guard);
    indexCopy.text.reset();
}

// Makes `text`, read from a file of status `st`, the process's copy.
void KeepIndexCopy(const struct stat& st, std::shared_ptr<std::string> text) {
    std::lock_guard hold(indexCopy.guard);
    indexCopy.text = std::move(text);
    indexCopy.status = st;
    indexCopy.byId.clear();
    indexCopy.byPath.clear();
    indexCopy.folders.clear();
    indexCopy.blank = 0;
    KeyIndexLines(indexCopy, 0);
}

// After this library wrote the index through `fd` (the lock held): the copy
// that `based` was read from gets the same change, `written` at `offset`
// (the end of the text for an appended line); `blanked` when a line was
// blanked there.
void ChangeIndexCopy(int fd, const Index& based, std::size_t offset, std::string_view written, bool blanked) {
    struct stat st;
    std::lock_guard hold(indexCopy.guard);
    if (indexCopy.text == nullptr || indexCopy.text != based.owner || Sys.fstat(fd, &st) != 0 ||
        offset > indexCopy.text->size()) {
        indexCopy.text.reset();
        return;
    }
    // Changed in place when no other reader holds it, else as a new copy.
    if (indexCopy.text.use_count() > 2) indexCopy.text = std::make_shared<std::string>(*indexCopy.text);
    std::string& text = *indexCopy.text;
    if (blanked) {
        const std::string_view line = std::string_view(text).substr(offset, written.size());
        const std::size_t tab = line.find('\t');
        if (tab != std::string_view::npos) {
            Unkey(indexCopy.byId, line.substr(0, tab), offset);
            Unkey(indexCopy.byPath, line.substr(tab + 1), offset);
        }
        indexCopy.blank += written.size() + 1;
    }
    const bool appended = offset == text.size();
    text.replace(offset, std::min(written.size(), text.size() - offset), written);
    if (appended) KeyIndexLines(indexCopy, offset);
    indexCopy.status = st;
}

// Reads the index (none is an empty one); false when it cannot be read.
bool ReadIndex(int shell, Index& index) {
    index.owner.reset();
    index.text = {};
    bool readable = true;
    try {
        struct stat st;
        const UniqueDescriptor file(shell < 0 ? -1 : OpenRegularFile(shell, IndexName, O_RDONLY | O_NOFOLLOW, st));
        if (!file.open()) {
            readable = shell < 0 || errno == ENOENT;
        } else {
            {
                std::lock_guard hold(indexCopy.guard);
                if (indexCopy.text != nullptr && SameFile(st, indexCopy.status)) index.owner = indexCopy.text;
            }
            if (index.owner == nullptr) {
                auto text = std::make_shared<std::string>();
                readable = static_cast<std::uintmax_t>(st.st_size) <= IndexBound &&
                           ReadAllWithin(file.fd, *text, IndexBound, static_cast<std::size_t>(st.st_size));
                if (readable) {
                    KeepIndexCopy(st, text);
                    index.owner = std::move(text);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        readable = false;
    }
    if (index.owner != nullptr) index.text = *index.owner;
    ParseIndex(index);
    return readable;
}

// A folder as the index notes it: its inode and its modification and change
// times in nanoseconds, 20 digits each. Any entry made, renamed or removed in
// it changes them.
bool FolderMark(const std::string& path, std::string& mark) {
    struct stat st;
    if (Sys.fstatat(AT_FDCWD, path.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) return false;
    const auto ns = [](const timespec& t) {
        return static_cast<unsigned long long>(t.tv_sec) * 1000000000ull + static_cast<unsigned long long>(t.tv_nsec);
    };
    char text[MarkLength + 1];
    std::snprintf(text, sizeof text, "%020llu %020llu %020llu", static_cast<unsigned long long>(st.st_ino),
                  ns(st.st_mtim), ns(st.st_ctim));
    mark.assign(text, MarkLength);
    return true;
}

bool WriteIndexAt(int fd, std::string_view bytes, std::size_t offset) {
    while (!bytes.empty()) {
        const ssize_t n =
            Retried([&] { return Sys.pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)); });
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::size_t>(n);
    }
    return true;
}

UniqueDescriptor OpenIndexToChange(int shell) {
    return UniqueDescriptor(OpenRetried(shell, IndexName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
}

// What a change did to the index, for undoing it.
struct IndexEdit {
    off_t size = -1;                                           // its length before a line was appended
    std::vector<std::pair<std::size_t, std::string>> blanked;  // lines blanked, where they were
};

void UndoIndexEdit(int shell, const IndexEdit& edit) {
    ForgetIndexCopy();
    const UniqueDescriptor file = OpenIndexToChange(shell);
    if (!file.open()) return;
    if (edit.size >= 0) Retried([&] { return Sys.ftruncate(file.fd, edit.size); });
    for (const auto& [offset, text] : edit.blanked) WriteIndexAt(file.fd, text, offset);
}

// Writes the index anew without its blank lines (and those at `dropped`)
// once they make up half of it or more: each rewrite is paid for by as many
// bytes blanked before it. True when it was written anew.
bool CompactIndex(int shell, const Index& index, const std::vector<std::size_t>& dropped, std::size_t blank) {
    if (blank == 0 || blank * 2 < index.text.size()) return false;
    std::string after;
    after.reserve(index.text.size() - blank);
    for (std::size_t start = 0; start < index.text.size();) {
        std::size_t end = index.text.find('\n', start);
        if (end == std::string_view::npos) end = index.text.size();
        const std::string_view line = index.text.substr(start, end - start);
        if ((line.find('\t') != std::string_view::npos || line.starts_with(FolderLinePrefix)) &&
            std::find(dropped.begin(), dropped.end(), start) == dropped.end()) {
            after.append(line);
            after.push_back('\n');
        }
        start = end + 1;
    }
    ForgetIndexCopy();
    return WriteFileAt(shell, IndexName, after, 0600, false, true);
}

// Records `path` under `id` alone: the lines holding either are blanked and
// one line for the pair is appended (none when `id` is empty). The caller
// holds the lock. False when the index cannot be changed; then nothing is.
bool RecordInIndex(int shell, const std::string& id, const std::string& path, IndexEdit& edit) {
    Index index;
    index.only = true;
    index.id = id;
    index.path = path;
    if (!ReadIndex(shell, index)) return false;
    if (CompactIndex(shell, index, {}, index.blank) && !ReadIndex(shell, index)) return false;
    UniqueDescriptor file;
    std::vector<std::size_t> dropped;
    std::size_t blank = index.blank;
    for (const IndexLine& l : index.lines) {
        if (!file.open()) file = OpenIndexToChange(shell);
        const std::size_t offset = l.offset, length = l.text.size();
        edit.blanked.emplace_back(offset, std::string(l.text));
        if (!file.open() || !WriteIndexAt(file.fd, std::string(length, ' '), offset)) {
            UndoIndexEdit(shell, edit);
            return false;
        }
        dropped.push_back(offset);
        blank += length + 1;
        ChangeIndexCopy(file.fd, index, offset, std::string(length, ' '), true);
    }
    // Nothing is appended to undo: the blanks may go at once.
    if (id.empty()) return CompactIndex(shell, index, dropped, blank) || true;
    const std::size_t size = index.text.size();
    const bool ended = index.text.empty() || index.text.back() == '\n';
    file = UniqueDescriptor(
        OpenRetried(shell, IndexName, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st;
    if (!file.open() || Sys.fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        UndoIndexEdit(shell, edit);
        return false;
    }
    edit.size = st.st_size;
    // A last line cut short (a write that never ended) is ended first.
    std::string line;
    if (st.st_size > 0 && (static_cast<std::size_t>(st.st_size) != size || !ended)) line.push_back('\n');
    line += EscapeEntryValue(id) + "\t" + EscapeEntryValue(path) + "\n";
    if (!WriteAll(file.fd, line.data(), line.size()) || Sys.fsync(file.fd) != 0) {
        UndoIndexEdit(shell, edit);
        return false;
    }
    if (static_cast<std::size_t>(st.st_size) == size) ChangeIndexCopy(file.fd, index, size, line, false);
    else ForgetIndexCopy();
    return true;
}

// Whether `path`, as the index recorded it (its folders resolved), still
// leads to `found` (resolved now) through no link: a folder on the way that
// was replaced by a link since is refused as a linked folder itself is. A
// link at or above the desktop or applications folder (the user's desktop
// moved elsewhere) is the user's own arrangement, not a way out of it.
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

// The object an index line names for `id`: the entry there holds it, and the
// way to it has no link.
bool FoundInIndex(const UserFolders& folders, const Index& index, const std::string& id, Place& place) {
    for (const IndexLine& l : index.lines) {
        if (!Holds(l.id, id)) continue;
        const std::string path = UnescapeEntryValue(l.path);
        Place candidate;
        std::string held;
        if (PlaceOfPath(path, candidate, &held) && held == id && ReachedWithoutLinks(folders, path, candidate)) {
            place = candidate;
            return true;
        }
    }
    return false;
}

// The identifiers and paths a look through a folder found.
using FoundEntries = std::vector<std::pair<std::string, std::string>>;

// Records a look through `folder` in the index (the lock held): the index
// anew with this folder's object lines as found and, with `mark`, the
// folder's mark as it was before the look; without one the folder is looked
// through again next time.
void RecordFolderLook(int lockedShell, const std::string& folder, const std::string& mark,
                      const FoundEntries& entries) {
    Index now;
    if (!ReadIndex(lockedShell, now)) return;
    const std::string prefix = folder + "/";
    std::string after;
    if (!mark.empty()) after = std::string(FolderLinePrefix) + mark + " " + EscapeEntryValue(folder) + "\n";
    for (const IndexFolder& f : now.folders)
        if (f.path != folder)
            after += std::string(FolderLinePrefix) + std::string(f.mark) + " " + EscapeEntryValue(f.path) + "\n";
    for (const IndexLine& l : now.lines) {
        const std::string path = UnescapeEntryValue(l.path);
        if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos) continue;
        after.append(l.text);
        after.push_back('\n');
    }
    for (const auto& [held, path] : entries) after += EscapeEntryValue(held) + "\t" + EscapeEntryValue(path) + "\n";
    ForgetIndexCopy();
    WriteFileAt(lockedShell, IndexName, after, 0600, false, true);
}

// The object whose entry holds `id`: through the index, then in the desktop
// and applications folders (their entries, and their folders' entries) that
// changed since the index last knew them. What a look through a folder finds
// is recorded under the shell's lock: the lock the caller holds
// (`lockedShell`, the shell's folder), else with `lockIfFree` (a caller that
// holds none) one the lookup takes when it is free. Recorded are the folder's
// entries' lines, its stale ones blanked, and the folder's mark as it was
// before the look, so that a change made meanwhile is seen next time; a
// writer's temporary file left there is removed on the way.
bool FindById(const UserFolders& folders, const std::string& id, Place& place, int lockedShell, bool lockIfFree) {
    const UniqueDescriptor shell = OpenFolder(folders.data + "/vormelak");
    Index index;
    index.only = true;
    index.id = id;
    ReadIndex(shell.fd, index);
    if (FoundInIndex(folders, index, id, place)) return true;
    ShellLock own;
    bool tried = false;
    for (const std::string& where : {DesktopFolder(folders), ApplicationsFolder(folders)}) {
        char resolved[PATH_MAX];
        std::string mark;
        if (Sys.realpath(where.c_str(), resolved) == nullptr || !FolderMark(resolved, mark)) continue;
        const auto known = std::find_if(index.folders.begin(), index.folders.end(),
                                        [&](const IndexFolder& f) { return f.path == resolved; });
        if (known != index.folders.end() && known->mark == mark) continue;  // known since its last change
        if (lockedShell < 0 && lockIfFree && shell.open() && !tried) {
            tried = true;
            LockShell(shell.fd, own, LockWait::IfFree);
            if (own.state == LockState::Held) lockedShell = shell.fd;
        }
        const UniqueDescriptor folder = OpenFolder(resolved);
        std::vector<std::string> names;
        if (!folder.open() || !ListFolder(folder.fd, names)) continue;
        std::sort(names.begin(), names.end());
        bool found = false;
        FoundEntries entries;
        for (const std::string& name : names) {
            std::string held;
            const Found what = WhatIsAt(folder.fd, name, &held);
            if ((what != Found::Entry && what != Found::Folder) || held.empty()) continue;
            entries.emplace_back(held, JoinPath(resolved, name));
            if (held != id || found) continue;
            place = {resolved, name, what == Found::Folder};
            found = true;
            if (lockedShell < 0) return true;
        }
        if (lockedShell >= 0) {
            // A folder that changed by a leftover's removal, or holds a young
            // one still, is looked through again next time.
            const Leftovers left = RemoveLeftovers(folder.fd, names);
            RecordFolderLook(lockedShell, resolved, left.removed || left.young ? std::string() : mark, entries);
        }
        if (found) return true;
    }
    return false;
}

// The mark of a folder before this library changes it, to note afterwards.
std::string MarkBefore(const std::string& folder) {
    std::string mark;
    return FolderMark(folder, mark) ? mark : std::string();
}

// Notes that `folder` changed by this library's hand alone: when the index
// knew it as `before`, it knows it as it is now. The caller holds the lock.
// True when the index knew it so: nothing else changed it since it was
// looked through, so no writer left a temporary file there meanwhile.
bool NoteOwnChange(int shell, const std::string& folder, const std::string& before) {
    if (before.empty()) return false;
    Index index;
    index.only = true;
    if (!ReadIndex(shell, index)) return false;
    for (const IndexFolder& f : index.folders) {
        if (f.path != folder || f.mark != before) continue;
        std::string now;
        const UniqueDescriptor file = OpenIndexToChange(shell);
        const std::size_t offset = f.markOffset;
        if (FolderMark(folder, now) && file.open() && WriteIndexAt(file.fd, now, offset))
            ChangeIndexCopy(file.fd, index, offset, now, false);
        return true;
    }
    return false;
}

// After this library wrote into `written` (the folder `folder`, or a Folder
// object's own inside it): the change noted; a folder the index did not know
// unchanged since its last look is rid of leftovers when it is small (a large
// one of the desktop's is when a lookup looks through it).
void AfterOwnWrite(int shell, const ShellLock& lock, const std::string& folder, const std::string& before,
                   int written) {
    const bool noted = lock.state == LockState::Held && NoteOwnChange(shell, folder, before);
    if (!noted) RemoveLeftoversIfSmall(written);
}

// ---- setup strings ----

// One "SET NAME=value" pair of a setup string.
struct EnvironmentPair {
    std::string name;
    std::string value;
};

// The name a "SET NAME" key sets ("SET" in any case, one blank), or false.
bool EnvironmentKey(std::string_view key, std::string& name) {
    if (key.size() < 5 || key[3] != ' ') return false;
    for (std::size_t i = 0; i < 3; ++i)
        if ((key[i] | 0x20) != "set"[i]) return false;
    if (!IsEnvironmentName(key.substr(4))) return false;
    name.assign(key.substr(4));
    return true;
}

// Adds a pair, a later one for the same name taking the earlier's place.
void AddEnvironmentPair(std::vector<EnvironmentPair>& pairs, EnvironmentPair pair) {
    const auto same = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.name == pair.name; });
    if (same != pairs.end()) same->value = std::move(pair.value);
    else pairs.push_back(std::move(pair));
}

// What a setup string asks: entry fields with their written keys (a key
// given twice counts once, in its first place, with its last value) and the
// environment pairs, in their order.
struct Setup {
    std::vector<EntryField> fields;
    std::vector<EnvironmentPair> environment;
    bool Empty() const { return fields.empty() && environment.empty(); }
};

bool ParseSetup(const char* setup, std::size_t length, Setup& out) {
    std::vector<SetupPair> pairs;
    if (!ParseSetupString(std::string_view(setup != nullptr ? setup : "", setup != nullptr ? length : 0), pairs))
        return false;
    std::vector<EntryField>& fields = out.fields;
    for (SetupPair& pair : pairs) {
        std::string key;
        if (EnvironmentKey(pair.key, key)) {
            AddEnvironmentPair(out.environment, {std::move(key), JoinSetupItems(pair.items)});
            continue;
        }
        if (!SetupKeyName(pair.key, key)) return false;
        std::vector<std::string> items = std::move(pair.items);
        if (IsListKey(key)) {
            if (items.size() > 1 && items.back().empty()) items.pop_back();  // "a,b," ends the list
            if (items.size() == 1 && items[0].empty()) items.clear();
        } else {
            items = {JoinSetupItems(items)};
        }
        const auto same =
            std::find_if(fields.begin(), fields.end(), [&](const EntryField& f) { return SameEntryKey(f.key, key); });
        if (same != fields.end()) same->items = std::move(items);
        else fields.push_back({std::move(key), std::move(items)});
    }
    return true;
}

std::string WrittenValue(const EntryField& f) {
    return IsListKey(f.key) ? EncodeEntryList(f.items) : EscapeEntryValue(f.items.empty() ? "" : f.items[0]);
}

// Sets a field in the main group: in the place of its key's line, else after
// the last key. A kept key keeps the spelling it was first written in; a
// line of it in another spelling (an older entry's) goes.
void SetField(EntryGroup& group, const EntryField& f) {
    std::vector<EntryLine>& lines = group.lines;
    const auto same = [&](const EntryLine& l) { return !l.key.empty() && SameEntryKey(l.key, f.key); };
    const auto first = std::find_if(lines.begin(), lines.end(), same);
    if (first == lines.end()) {
        SetEntryValue(group, f.key, WrittenValue(f));
        return;
    }
    first->value = WrittenValue(f);
    lines.erase(std::remove_if(first + 1, lines.end(), same), lines.end());
}

void SetFields(EntryText& entry, const std::vector<EntryField>& fields) {
    for (const EntryField& f : fields) SetField(entry.groups[0], f);
}

const EntryField* FindGiven(const std::vector<EntryField>& fields, std::string_view key) {
    for (const EntryField& f : fields)
        if (f.key == key) return &f;
    return nullptr;
}

// ---- environment pairs ----

EntryLine* FindLine(EntryGroup& group, std::string_view key) {
    for (EntryLine& l : group.lines)
        if (!l.key.empty() && l.key == key) return &l;
    return nullptr;
}

// "NAME=value" as an argument, and back.
bool PairOfArgument(std::string_view argument, EnvironmentPair& pair) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos || !IsEnvironmentName(argument.substr(0, equals))) return false;
    std::string value;
    const std::string_view written = argument.substr(equals + 1);
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] != '%') {
            value.push_back(written[i]);
            continue;
        }
        if (i + 1 >= written.size() || written[i + 1] != '%') return false;  // a field code: not a pair of ours
        value.push_back('%');
        ++i;
    }
    pair = {std::string(argument.substr(0, equals)), std::move(value)};
    return true;
}

// The pairs as Exec arguments, each followed by a blank; false when one
// cannot stand in an Exec.
bool QuotedPairs(const std::vector<EnvironmentPair>& pairs, std::string& text) {
    text.clear();
    for (const EnvironmentPair& p : pairs) {
        std::string quoted;
        if (!QuoteExecArgument(p.name + "=" + p.value, quoted)) return false;
        text += quoted + " ";
    }
    return true;
}

// Applies environment pairs to an entry: with an Exec, it runs as "env
// NAME=value ... program" (pairs it already sets, those kept without an Exec
// and the new ones, a later pair for a name winning); without one they are
// kept as X-Vormelak-Environment until an Exec is set. False when a pair
// cannot stand in an Exec, or the program's own name holds '=' (env would take
// it for a pair).
bool ApplyEnvironment(EntryText& entry, const std::vector<EnvironmentPair>& given) {
    EntryGroup& main = entry.groups[0];
    std::vector<EnvironmentPair> pairs;
    std::vector<ExecArgument> arguments;
    const auto it = std::find_if(main.lines.begin(), main.lines.end(),
                                 [](const EntryLine& l) { return l.key == EnvironmentKeyName; });
    const bool pending = it != main.lines.end();
    if (pending) {
        if (!ExecArguments(UnescapeEntryValue(it->value), arguments)) return false;
        for (const ExecArgument& a : arguments) {
            EnvironmentPair p;
            if (!PairOfArgument(a.text, p)) return false;
            AddEnvironmentPair(pairs, std::move(p));
        }
    }
    if (given.empty() && !pending) return true;
    EntryLine* exec = FindLine(main, "Exec");
    if (exec == nullptr) {
        for (const EnvironmentPair& p : given) AddEnvironmentPair(pairs, p);
        std::string text;
        if (!QuotedPairs(pairs, text)) return false;
        text.pop_back();
        SetEntryValue(main, EnvironmentKeyName, EscapeEntryValue(text));
        return true;
    }
    // The pairs an Exec of ours already sets come first.
    const std::string command = UnescapeEntryValue(exec->value);
    if (!ExecArguments(command, arguments)) return false;
    std::vector<EnvironmentPair> all;
    std::size_t program = 0;
    if (arguments.size() > 1 && arguments[0].text == "env") {
        for (program = 1; program < arguments.size(); ++program) {
            EnvironmentPair p;
            if (!PairOfArgument(arguments[program].text, p)) break;
            AddEnvironmentPair(all, std::move(p));
        }
        if (program == 1) program = 0;  // an env of the program's own
    }
    if (program >= arguments.size() || arguments[program].text.find('=') != std::string::npos) return false;
    for (EnvironmentPair& p : pairs) AddEnvironmentPair(all, std::move(p));
    for (const EnvironmentPair& p : given) AddEnvironmentPair(all, p);
    std::string text;
    if (!QuotedPairs(all, text)) return false;
    exec->value = EscapeEntryValue("env " + text + command.substr(arguments[program].begin));
    if (pending)
        main.lines.erase(std::find_if(main.lines.begin(), main.lines.end(),
                                      [](const EntryLine& l) { return l.key == EnvironmentKeyName; }));
    return true;
}

// Sets what a setup string asks in an entry; false when its environment
// pairs cannot be applied.
bool ApplySetup(EntryText& entry, const Setup& setup) {
    SetFields(entry, setup.fields);
    return ApplyEnvironment(entry, setup.environment);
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

// The folder a location names, resolved. `<DESKTOP>` and `<APPLICATIONS>`
// may be missing yet (`missing`, the folder then as named): they are made
// only when an object is made there. Any other `<NAME>` is the Folder object
// with that identifier.
bool LocationFolder(const std::string& location, const UserFolders& folders, std::string& folder, bool& missing) {
    std::string path;
    const bool known = location == "<DESKTOP>" || location == "<APPLICATIONS>";
    if (known) {
        path = location == "<DESKTOP>" ? DesktopFolder(folders) : ApplicationsFolder(folders);
    } else if (IsObjectIdentifier(location)) {
        Place object;
        if (!FindById(folders, location, object, -1, true) || !object.isFolder) return false;
        path = object.Path();
    } else if (NativePath(location, path) != NO_ERROR) {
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
    const std::string text = FormatEntryText(change.entry);
    if (!EntryTextIsValid(change.entry, change.type, fileName) || text.size() > LargestShellFile) return false;
    if (!change.id.empty() && lock.state != LockState::Held) return false;
    if (missing && !MakeLocation(place.folder)) return false;
    const UniqueDescriptor folder = OpenFolder(place.folder);
    if (!folder.open()) return false;
    const std::string before = MarkBefore(place.folder);
    IndexEdit edit;
    if (!change.id.empty() && !RecordInIndex(shell, change.id, place.Path(), edit)) return false;
    bool made;
    if (place.isFolder) {
        made = Sys.mkdirat(folder.fd, place.name.c_str(), 0777) == 0;
        if (made) {
            const UniqueDescriptor inner = OpenFolderAt(folder.fd, place.name);
            made = inner.open() && WriteFileAt(inner.fd, FolderEntry, text, 0644, false, false);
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
    if (!folder.open() || WhatIsAt(folder.fd, place.name) != Found::Entry) return false;
    if (!MayChange(folder.fd, place.name)) return false;
    return Sys.unlinkat(folder.fd, place.name.c_str(), 0) == 0;
}

// A folder goes only when it holds nothing but its entry; the entry is put
// back when the folder cannot be removed after all.
bool DestroyFolder(const Place& place) {
    const UniqueDescriptor folder = OpenFolder(place.folder);
    if (!folder.open()) return false;
    const UniqueDescriptor inner = OpenFolderAt(folder.fd, place.name);
    std::vector<std::string> names;
    if (!inner.open() || !ListFolder(inner.fd, names)) return false;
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
    EntryType type;
    if (className == nullptr || title == nullptr || location == nullptr || !ClassType(className, type) ||
        flags > CO_UPDATEIFEXISTS)
        return 0;
    Setup given;
    std::string id;
    if (!ParseSetup(setup, setupLength, given) || !GivenIdentifier(given.fields, id)) return 0;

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
    if (!ApplySetup(change.entry, given)) return 0;
    if (flags != CO_UPDATEIFEXISTS && (!EntryTextIsValid(change.entry, type, isFolder ? FolderEntry : target.name) ||
                                       FormatEntryText(change.entry).size() > LargestShellFile))
        return 0;

    UserFolders folders;
    bool missing = false;
    if (!FindUserFolders(folders) || !LocationFolder(location, folders, target.folder, missing)) return 0;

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
        if (!ApplySetup(change.entry, given)) return 0;
    }
    return WriteChange(existing, change, shell.fd, lock) ? HandleFor(existing) : 0;
}

HOBJECT WinQueryObject(const char* identifier) {
    if (identifier == nullptr || *identifier == 0) return 0;
    const std::string text = identifier;
    Place place;
    if (IsObjectIdentifier(text)) {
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
    if (!PlaceOf(object, place) || !ParseSetup(setup, setupLength, given)) return false;
    const UniqueDescriptor folder = OpenFolder(place.folder);
    if (!folder.open() || WhatIsAt(folder.fd, place.name) != (place.isFolder ? Found::Folder : Found::Entry))
        return false;
    if (given.Empty()) return true;
    return ChangeObject(place, given);
}

bool WinDestroyObject(HOBJECT object) {
    Place place;
    if (!PlaceOf(object, place)) return false;
    UserFolders folders;
    const bool haveFolders = FindUserFolders(folders);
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
