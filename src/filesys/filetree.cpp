// SPDX-License-Identifier: MIT
// SysFileTree: lists the entries that match a file specification, in one
// directory or (option S) in the whole tree below it, one line per entry into
// a stem, assigned as each entry is found.
#include "filesys/filetree.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "frame/contract.h"
#include "frame/refusal.h"
#include "frame/text.h"
#include "host/host.h"

namespace {

constexpr std::uint32_t SearchAttributes = FILE_ARCHIVED | FILE_DIRECTORY | FILE_SYSTEM | FILE_HIDDEN | FILE_READONLY;

bool IsDotName(const FILEFINDBUF3& entry) {
    return entry.achName[0] == '.' && (entry.achName[1] == 0 || (entry.achName[1] == '.' && entry.achName[2] == 0));
}

// A name holding '\' cannot be named: the host takes it as a separator, so the
// line and any attribute change would reach another file. Such entries are
// passed over.
bool Nameable(const FILEFINDBUF3& entry) { return std::memchr(entry.achName, '\\', entry.cchName) == nullptr; }

constexpr std::size_t Unknown = static_cast<std::size_t>(-1);

// The separator of the full name the host gives the working directory by a
// bare name: '\' for drive form, else '/'.
char BareSeparator() {
    char full[PathArea];
    if (Host.DosQueryPathInfo(".", FIL_QUERYFULLNAME, full, sizeof full) == NO_ERROR && full[0] != 0 && full[1] == ':')
        return '\\';
    return '/';
}

// Whether a search below the top reads the directory listed above it.
bool SearchesTheListedDirectory(bool check, const FileIdentity& listed, const FILEFINDBUF3& first) {
    return !check || first.directory == listed;
}

// The full name of c.path, whose name part is the entry's name, into
// c.fullName; false when it cannot be made. The host gives the first one of a
// pass; as the name is its last component, the others share its directory
// part, whose length `fullDirectory` keeps.
bool SetFullName(TreeSearchContext& c, const FILEFINDBUF3& entry, std::size_t& fullDirectory) {
    if (fullDirectory != Unknown && fullDirectory + entry.cchName <= LongestPath) {
        std::memcpy(c.fullName + fullDirectory, entry.achName, entry.cchName + 1u);
        return true;
    }
    if (Host.DosQueryPathInfo(c.path, FIL_QUERYFULLNAME, c.fullName, sizeof c.fullName) != NO_ERROR) return false;
    const std::size_t length = std::strlen(c.fullName);
    if (length > entry.cchName && IsPathSeparator(c.fullName[length - entry.cchName - 1]) &&
        std::memcmp(c.fullName + length - entry.cchName, entry.achName, entry.cchName) == 0)
        fullDirectory = length - entry.cchName;
    return true;
}

// Lists the matching entries of the directory of context.spec; false when an
// assignment was refused.
bool ListingPass(TreeSearchContext& c, std::size_t directoryLength, const TreeOptions& options) {
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 entry;
    std::uint32_t count = 1;
    bool whole = true;
    std::size_t fullDirectory = c.fullDirectory;
    const bool check = c.checkDirectory;
    const FileIdentity listed = c.listedDirectory;
    std::memcpy(c.path, c.spec, directoryLength);
    if (Host.DosFindFirst(c.spec, &handle, SearchAttributes | c.searchFlags, &entry, sizeof entry, &count,
                          FIL_STANDARD) == NO_ERROR &&
        SearchesTheListedDirectory(check, listed, entry)) {
        do {
            if (IsDotName(entry) || !Nameable(entry) || !MatchAttributeMask(c.target, entry.attrFile)) continue;
            const bool directory = (entry.attrFile & FILE_DIRECTORY) != 0;
            if (directory ? !options.listDirectories : !options.listFiles) continue;
            if (directoryLength + entry.cchName > LongestPath) continue;  // cannot be named
            std::memcpy(c.path + directoryLength, entry.achName, entry.cchName + 1u);
            // An entry whose full name cannot be made is passed over: a line
            // must name its file, and nothing is changed by a name not shown.
            if (!SetFullName(c, entry, fullDirectory)) continue;
            std::uint32_t shown;
            const std::size_t length = FormatTreeLine(entry, c.fullName, c.path, options.namesOnly, options.compactTime,
                                                      c.change, c.line, &shown);
            if (!AssignStemElement(c.stem, c.line, length)) {
                whole = false;
                break;
            }
            count = 1;
        } while (!Host.DosHaltRequested() && Host.DosFindNext(handle, &entry, sizeof entry, &count) == NO_ERROR);
    }
    Host.DosFindClose(handle);
    c.fullDirectory = fullDirectory;
    return whole;
}

// The full name of a subdirectory of the directory whose full name is
// c.fullName[0, parent), as the host makes it: the parent's, the name, and
// the parent's separator. Unknown when the parent's is, or when it would not
// fit.
std::size_t SubdirectoryFullName(TreeSearchContext& c, std::size_t parent, const FILEFINDBUF3& entry) {
    if (parent == Unknown || parent == 0 || parent + entry.cchName + 1 > LongestPath) return Unknown;
    std::memcpy(c.fullName + parent, entry.achName, entry.cchName);
    c.fullName[parent + entry.cchName] = c.fullName[parent - 1];
    return parent + entry.cchName + 1;
}

// Visits every subdirectory of the directory of context.spec (whose name part
// is "*.*"): its listing pass, then its own descent. A directory reached
// through a symbolic link is not entered, so a link to an ancestor cannot loop.
// False when an assignment was refused.
bool DescentPass(TreeSearchContext& c, std::size_t directoryLength, const TreeOptions& options) {
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 entry;
    std::uint32_t count = 1;
    bool whole = true;
    TreeOptions listing = options;
    listing.recurse = false;
    const bool check = c.checkDirectory;
    const FileIdentity listed = c.listedDirectory;
    const std::size_t parentFull = c.fullDirectory;
    if (Host.DosFindFirst(c.spec, &handle, SearchAttributes | c.searchFlags, &entry, sizeof entry, &count,
                          FIL_STANDARD) == NO_ERROR &&
        SearchesTheListedDirectory(check, listed, entry)) {
        do {
            if ((entry.attrFile & FILE_DIRECTORY) == 0 || entry.isLink || IsDotName(entry) || !Nameable(entry))
                continue;
            const std::size_t childDirectory = directoryLength + entry.cchName + 1;
            const std::size_t longestTail = c.patternLength > 3 ? c.patternLength : 3;
            if (childDirectory + longestTail > LongestPath) continue;  // cannot be named
            std::memcpy(c.spec + directoryLength, entry.achName, entry.cchName);
            c.spec[childDirectory - 1] = c.separator;
            std::memcpy(c.spec + childDirectory, c.pattern, c.patternLength);
            c.checkDirectory = true;
            c.listedDirectory = entry.identity;
            c.fullDirectory = SubdirectoryFullName(c, parentFull, entry);
            whole = TreeSearchPass(c, childDirectory + c.patternLength, listing);
            if (!whole) break;
            std::memcpy(c.spec + childDirectory, "*.*", 3);
            c.checkDirectory = true;
            c.listedDirectory = entry.identity;
            whole = TreeSearchPass(c, childDirectory + 3, options);
            if (!whole) break;
            count = 1;
        } while (!Host.DosHaltRequested() && Host.DosFindNext(handle, &entry, sizeof entry, &count) == NO_ERROR);
    }
    Host.DosFindClose(handle);
    return whole;
}

}  // namespace

