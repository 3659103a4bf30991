// SPDX-License-Identifier: MIT
// Host records and constants of the file services (open, read, information,
// directory search). Laid out for this host: sizes are 64-bit.
#pragma once

#include <cstdint>

#include "host/host.h"

using HDIR = std::uintptr_t;

// Both '/' and '\\' separate the directories of every name the host receives.
constexpr bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// DosFindFirst: the handle value that asks for a new search handle.
constexpr HDIR HDIR_CREATE = 0xFFFF;

// Attribute bits.
constexpr std::uint32_t FILE_NORMAL = 0x0000;
constexpr std::uint32_t FILE_READONLY = 0x0001;
constexpr std::uint32_t FILE_HIDDEN = 0x0002;
constexpr std::uint32_t FILE_SYSTEM = 0x0004;
constexpr std::uint32_t FILE_DIRECTORY = 0x0010;
constexpr std::uint32_t FILE_ARCHIVED = 0x0020;

// DosFindFirst, this host: "." and ".." are left out of the search (neither
// described nor found), for a caller that passes them over anyway.
constexpr std::uint32_t FIND_NO_DOT_NAMES = 0x00010000;
// DosFindFirst, this host: directories are found with the attribute word
// their stat data gives (no stored attribute read), for a caller that only
// enters them.
constexpr std::uint32_t FIND_BARE_DIRECTORIES = 0x00020000;
// DosFindFirst, this host: entries the directory lists as directories are
// neither described nor found (others found to be directories still are), for
// a caller that lists files only.
constexpr std::uint32_t FIND_NO_DIRECTORIES = 0x00040000;
// DosFindFirst, this host, with hidden and system entries asked for too:
// entries the directory lists as regular files are found by their name alone
// (no status or attribute read: the attribute word only says they are not
// directories, sizes and dates are zero), for a caller that shows names only
// and looks at no attribute.
constexpr std::uint32_t FIND_NAMES_ONLY = 0x00080000;

// DosOpen open flags (what to do when the file exists / does not).
constexpr std::uint32_t OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
constexpr std::uint32_t OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
constexpr std::uint32_t OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
constexpr std::uint32_t OPEN_ACTION_FAIL_IF_NEW = 0x0000;
constexpr std::uint32_t OPEN_ACTION_CREATE_IF_NEW = 0x0010;

// DosOpen open mode: access, sharing, flags.
constexpr std::uint32_t OPEN_ACCESS_READONLY = 0x0000;
constexpr std::uint32_t OPEN_ACCESS_WRITEONLY = 0x0001;
constexpr std::uint32_t OPEN_ACCESS_READWRITE = 0x0002;
constexpr std::uint32_t OPEN_SHARE_DENYREADWRITE = 0x0010;
constexpr std::uint32_t OPEN_SHARE_DENYWRITE = 0x0020;
constexpr std::uint32_t OPEN_SHARE_DENYREAD = 0x0030;
constexpr std::uint32_t OPEN_SHARE_DENYNONE = 0x0040;
constexpr std::uint32_t OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
constexpr std::uint32_t OPEN_FLAGS_WRITE_THROUGH = 0x4000;
// This host: the name's own entry only; a symbolic link there is refused (5).
constexpr std::uint32_t OPEN_FLAGS_NO_LINK = 0x00010000;

// Information levels.
constexpr std::uint32_t FIL_STANDARD = 1;
constexpr std::uint32_t FIL_QUERYEASIZE = 2;
constexpr std::uint32_t FIL_QUERYEASFROMLIST = 3;
constexpr std::uint32_t FIL_QUERYFULLNAME = 5;
// This host, DosQueryFileInfo only: cbFile alone (the rest zero), the size the
// file had when DosOpen had taken its share mode (0 after a replace), without
// a further status or attribute read; for a reader of a file others may not
// write while it is open.
constexpr std::uint32_t FIL_SIZEATOPEN = 0x00010001;

// Packed date: day bits 0-4, month 5-8, years since 1980 9-15.
// Packed time: two-second units bits 0-4, minutes 5-10, hours 11-15.
struct FDATE {
    std::uint16_t packed;
};
struct FTIME {
    std::uint16_t packed;
};

// Which file a record describes: the file system holding it and the file's
// number there. Two records describe the same file exactly when both are equal.
struct FileIdentity {
    std::uint64_t fileSystem;
    std::uint64_t file;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FILESTATUS3 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    std::uint64_t cbFile;
    std::uint64_t cbFileAlloc;
    std::uint32_t attrFile;
    FileIdentity identity;
};

constexpr std::uint32_t CCHMAXPATHCOMP = 256;

struct FILEFINDBUF3 {
    std::uint32_t oNextEntryOffset;
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    std::uint64_t cbFile;
    std::uint64_t cbFileAlloc;
    std::uint32_t attrFile;
    FileIdentity identity;   // of what the data describe (a link's target)
    FileIdentity directory;  // of the directory the search read
    bool isLink;             // the entry is a symbolic link (its other data describe the target)
    std::uint8_t cchName;
    char achName[CCHMAXPATHCOMP];
};
