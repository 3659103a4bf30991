// SPDX-License-Identifier: MIT
// Directory search (DosFindFirst, DosFindNext, DosFindClose) and full names
// (DosQueryPathInfo). Names match a pattern as wildcard.h tells.
//
// A search reads its directory whole with getdents64, sorts the names in byte
// order and describes the entries that match its pattern (one fstatat and one
// attribute read each). "." is described from the open directory itself, and
// ".." from the "." of the parent directory's search when one is open (as in
// a tree search), so neither is looked up by name there. The memory a search
// holds is its directory's names.
//
// A tree search reads each directory twice: once to list what matches, then
// once more, with *.*, to find the subdirectories. When a search closes while
// another one is still open (so inside one tree search), what it read is kept,
// and the next search, if it is of the same directory, starts from it instead
// of reading and describing the directory again. Anything the host changes in
// files drops it, and so does the close of the last open search, so nothing
// carries over from one tree search to the next.
#include "host/linux/files/dos_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/linux/files/dos_attributes.h"
#include "host/linux/files/files.h"
#include "host/linux/base/change_count.h"
#include "host/linux/base/descriptor.h"
#include "host/linux/base/errno_codes.h"
#include "host/linux/base/name_case.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/files/wildcard.h"

namespace linux_host {

namespace {

constexpr std::size_t LongestPath = PATH_MAX - 1;  // 4095 bytes

// Bare: a directory described from its stat data alone, for a search that
// only enters directories. Named: a regular file known by its name and type
// alone, for a search that shows names only.
enum : unsigned char { Unknown, Described, Bare, Named, Undescribable };

// What a search needs of the entries, from its attribute flags.
struct Needs {
    bool dots;         // "." and ".."
    bool directories;  // entries listed as directories
    bool bare;         // a bare directory is enough
    bool names;        // a named regular file is enough
};

Needs NeedsOf(std::uint32_t attributes) {
    constexpr std::uint32_t everyKind = FILE_HIDDEN | FILE_SYSTEM;
    return {(attributes & FIND_NO_DOT_NAMES) == 0, (attributes & FIND_NO_DIRECTORIES) == 0,
            (attributes & FIND_BARE_DIRECTORIES) != 0,
            (attributes & FIND_NAMES_ONLY) != 0 && (attributes & everyKind) == everyKind};
}

struct Entry {
    std::string name;
    unsigned char type;  // d_type from getdents64
    unsigned char state;
    bool isLink;
    std::uint32_t attributes;
    std::uint64_t size;
    std::uint64_t allocated;
    std::time_t mtime;
    FileIdentity identity;
};

// Whether an entry's state gives a search what it needs.
bool DescribedEnough(const Entry& e, const Needs& needs) {
    return e.state == Described || (e.state == Bare && needs.bare) || (e.state == Named && needs.names);
}

struct DirectoryRead {
    std::string directory;  // the native directory as searched
    std::uint64_t generation;
    FileIdentity identity;  // of the directory opened
    bool whole = true;      // every name of it, not one looked up alone
    std::vector<Entry> entries;
};

struct Search {
    std::shared_ptr<DirectoryRead> read;
    std::string pattern;
    bool everyName;  // the pattern matches every name
    bool blind;      // the pattern matches without regard to ASCII case
    std::uint32_t attributes;
    std::size_t next;
};

std::mutex guard;
std::map<HDIR, Search> searches;
HDIR lastHandle = 0;
std::shared_ptr<DirectoryRead> kept;
bool keeping = true;
// What was read before a change the host made (ChangeCount) is not reused.

// Whether `pattern` matches every name, so that no name need be matched
// against it: "*" and "*.*" (the pattern of every descent of a tree search).
bool MatchesEveryName(std::string_view pattern) { return pattern == "*" || pattern == "*.*"; }

bool Matches(std::string_view pattern, bool everyName, bool blind, std::string_view name) {
    return everyName || (blind ? NameMatchesIgnoringCase(pattern, name) : NameMatches(pattern, name));
}

// ---- reading and describing ----

// getxattrat (Linux 6.13) reads an attribute relative to the directory's
// descriptor, without walking the whole path again. Older kernels, and
// sandboxes that refuse the call, get the path-based read.
bool XattrAtWorks() {
    static const bool works = [] {
        char value[8];
        const ssize_t rc = Sys.getxattrat(AT_FDCWD, "/", 0, "user.vormelak.probe", value, sizeof value);
        return rc >= 0 || (errno != ENOSYS && errno != EPERM && errno != EINVAL);
    }();
    return works;
}

ssize_t ReadStored(int fd, const std::string& name, const std::string& path, char* value, std::size_t size) {
    if (XattrAtWorks()) return Sys.getxattrat(fd, name.c_str(), 0, AttributeXattr, value, size);
    return Sys.getxattr(path.c_str(), AttributeXattr, value, size);
}

APIRET ReadNames(int fd, std::vector<Entry>& entries) {
    alignas(8) char buffer[32768];
    for (;;) {
        const ssize_t n = Sys.getdents64(fd, buffer, sizeof buffer);
        if (n < 0) return entries.empty() ? CodeFromErrno(errno) : NO_ERROR;
        if (n == 0) return NO_ERROR;
        if (entries.empty()) entries.reserve(static_cast<std::size_t>(n) / 24);  // 24 bytes: the shortest record
        for (ssize_t offset = 0; offset < n;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buffer + offset);
            offset += d->d_reclen;
            entries.push_back(Entry{d->d_name, d->d_type, Unknown, false, 0, 0, 0, 0, {}});
        }
    }
}

FileIdentity Identity(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Fills in an entry from its stat data and its attribute's text.
void Fill(Entry& e, const struct stat& st, bool link, const char* stored, ssize_t storedLength) {
    e.isLink = link;
    e.attributes = AttributeWord(st, e.name.c_str(), stored, storedLength);
    e.size = static_cast<std::uint64_t>(st.st_size);
    e.allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
    e.mtime = st.st_mtime;
    e.identity = Identity(st);
    e.state = Described;
}

// The stat data of the open directory, read once for its identity, ".",
// and "..", and whether names can be looked up in it (it is searchable),
// asked once too, of the kernel: "." looked up in it, as any entry would be.
struct OwnStatus {
    int fd;
    bool read = false;
    bool known = false;
    int searchable = -1;  // not asked yet
    struct stat st {};
    const struct stat* Get() {
        if (!read) {
            read = true;
            known = Sys.fstat(fd, &st) == 0;
        }
        return known ? &st : nullptr;
    }
    bool Searchable() {
        struct stat dot;
        if (searchable < 0) searchable = Sys.fstatat(fd, ".", &dot, 0) == 0;
        return searchable != 0;
    }
};

// Describes "." from the open directory itself.
void DescribeSelf(OwnStatus& own, Entry& e) {
    const struct stat* st = own.Get();
    if (st == nullptr) {
        e.state = Undescribable;
        return;
    }
    char stored[64];
    Fill(e, *st, false, stored, Sys.fgetxattr(own.fd, AttributeXattr, stored, sizeof stored));
}

// The directory part of `directory` ("/a/b/" of "/a/b/c/"), or empty when
// it has none to give by its text.
std::string_view TextualParent(std::string_view directory) {
    std::size_t end = directory.size();
    while (end > 0 && directory[end - 1] == '/') --end;
    const std::size_t slash = directory.rfind('/', end == 0 ? 0 : end - 1);
    if (end == 0 || slash == std::string_view::npos) return {};
    const std::string_view last = directory.substr(slash + 1, end - slash - 1);
    if (last == "." || last == "..") return {};
    return directory.substr(0, slash + 1);
}

// Describes ".." as the "." of the parent's search, when a search of the
// parent directory is open (as it is during a tree search) and that search's
// entry for this directory is this directory itself, not a link: its ".." is
// then that search's directory. False when there is none to take it from.
bool DescribeParentFromSearch(OwnStatus& own, const std::string& directory, Entry& e) {
    const std::string_view parent = TextualParent(directory);
    if (parent.empty()) return false;
    std::size_t end = directory.size();
    while (end > 0 && directory[end - 1] == '/') --end;
    const std::string_view name = std::string_view(directory).substr(parent.size(), end - parent.size());
    const struct stat* self = own.Get();
    if (self == nullptr) return false;
    std::lock_guard lock(guard);
    const std::uint64_t now = ChangeCount();
    for (const auto& [handle, search] : searches) {
        const DirectoryRead& read = *search.read;
        if (read.generation != now || read.directory.size() != parent.size() || read.directory != parent) continue;
        const auto& entries = read.entries;
        const auto child = std::lower_bound(entries.begin(), entries.end(), name,
                                            [](const Entry& a, std::string_view b) { return a.name < b; });
        if (child == entries.end() || child->name != name || !DescribedEnough(*child, {true, true, true, false}) ||
            child->isLink || !(child->identity == Identity(*self)))
            continue;
        const auto dot = std::lower_bound(entries.begin(), entries.end(), std::string_view("."),
                                          [](const Entry& a, std::string_view b) { return a.name < b; });
        if (dot == entries.end() || dot->name != "." || dot->state != Described) continue;
        // Both names start with a dot, so the word is the same for both.
        std::string own = std::move(e.name);
        e = *dot;
        e.name = std::move(own);
        return true;
    }
    return false;
}

// Describes one entry: a link by what it points to (a dangling one by the link
// itself); an entry that vanished or cannot be named is left out.
void Describe(int fd, std::string& path, std::size_t directoryLength, Entry& e, bool bare = false, bool names = false) {
    if (directoryLength + e.name.size() > LongestPath) {
        e.state = Undescribable;  // cannot be named
        return;
    }
    if (names && e.type == DT_REG) {
        e.isLink = false;
        e.attributes = 0;
        e.size = e.allocated = 0;
        e.mtime = 0;
        e.identity = {};
        e.state = Named;
        return;
    }
    struct stat st;
    bool link = e.type == DT_LNK;
    bool described = false;
    if (e.type == DT_UNKNOWN) {
        if (Sys.fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            e.state = Undescribable;
            return;
        }
        link = S_ISLNK(st.st_mode);
        described = !link;
    }
    bool dangling = false;
    if (!described && Sys.fstatat(fd, e.name.c_str(), &st, 0) != 0) {
        // A dangling link is described by the link itself; anything else vanished.
        if (Sys.fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
            e.state = Undescribable;
            return;
        }
        link = true;
        dangling = true;
    }
    char stored[64];
    ssize_t length = -1;
    if (bare && S_ISDIR(st.st_mode)) {
        Fill(e, st, link, stored, -1);
        e.state = Bare;
        return;
    }
    if (!dangling) {
        if (!XattrAtWorks()) {
            path.resize(directoryLength);
            path += e.name;
        }
        length = ReadStored(fd, e.name, path, stored, sizeof stored);
    }
    Fill(e, st, link, stored, length);
}

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

// Whether a search wants the entry: it matches, and it is not a dot name or
// a listed directory the search leaves out.
bool Wanted(std::string_view pattern, bool everyName, bool blind, const Needs& needs, const Entry& e) {
    return (needs.dots || !IsDotName(e.name)) && (needs.directories || e.type != DT_DIR) &&
           Matches(pattern, everyName, blind, e.name);
}

// Whether the search must describe the entry (again).
bool ToDescribe(std::string_view pattern, bool everyName, bool blind, const Needs& needs, const Entry& e) {
    return (e.state == Unknown || (e.state == Bare && !needs.bare) || (e.state == Named && !needs.names)) &&
           Wanted(pattern, everyName, blind, needs, e);
}

// Describes every entry the search wants that is not described enough yet.
// "." and ".." are described without a lookup by name where they can be. A
// regular file is known by its name alone only in a folder whose entries
// can be looked up: in one that is readable but not searchable no entry
// can be described, and none is listed, with names only or without.
void DescribeMatching(OwnStatus& own, const std::string& directory, std::vector<Entry>& entries,
                      std::string_view pattern, bool blind, const Needs& needs) {
    const int fd = own.fd;
    std::string path = directory;
    if (path.empty() || path.back() != '/') path.push_back('/');
    const std::size_t directoryLength = path.size();
    const bool everyName = MatchesEveryName(pattern);
    for (Entry& e : entries) {
        if (!ToDescribe(pattern, everyName, blind, needs, e)) continue;
        if (e.name == ".") DescribeSelf(own, e);
        else if (e.name != ".." || !DescribeParentFromSearch(own, directory, e))
            Describe(fd, path, directoryLength, e, needs.bare, needs.names && e.type == DT_REG && own.Searchable());
    }
}

// An open directory, closed on every way out (an allocation may throw). One
// opened to look a name up in needs no read permission, as for lstat.
UniqueDescriptor OpenDirectory(const std::string& directory, int access = O_RDONLY) {
    return UniqueDescriptor(OpenRetried(AT_FDCWD, directory.c_str(), access | O_DIRECTORY | O_CLOEXEC | O_NOCTTY, 0));
}

// A searched name's directory: as given (empty for the working directory)
// and as a native path.
struct SearchedDirectory {
    std::string_view given;
    std::string native;
};

// Splits a searched name into its directory and its pattern.
APIRET SplitSpec(std::string_view spec, SearchedDirectory& directory, std::string& pattern) {
    const auto slash = spec.find_last_of("/\\");
    std::size_t split = 0;
    if (slash != std::string_view::npos) split = slash + 1;
    else if (IsDriveForm(spec)) split = 2;
    directory.given = spec.substr(0, split);
    pattern.assign(spec.data() + split, spec.size() - split);
    if (directory.given.empty()) {
        directory.native.assign(1, '.');
        return NO_ERROR;
    }
    return NativePath(directory.given, directory.native);
}

// Whether the directory opened at its second try, spelt as on disk (names are
// case-blind and it was not found as spelt); errno as the first try left it
// otherwise.
bool OpenedAsOnDisk(SearchedDirectory& directory, UniqueDescriptor& dir, int access = O_RDONLY) {
    if (!NameNotFound(errno) || !SpeltOnDisk(directory.given, directory.native)) return false;
    dir = OpenDirectory(directory.native, access);
    return dir.IsOpen();
}

// A pattern without wildcards names one entry: that name is looked up alone
// (one fstatat, as the search describes entries), so the cost does not depend
// on the size of the directory. When names are case-blind, a name not found
// as spelt is looked for in the directory's listing.
APIRET LookUpOne(SearchedDirectory& searched, const std::string& name, bool blind,
                 std::shared_ptr<DirectoryRead>& read) {
    UniqueDescriptor dir = OpenDirectory(searched.native, O_PATH);
    if (dir.fd < 0 && !OpenedAsOnDisk(searched, dir, O_PATH)) return PathMissingCode(errno);
    const std::string& directory = searched.native;
    read = std::make_shared<DirectoryRead>();
    read->directory = directory;
    read->whole = false;
    if (struct stat st; Sys.fstat(dir.fd, &st) == 0) read->identity = Identity(st);
    Entry e{name, DT_UNKNOWN, Unknown, false, 0, 0, 0, 0, {}};
    std::string path = directory;
    if (path.back() != '/') path.push_back('/');
    Describe(dir.fd, path, path.size(), e);
    if (std::string spelt; e.state != Described && blind && SpellingIn(directory, name, spelt) && spelt != name) {
        e = Entry{std::move(spelt), DT_UNKNOWN, Unknown, false, 0, 0, 0, 0, {}};
        Describe(dir.fd, path, path.size(), e);
    }
    if (e.state == Described) read->entries.push_back(std::move(e));
    return NO_ERROR;
}

bool Passes(const Search& s, const Entry& e) {
    const Needs needs = NeedsOf(s.attributes);
    if (!DescribedEnough(e, needs) || !Wanted(s.pattern, s.everyName, s.blind, needs, e)) return false;
    const std::uint32_t special = e.attributes & (FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY);
    return (special & ~s.attributes) == 0;
}

// Fills the buffer with the next entry of the search; 18 at the end.
APIRET NextEntry(Search& s, void* buffer, std::uint32_t* count) {
    auto& entries = s.read->entries;
    while (s.next < entries.size() && !Passes(s, entries[s.next])) ++s.next;
    if (s.next >= entries.size()) {
        if (count != nullptr) *count = 0;
        return ERROR_NO_MORE_FILES;
    }
    const Entry& e = entries[s.next++];
    auto* out = static_cast<FILEFINDBUF3*>(buffer);
    std::memset(out, 0, offsetof(FILEFINDBUF3, achName));
    PackLocalTime(e.mtime, &out->fdateLastWrite, &out->ftimeLastWrite);
    out->cbFile = e.size;
    out->cbFileAlloc = e.allocated;
    out->attrFile = e.attributes;
    out->identity = e.identity;
    out->directory = s.read->identity;
    out->isLink = e.isLink;
    out->cchName = static_cast<std::uint8_t>(e.name.size());
    std::memcpy(out->achName, e.name.c_str(), e.name.size() + 1);
    if (count != nullptr) *count = 1;
    return NO_ERROR;
}

// The drive table is pinned from the first open search to the close of the
// last.
bool pinning = false;

void PinWhileSearching() {
    std::lock_guard lock(guard);
    if (!pinning) {
        pinning = true;
        PinDriveTable(true);
    }
}

// Called with the guard held.
void UnpinWhenIdle() {
    if (searches.empty() && pinning) {
        pinning = false;
        PinDriveTable(false);
    }
}

// A search begun pins the drive table; one that does not start (it fails, or
// runs out of memory) lets it go again when no other search is open.
struct SearchPin {
    bool started = false;
    SearchPin() { PinWhileSearching(); }
    ~SearchPin() {
        if (started) return;
        std::lock_guard lock(guard);
        UnpinWhenIdle();
    }
    SearchPin(const SearchPin&) = delete;
    SearchPin& operator=(const SearchPin&) = delete;
    // The search's outcome, noted.
    APIRET Started(APIRET rc) {
        started = rc == NO_ERROR;
        return rc;
    }
};

// Gives the search its first entry and a handle (may throw).
APIRET StartSearch(std::shared_ptr<DirectoryRead> read, std::string pattern, bool blind, HDIR* handle,
                   std::uint32_t attributes, void* buffer, std::uint32_t* count) {
    const bool everyName = MatchesEveryName(pattern);
    Search search{std::move(read), std::move(pattern), everyName, blind, attributes, 0};
    if (APIRET rc = NextEntry(search, buffer, count); rc != NO_ERROR) return rc;
    std::lock_guard lock(guard);
    do {
        lastHandle = lastHandle + 1;
    } while (lastHandle == 0 || lastHandle == HDIR_CREATE || searches.count(lastHandle) != 0);
    searches.emplace(lastHandle, std::move(search));
    *handle = lastHandle;
    return NO_ERROR;
}

// The standard level of the entry `name` names: 0 whenever an entry exists
// there, of any kind, a dangling link included (as lstat sees it); it is
// described as a search describes it. No wildcards: every byte is the name's.
APIRET QueryStandardByName(const char* name, FILESTATUS3* info) {
    const std::string_view given = name != nullptr ? name : "";
    std::string native;
    if (APIRET rc = NativePath(given, native); rc != NO_ERROR) return rc;
    struct stat st;
    const auto status = [&] { return Sys.fstatat(AT_FDCWD, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0; };
    if (!TriedInAnyCase(given, native, status)) return FailureCode(errno, native.c_str());
    bool dangling = false;
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (Sys.fstatat(AT_FDCWD, native.c_str(), &target, 0) == 0) st = target;
        else dangling = true;
    }
    char stored[64];
    const ssize_t length = dangling ? -1 : Sys.getxattr(native.c_str(), AttributeXattr, stored, sizeof stored);
    RefreshTimeZone();
    const auto slash = native.rfind('/');
    const char* base = native.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    FillStandardInfo(st, AttributeWord(st, base, stored, length), info);
    return NO_ERROR;
}

}  // namespace

void SetSearchCache(bool on) {
    std::lock_guard lock(guard);
    keeping = on;
    kept.reset();
}

APIRET DosFindFirst(const char* spec, HDIR* handle, std::uint32_t attributes, void* buffer, std::uint32_t size,
                    std::uint32_t* count, std::uint32_t level) {
    SearchPin pin;
    if (count != nullptr) *count = 0;
    if (level != FIL_STANDARD || buffer == nullptr || size < sizeof(FILEFINDBUF3) || handle == nullptr)
        return ERROR_INVALID_PARAMETER;
    SearchedDirectory searched;
    std::string pattern;
    if (APIRET rc = SplitSpec(spec != nullptr ? spec : "", searched, pattern); rc != NO_ERROR) return rc;
    if (searched.native.size() > LongestPath) return ERROR_FILENAME_EXCED_RANGE;
    const bool blind = CaseBlind();
    const std::string& directory = searched.native;

    std::unique_lock lock(guard);
    // The outermost search looks at the time zone; the searches within it
    // (those of one tree search) go by what it found.
    const bool outermost = searches.empty();
    if (pattern.find_first_of("*?") == std::string::npos) {
        lock.unlock();
        if (outermost) RefreshTimeZone();
        std::shared_ptr<DirectoryRead> one;
        if (APIRET rc = LookUpOne(searched, pattern, blind, one); rc != NO_ERROR) return rc;
        return pin.Started(StartSearch(std::move(one), std::move(pattern), blind, handle, attributes, buffer, count));
    }
    std::shared_ptr<DirectoryRead> read = std::move(kept);
    kept.reset();
    const std::uint64_t readGeneration = ChangeCount();
    bool reuse = read && read->directory == directory && read->generation == readGeneration;
    lock.unlock();
    if (outermost) RefreshTimeZone();

    const Needs needs = NeedsOf(attributes);
    UniqueDescriptor dir;
    if (!reuse) {
        dir = OpenDirectory(directory);
        // A directory found only as spelt on disk may be the one kept.
        if (dir.fd < 0 && !OpenedAsOnDisk(searched, dir)) return PathMissingCode(errno);
        reuse = read && read->directory == directory && read->generation == readGeneration;
    }
    if (reuse) {
        const bool everyName = MatchesEveryName(pattern);
        const bool missing = std::any_of(read->entries.begin(), read->entries.end(), [&](const Entry& e) {
            return ToDescribe(pattern, everyName, blind, needs, e);
        });
        if (missing) {
            if (!dir.IsOpen()) dir = OpenDirectory(directory);
            if (dir.fd < 0) return PathMissingCode(errno);
            OwnStatus own{dir.fd};
            DescribeMatching(own, directory, read->entries, pattern, blind, needs);
        }
    } else {
        read = std::make_shared<DirectoryRead>();
        read->directory = directory;
        read->generation = readGeneration;
        OwnStatus own{dir.fd};
        if (const struct stat* st = own.Get()) read->identity = Identity(*st);
        if (APIRET rc = ReadNames(dir.fd, read->entries); rc != NO_ERROR) return rc;
        std::sort(read->entries.begin(), read->entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
        DescribeMatching(own, directory, read->entries, pattern, blind, needs);
    }

    return pin.Started(StartSearch(std::move(read), std::move(pattern), blind, handle, attributes, buffer, count));
}

APIRET DosFindNext(HDIR handle, void* buffer, std::uint32_t size, std::uint32_t* count) {
    std::lock_guard lock(guard);
    if (count != nullptr) *count = 0;
    const auto found = searches.find(handle);
    if (found == searches.end()) return ERROR_INVALID_HANDLE;
    if (buffer == nullptr || size < sizeof(FILEFINDBUF3)) return ERROR_INVALID_PARAMETER;
    return NextEntry(found->second, buffer, count);
}

APIRET DosFindClose(HDIR handle) {
    std::shared_ptr<DirectoryRead> read;
    std::lock_guard lock(guard);
    const auto found = searches.find(handle);
    if (found == searches.end()) return ERROR_INVALID_HANDLE;
    read = std::move(found->second.read);
    searches.erase(found);
    if (keeping && !searches.empty() && read->whole && read->generation == ChangeCount()) kept = std::move(read);
    else kept.reset();
    UnpinWhenIdle();
    return NO_ERROR;
}

APIRET DosQueryPathInfo(const char* name, std::uint32_t level, void* buffer, std::uint32_t size) {
    if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
    if (level == FIL_STANDARD) {
        if (size < sizeof(FILESTATUS3)) return ERROR_INVALID_PARAMETER;
        return QueryStandardByName(name, static_cast<FILESTATUS3*>(buffer));
    }
    if (level != FIL_QUERYFULLNAME || size == 0) return ERROR_INVALID_PARAMETER;
    std::string full;
    if (APIRET rc = FullName(name != nullptr ? name : "", full); rc != NO_ERROR) return rc;
    if (full.size() > LongestPath || full.size() + 1 > size) return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    return NO_ERROR;
}

}  // namespace linux_host