std::size_t SplitFileSpec(const char* spec, std::size_t length) {
    for (std::size_t i = length; i > 0; --i)
        if (IsPathSeparator(spec[i - 1])) return i;
    if (length >= 2 && spec[1] == ':') return 2;
    return 0;
}

TreeOptions ParseTreeOptions(const char* text, std::size_t length) {
    auto has = [&](char letter) {
        for (std::size_t i = 0; i < length; ++i)
            if (UpperTable[static_cast<unsigned char>(text[i])] == letter) return true;
        return false;
    };
    TreeOptions options;
    if (has('S')) options.recurse = true;
    if (has('O')) options.namesOnly = true;
    if (has('T')) options.compactTime = true;
    if (has('F')) {
        options.listFiles = true;
        options.listDirectories = false;
    }
    if (has('D')) {
        options.listDirectories = true;
        options.listFiles = false;
    }
    if (has('B')) {
        options.listFiles = true;
        options.listDirectories = true;
    }
    return options;
}

bool TreeSearchPass(TreeSearchContext& c, std::size_t length, TreeOptions options) {
    if (Host.DosHaltRequested()) return true;  // the script is being halted: what was found stands
    c.spec[length] = 0;
    const std::size_t directoryLength = SplitFileSpec(c.spec, length);
    if (options.topLevel && options.recurse) {
        TreeOptions listing = options;
        listing.topLevel = false;
        listing.recurse = false;
        if (!ListingPass(c, directoryLength, listing)) return false;
        c.patternLength = length - directoryLength;
        std::memcpy(c.pattern, c.spec + directoryLength, c.patternLength);
        std::memcpy(c.spec + directoryLength, "*.*", 4);
        options.topLevel = false;
    }
    if (options.recurse) return DescentPass(c, directoryLength, options);
    return ListingPass(c, directoryLength, options);
}

