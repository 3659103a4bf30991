// SPDX-License-Identifier: MIT
// Names and paths: native and drive-form names, either separator, and the
// drive table that maps letters to directories.
#pragma once

#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace linux_host {

// One mapped drive.
struct DriveMapping {
    bool mapped = false;
    std::string directory;  // absolute native directory, no trailing '/' (C: is "/")
    std::string source;     // mount source ("/dev/sda1", "server:/x"), empty when unknown
    std::string fsType;     // file-system type ("ext4", "nfs4"), empty when unknown
};

// Letters 'A'..'Z' at index 0..25. Built afresh on each call: from
// VORMELAK_DRIVES when set, otherwise from the mount table (MountTableSource).
using DriveTable = std::array<DriveMapping, 26>;
DriveTable CurrentDriveTable();

// While pinned, the table is read once and that reading serves every call: a
// tree search pins it for its duration, so that it does not read the mount
// table again for each entry's full name. Pins nest.
void PinDriveTable(bool pin);

// The letter of the drive that holds `absolute` (longest directory prefix), or 0.
char DriveOf(const DriveTable& table, std::string_view absolute);

// The letter of the drive that holds the working directory, or 0.
char CurrentDrive(const DriveTable& table);

// The mount that holds `absolute` (the longest mount point that is a prefix of
// it, by text; the last listed of equal ones), from MountTableSource. Gives
// an empty source and type when the mount table cannot be read.
struct MountOfPath {
    std::string source;
    std::string fsType;
};
MountOfPath MountOf(std::string_view absolute);

// True for the file-system types of network file systems (nfs, cifs, ...).
bool IsNetworkType(std::string_view fsType);

// True when `name` is in drive form ("C:\x", "c:x", "C:").
bool IsDriveForm(std::string_view name);

// True when `name` is read as drive form: written with its drive ("C:\x"), or
// written the old way, without a drive: it holds '\' and no '/' ("sub\x",
// "\x"), or, with VORMELAK_FORM=drive (read afresh), it is any name without
// '/' ("notes.txt"). A name written the old way is drive form on the drive
// that holds the working directory, relative to it; when no drive holds it,
// the name is native form after all.
bool ReadsAsDriveForm(std::string_view name);

// A name as the library receives it, made a native Linux path: drive form is
// mapped through the drive table; '\' becomes '/'. Gives NO_ERROR, or
// ERROR_PATH_NOT_FOUND for the empty name and for a drive with no mapping.
// The spelling is the name's own (see SpeltOnDisk).
APIRET NativePath(std::string_view name, std::string& native);

// When names are case-blind (name_case.h): `native`, the native path of
// `name`, spelt as on disk, the drive's directory of a drive-form name kept
// as the table gives it. True when that changed it; errno is kept. Called
// once an operation on `native` found nothing (ENOENT, ENOTDIR), so that an
// exact name costs nothing more. May throw std::bad_alloc.
bool SpeltOnDisk(std::string_view name, std::string& native);

// Whether an errno value says that a name was not found (ENOENT, ENOTDIR):
// the failures after which a name is looked for as spelt on disk.
inline bool NameNotFound(int error) { return error == ENOENT || error == ENOTDIR; }

// `attempt()` on `native` (true when it succeeds) and, when it found nothing
// and SpeltOnDisk respells `native`, once more; errno is the last attempt's.
template <typename Attempt>
bool TriedInAnyCase(std::string_view name, std::string& native, Attempt attempt) {
    return attempt() || (NameNotFound(errno) && SpeltOnDisk(name, native) && attempt());
}

// NativePath, then SpeltOnDisk: for a name about to be made, or where one
// status read more does not count.
APIRET DiskPath(std::string_view name, std::string& native);

// The full name of `name`, in the form it is read in: drive form gives
// "C:\dir\name" with '\', native form an absolute "/dir/name" with '/'.
// '.' and '..' are resolved by text; symbolic links are not resolved. When
// names are case-blind, the components that exist are spelt as on disk.
APIRET FullName(std::string_view name, std::string& full);

// True when an absolute '/' path needs no resolving: no empty, '.' or '..'
// component, no backslash and no trailing separator.
bool IsCleanAbsolute(std::string_view path);

// `rest` appended to `directory` with one '/' between them.
std::string JoinPath(std::string_view directory, std::string_view rest);

// One line of the mount table: its source, mount point and type, with the
// octal escapes (\040 for a blank) undone.
struct MountEntry {
    std::string source;
    std::string point;
    std::string type;
};

// The entries of the mount table's text; lines without three fields are skipped.
std::vector<MountEntry> ParseMountTable(std::string_view text);

// The raw source of the drive table: the text of /proc/self/mounts (false
// when it cannot be read).
bool ReadMountTable(std::string& text);

// What the drive table and the mount queries read the mount table with:
// ReadMountTable, unless a test put another source here.
extern bool (*MountTableSource)(std::string& text);

}  // namespace linux_host
