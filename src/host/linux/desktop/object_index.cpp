// SPDX-License-Identifier: MIT
// The object index: reading it (through the process's copy of it), changing
// it in place, writing it anew, and finding an object by its identifier.
#include "host/linux/desktop/object_index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>

#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/desktop/escapes.h"

namespace linux_host {

namespace {

constexpr const char* IndexName = IndexFileName;
// The index grows with the objects: no bound but memory's.
constexpr std::size_t IndexBound = std::numeric_limits<std::size_t>::max();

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

void LetGoOfText(std::shared_ptr<const std::string>& owner);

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
    ~Index() { LetGoOfText(owner); }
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

// The process's copy is changed in place only while no other index holds its
// text; a holder lets go of it under the copy's guard, so that its last read
// of the text comes before that change.
void LetGoOfText(std::shared_ptr<const std::string>& owner) {
    std::lock_guard hold(indexCopy.guard);
    owner.reset();
}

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
    LetGoOfText(index.owner);
    index.text = {};
    bool readable = true;
    try {
        struct stat st;
        const UniqueDescriptor file(shell < 0 ? -1 : OpenRegularFile(shell, IndexName, O_RDONLY | O_NOFOLLOW, st));
        if (!file.IsOpen()) {
            readable = shell < 0 || errno == ENOENT;
        } else {
            {
                std::lock_guard hold(indexCopy.guard);
                if (indexCopy.text != nullptr && SameFileStatus(st, indexCopy.status)) index.owner = indexCopy.text;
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

UniqueDescriptor OpenIndexToChange(int shell) {
    return UniqueDescriptor(OpenRetried(shell, IndexName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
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

// Looks through the folder `folder` (resolved; `mark` its mark before the
// look) for the object whose entry holds `id`. With the lock held
// (`lockedShell`) every entry is looked at and the look is recorded; without
// it the look ends at the object.
bool LookThroughFolder(const char* folder, const std::string& mark, const std::string& id, Place& place,
                       int lockedShell) {
    const UniqueDescriptor opened = OpenFolder(folder);
    std::vector<std::string> names;
    if (!opened.IsOpen() || !ListFolder(opened.fd, names)) return false;
    std::sort(names.begin(), names.end());
    bool found = false;
    FoundEntries entries;
    for (const std::string& name : names) {
        std::string held;
        const Found what = WhatIsAt(opened.fd, name, &held);
        if ((what != Found::Entry && what != Found::Folder) || held.empty()) continue;
        entries.emplace_back(held, JoinPath(folder, name));
        if (held != id || found) continue;
        place = {folder, name, what == Found::Folder};
        found = true;
        if (lockedShell < 0) return true;
    }
    if (lockedShell >= 0) {
        // A folder that changed by a leftover's removal, or holds a young
        // one still, is looked through again next time.
        const Leftovers left = RemoveLeftovers(opened.fd, names);
        RecordFolderLook(lockedShell, folder, left.removed || left.young ? std::string() : mark, entries);
    }
    return found;
}

}  // namespace

void UndoIndexEdit(int shell, const IndexEdit& edit) {
    ForgetIndexCopy();
    const UniqueDescriptor file = OpenIndexToChange(shell);
    if (!file.IsOpen()) return;
    if (edit.size >= 0) Retried([&] { return Sys.ftruncate(file.fd, edit.size); });
    for (const auto& [offset, text] : edit.blanked)
        WriteAllAt(file.fd, text.data(), text.size(), static_cast<off_t>(offset));
}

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
        if (!file.IsOpen()) file = OpenIndexToChange(shell);
        const std::size_t offset = l.offset, length = l.text.size();
        edit.blanked.emplace_back(offset, std::string(l.text));
        const std::string blanks(length, ' ');
        if (!file.IsOpen() || !WriteAllAt(file.fd, blanks.data(), blanks.size(), static_cast<off_t>(offset))) {
            UndoIndexEdit(shell, edit);
            return false;
        }
        dropped.push_back(offset);
        blank += length + 1;
        ChangeIndexCopy(file.fd, index, offset, blanks, true);
    }
    // Nothing is appended to undo: the blanks may go at once.
    if (id.empty()) return CompactIndex(shell, index, dropped, blank) || true;
    const std::size_t size = index.text.size();
    const bool ended = index.text.empty() || index.text.back() == '\n';
    file = UniqueDescriptor(
        OpenRetried(shell, IndexName, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st;
    if (!file.IsOpen() || Sys.fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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
        if (lockedShell < 0 && lockIfFree && shell.IsOpen() && !tried) {
            tried = true;
            LockShell(shell.fd, own, LockWait::IfFree);
            if (own.state == LockState::Held) lockedShell = shell.fd;
        }
        if (LookThroughFolder(resolved, mark, id, place, lockedShell)) return true;
    }
    return false;
}

std::string MarkBefore(const std::string& folder) {
    std::string mark;
    return FolderMark(folder, mark) ? mark : std::string();
}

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
        if (FolderMark(folder, now) && file.IsOpen() &&
            WriteAllAt(file.fd, now.data(), now.size(), static_cast<off_t>(offset)))
            ChangeIndexCopy(file.fd, index, offset, now, false);
        return true;
    }
    return false;
}

void AfterOwnWrite(int shell, const ShellLock& lock, const std::string& folder, const std::string& before,
                   int written) {
    const bool noted = lock.state == LockState::Held && NoteOwnChange(shell, folder, before);
    if (!noted) RemoveLeftoversIfSmall(written);
}

}  // namespace linux_host