ULONG SYSFILETREE(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysFileTree", argc, argv};
    SetCharResult(result, '0');
    if (argc < 2 || argc > 5) return RefuseCount(call, "2 to 5");
    const RXSTRING& spec = argv[0];
    if (const ULONG n = WithoutText(call, {1, 2})) return RefuseMissing(call, n);
    if (spec.strlength > 255) return Refuse(call, 1, "is longer than 255 characters");
    if (!NameIsWhole(spec)) return Refuse(call, 1, HoldsNul);

    TreeSearchContext context;
    if (const ULONG refused = PrepareStem(call, 2, context.stem, context.stemArea, sizeof context.stemArea))
        return refused;

    std::size_t length = spec.strlength;
    std::memcpy(context.spec, spec.strptr, length);
    if (IsPathSeparator(context.spec[length - 1])) {
        std::memcpy(context.spec + length, "*.*", 3);
        length += 3;
    }
    context.spec[length] = 0;
    context.patternLength = 0;
    context.checkDirectory = false;

    TreeOptions options;
    if (argc >= 3 && Present(argv[2])) {
        if (Empty(argv[2])) return RefuseMissing(call, 3);
        options = ParseTreeOptions(argv[2].strptr, argv[2].strlength);
    }
    context.target = NoAttributeMask;
    context.change = NoAttributeMask;
    if (argc >= 4 && Present(argv[3])) context.target = ParseAttributeMask(argv[3].strptr, argv[3].strlength);
    if (argc == 5 && Present(argv[4])) {
        context.change = ParseAttributeMask(argv[4].strptr, argv[4].strlength);
        context.change.position[1] = 0;  // the directory bit is never changed
    }
    // No pass lists or enters "." and "..". A walk that lists files only
    // needs of a directory no more than its stat data, to enter it, and
    // without S nothing of it.
    context.searchFlags = FIND_NO_DOT_NAMES;
    if (!options.listDirectories) context.searchFlags |= options.recurse ? FIND_BARE_DIRECTORIES : FIND_NO_DIRECTORIES;
    // A walk that shows names only, filters by no attribute and changes none
    // needs of a regular file no more than its name.
    const auto noMask = [](const AttributeMask& m) {
        return std::equal(std::begin(m.position), std::end(m.position), std::begin(NoAttributeMask.position));
    };
    if (options.namesOnly && noMask(context.target) && noMask(context.change)) context.searchFlags |= FIND_NAMES_ONLY;

    // A bare name is native form or drive form as the host reads it: a
    // descent joins with '/' below one read as native form, since a name
    // with '\' alone would be read as drive form.
    if (options.recurse && SplitFileSpec(context.spec, length) == 0) context.separator = BareSeparator();

    // A halt signal while the search runs ends it where it is: the lines so far
    // and their count stand, and the interpreter halts the script after the call.
    Host.DosBeginHaltWatch();
    const bool searched = TreeSearchPass(context, length, options);
    Host.DosEndHaltWatch();
    if (!searched || !AssignStemCount(context.stem)) return Refuse(call, 2, NameRefused);
    return VALID_ROUTINE;
}
