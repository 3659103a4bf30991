// SPDX-License-Identifier: MIT
// Names and paths: drive form and native form, the drive table.
#include "host/linux/base/path_model.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <new>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "host/file_records.h"
#include "host/linux/base/descriptor.h"
#include "host/linux/base/errno_codes.h"
#include "host/linux/base/name_case.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

// Translates names between drive form (letter, colon, backslashes) and native form. A drive table,
// taken from a setting or built from the mount table, gives each mapped letter a directory.
// NativePath and FullName send drive-form names through ResolveDriveForm, which resolves them by
// text below the drive's directory. MountOf and DriveOf work the other way, picking the longest
// mount point or drive directory that holds a path. The table is read anew for each lookup unless
// it is pinned; the pin count and the kept copy are shared state under one mutex.
char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Undoes the mount table's octal escapes (\040 for a blank).
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The test on i + 3 keeps all three digits inside the text; a backslash without three
        // octal digits is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7' && text[i + 2] >= '0' &&
            text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

std::vector<MountEntry> ParseMountTable(std::string_view text) {
    std::vector<MountEntry> mounts;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        MountEntry m;
        // Only the first three fields count; a line with fewer is skipped.
        if (!(fields >> m.source >> m.point >> m.type)) continue;
        // Unescaped only after the split, since a blank inside a mount point would otherwise break
        // the fields apart.
        m.source = Unescape(m.source);
        m.point = Unescape(m.point);
        mounts.push_back(std::move(m));
    }
    return mounts;
}

namespace {

// Resolves '.', '..' and repeated separators by text; `path` is absolute with '/'.
std::string Normalize(std::string_view path) {
    // The parts are views into `path`, so the caller's text must outlive the loop; "/a/./b/../c"
    // leaves the parts a and c and gives "/a/c".
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        std::size_t j = i;
        while (j < path.size() && path[j] != '/') ++j;
        std::string_view part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            // A '..' with nothing left to drop is ignored, so the result never climbs above "/".
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        i = j;
    }
    std::string out;
    for (std::string_view part : parts) {
        out.push_back('/');
        out.append(part);
    }
    // No parts left means the root; any other result has no trailing slash, which the prefix tests
    // in DriveOf and MountOf rely on.
    return out.empty() ? std::string("/") : out;
}

// The working directory's absolute name. When it cannot be had (the directory
// was removed, or its name is longer than the buffer) nothing stands in for
// it: the caller fails with the code, since any other directory would name
// other files.
APIRET CurrentDirectory(std::string& cwd) {
    char buffer[8192];
    if (Sys.getcwd(buffer, sizeof buffer) != nullptr) {
        if (buffer[0] != '/') return ERROR_PATH_NOT_FOUND;  // outside the process's root
        cwd = buffer;
        return NO_ERROR;
    }
    if (errno == ERANGE || errno == ENAMETOOLONG) return ERROR_FILENAME_EXCED_RANGE;
    return PathMissingCode(errno);
}

// The directory part of a drive-form name resolved: the drive's directory, and
// for a relative drive-form name the drive's current directory.
APIRET DriveBase(const DriveTable& table, char letter, bool absolute, std::string& base) {
    // `letter` must already be an upper-case A to Z, as it indexes the table directly.
    const DriveMapping& drive = table[static_cast<unsigned char>(letter - 'A')];
    if (!drive.mapped) return ERROR_PATH_NOT_FOUND;
    if (absolute) {
        base = drive.directory;
        return NO_ERROR;
    }
    std::string cwd;
    if (APIRET rc = CurrentDirectory(cwd); rc != NO_ERROR) return rc;
    // Only one working directory exists, so it serves just the drive that holds it. With D on
    // /mnt/data and the working directory /mnt/data/work, "D:x" starts from /mnt/data/work, while
    // a relative name on another drive starts from that drive's root.
    base = DriveOf(table, cwd) == letter ? cwd : drive.directory;
    return NO_ERROR;
}

// `name` with every '\\' made '/'.
std::string WithSlashes(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// A drive-form name resolved by text below its drive's root: `rest` is what
// follows the letter and its colon. Gives the drive's directory and the path
// below it ("/" for the root itself).
APIRET ResolveDriveForm(const DriveTable& table, char letter, std::string_view rest, std::string& root,
                        std::string& below) {
    const bool absolute = !rest.empty() && IsPathSeparator(rest[0]);
    std::string base;
    if (APIRET rc = DriveBase(table, letter, absolute, base); rc != NO_ERROR) return rc;
    root = table[static_cast<unsigned char>(letter - 'A')].directory;
    const std::string tail = WithSlashes(rest);
    // '..' cannot climb above the drive's root.
    const std::string start = root == "/" ? base : base.substr(root.size());
    below = Normalize(JoinPath(start.empty() ? "/" : start, tail));
    return NO_ERROR;
}

// Whether bare names are drive form: VORMELAK_FORM is "drive" (in any case).
bool BareNamesInDriveForm() { return SettingSpells("VORMELAK_FORM", "drive"); }

// Whether a name without a drive letter is read as drive form on the
// current drive: it holds '\' and no '/', or, with VORMELAK_FORM=drive, it
// is any name without '/'.
bool WrittenTheOldWay(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return false;
    return name.find('\\') != std::string_view::npos || BareNamesInDriveForm();
}

// A name read as drive form (by its letter, or written the old way on the
// current drive): its letter, the drive's directory and the path below it.
// False for a name read as native form, which is the case of a name written
// the old way when no drive holds the working directory.
struct DriveFormName {
    char letter = 0;
    std::string root;
    std::string below;
};
bool AsDriveForm(std::string_view name, DriveFormName& form, APIRET& rc) {
    rc = NO_ERROR;
    const bool lettered = IsDriveForm(name);
    if (!lettered && !WrittenTheOldWay(name)) return false;
    const DriveTable table = CurrentDriveTable();
    form.letter = lettered ? UpperLetter(name[0]) : CurrentDrive(table);
    if (form.letter == 0) return false;
    rc = ResolveDriveForm(table, form.letter, lettered ? name.substr(2) : name, form.root, form.below);
    return true;
}

// The native path of a drive-form name's parts.
std::string NativeOf(const DriveFormName& form) {
    if (form.root == "/") return form.below;
    return form.below == "/" ? form.root : form.root + form.below;
}

}  // namespace

bool IsCleanAbsolute(std::string_view path) {
    if (path == "/") return true;
    if (path.empty() || path[0] != '/' || path.back() == '/') return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\') return false;
        if (path[i] != '/') continue;
        const std::string_view rest = path.substr(i + 1);
        if (rest.empty() || rest[0] == '/') return false;
        // Refuses the components "." and ".." only; names that merely start with dots, such as
        // "..b", are clean.
        if (rest[0] == '.' &&
            (rest.size() == 1 || rest[1] == '/' || (rest[1] == '.' && (rest.size() == 2 || rest[2] == '/'))))
            return false;
    }
    return true;
}

std::string JoinPath(std::string_view directory, std::string_view rest) {
    std::string out(directory);
    // Adds a separator only when the directory does not end in one, so "/" and "a" give "/a"; an
    // empty directory counts as the root.
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(rest);
    return out;
}

// Both ReadDriveTable and MountOf fetch the mount table through this pointer, so replacing it
// changes the source for both.
bool (*MountTableSource)(std::string& text) = ReadMountTable;

bool ReadMountTable(std::string& text) {
    try {
        const UniqueDescriptor file{OpenRetried(AT_FDCWD, "/proc/self/mounts", O_RDONLY | O_CLOEXEC, 0)};
        if (!file.IsOpen()) return false;
        std::string all;
        if (!ReadAll(file.fd, all)) return false;
        text = std::move(all);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace {

DriveTable ReadDriveTable() {
    DriveTable table;
    try {
        // Set but empty counts as not set: a script cannot always unset it.
        if (const char* setting = std::getenv("VORMELAK_DRIVES"); setting != nullptr && *setting != 0) {
            std::string_view rest(setting);
            while (!rest.empty()) {
                const std::size_t end = rest.find(';');
                std::string_view item = rest.substr(0, end);
                rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
                if (item.size() < 3 || item[1] != '=' || item[2] != '/') continue;
                const char letter = UpperLetter(item[0]);
                if (letter < 'A' || letter > 'Z') continue;
                DriveMapping& drive = table[static_cast<unsigned char>(letter - 'A')];
                drive.mapped = true;
                drive.directory = Normalize(item.substr(2));
            }
            return table;
        }
        table['C' - 'A'] = {true, "/", "", ""};
        std::string text;
        if (!MountTableSource(text)) return table;
        char next = 'D';
        for (const MountEntry& m : ParseMountTable(text)) {
            const std::string point = Normalize(m.point);
            // A file system mounted over another at the same point hides it:
            // the drive describes the later one.
            DriveMapping* same = nullptr;
            for (DriveMapping& d : table)
                if (d.mapped && d.directory == point) same = &d;
            if (same != nullptr) {
                same->source = m.source;
                same->fsType = m.type;
                continue;
            }
            if (next > 'Z') continue;
            const bool network = IsNetworkType(m.type);
            if (m.source.rfind("/dev/", 0) != 0 && !network) continue;
            // Bind mounts of single files get no letter. A network mount point is
            // not looked at: a server that does not answer would hang the call.
            struct stat st;
            if (!network && (Sys.fstatat(AT_FDCWD, point.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode))) continue;
            table[static_cast<unsigned char>(next - 'A')] = {true, point, m.source, m.type};
            ++next;
        }
    } catch (const std::bad_alloc&) {
    }
    return table;
}

std::mutex pinGuard;
int pins = 0;
std::optional<DriveTable> pinned;

}  // namespace

void PinDriveTable(bool pin) {
    std::lock_guard lock(pinGuard);
    if (pin) {
        ++pins;
    } else if (pins > 0 && --pins == 0) {
        pinned.reset();
    }
}

DriveTable CurrentDriveTable() {
    {
        std::lock_guard lock(pinGuard);
        if (pins > 0 && pinned) return *pinned;
    }
    // Read without the lock, so file system calls do not hold up other threads. Pinning itself
    // reads nothing; the first lookup under a pin fills the kept copy.
    DriveTable table = ReadDriveTable();
    std::lock_guard lock(pinGuard);
    if (pins > 0 && !pinned) pinned = table;
    return table;
}

bool IsNetworkType(std::string_view type) {
    static constexpr std::string_view network[] = {"nfs",        "nfs4",        "cifs",      "smb3",        "smbfs",
                                                   "9p",         "ceph",        "glusterfs", "afs",         "davfs",
                                                   "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.gcsfuse"};
    // Whole names are compared, so each variant, such as nfs and nfs4, needs its own entry.
    for (std::string_view n : network)
        if (type == n) return true;
    return false;
}

MountOfPath MountOf(std::string_view absolute) {
    MountOfPath found;
    try {
        std::string text;
        if (!MountTableSource(text)) return found;
        std::size_t bestLength = 0;
        bool any = false;
        for (const MountEntry& m : ParseMountTable(text)) {
            const std::string point = Normalize(m.point);
            // The character after the prefix must be a slash: /mnt/data holds /mnt/data/x but not
            // /mnt/database.
            const bool holds = point == "/" || absolute == point ||
                               (absolute.size() > point.size() && absolute.substr(0, point.size()) == point &&
                                absolute[point.size()] == '/');
            const std::size_t length = point == "/" ? 0 : point.size();
            // On equal length the later mount wins, because it hides the earlier one.
            if (holds && (!any || length >= bestLength)) {
                found = {m.source, m.type};
                bestLength = length;
                any = true;
            }
        }
    } catch (const std::bad_alloc&) {
        found = {};
    }
    return found;
}

char CurrentDrive(const DriveTable& table) {
    try {
        std::string cwd;
        // 0 stands both for a working directory that cannot be had and for one that no drive
        // holds.
        if (CurrentDirectory(cwd) != NO_ERROR) return 0;
        return DriveOf(table, cwd);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

char DriveOf(const DriveTable& table, std::string_view absolute) {
    char best = 0;
    std::size_t bestLength = 0;
    for (int i = 0; i < 26; ++i) {
        const DriveMapping& d = table[i];
        if (!d.mapped) continue;
        const std::string& dir = d.directory;
        const bool holds =
            dir == "/" || absolute == dir ||
            (absolute.size() > dir.size() && absolute.substr(0, dir.size()) == dir && absolute[dir.size()] == '/');
        const std::size_t length = dir == "/" ? 0 : dir.size();
        // The longest directory wins: with C on / and D on /mnt/data, /mnt/data/x is on D, 9
        // against 0. Two letters on the same directory give the earlier letter, as the comparison
        // is strict.
        if (holds && (best == 0 || length > bestLength)) {
            best = static_cast<char>('A' + i);
            bestLength = length;
        }
    }
    return best;
}

bool IsDriveForm(std::string_view name) {
    if (name.size() < 2 || name[1] != ':') return false;
    const char letter = UpperLetter(name[0]);
    return letter >= 'A' && letter <= 'Z';
}

bool ReadsAsDriveForm(std::string_view name) { return IsDriveForm(name) || WrittenTheOldWay(name); }

namespace {

// NativePath, with `fixed` the length of the drive's directory at the start
// of `native` (0 for a native name or the root drive): what a respelling as
// on disk keeps as it is.
APIRET NativePathOf(std::string_view name, std::string& native, std::size_t& fixed) {
    fixed = 0;
    try {
        if (name.empty()) return ERROR_PATH_NOT_FOUND;
        DriveFormName form;
        APIRET rc;
        if (!AsDriveForm(name, form, rc)) {
            native = WithSlashes(name);
            return NO_ERROR;
        }
        if (rc != NO_ERROR) return rc;
        native = NativeOf(form);
        if (form.root != "/") fixed = form.root.size();
        return NO_ERROR;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace

APIRET NativePath(std::string_view name, std::string& native) {
    std::size_t fixed;
    return NativePathOf(name, native, fixed);
}

bool SpeltOnDisk(std::string_view name, std::string& native) {
    if (!CaseBlind()) return false;
    std::size_t fixed = 0;
    {
        const ErrnoKept kept;
        DriveFormName form;
        APIRET rc;
        if (AsDriveForm(name, form, rc) && rc == NO_ERROR && form.root != "/") fixed = form.root.size();
    }
    return SpellAsOnDisk(native, fixed);
}

APIRET DiskPath(std::string_view name, std::string& native) {
    std::size_t fixed;
    if (APIRET rc = NativePathOf(name, native, fixed); rc != NO_ERROR) return rc;
    try {
        SpellAsOnDisk(native, fixed);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return NO_ERROR;
}

APIRET FullName(std::string_view name, std::string& full) {
    try {
        if (name.empty()) return ERROR_PATH_NOT_FOUND;
        DriveFormName form;
        APIRET rc;
        if (!AsDriveForm(name, form, rc)) {
            std::string path = WithSlashes(name);
            if (path[0] != '/') {
                std::string cwd;
                if (rc = CurrentDirectory(cwd); rc != NO_ERROR) return rc;
                path = JoinPath(cwd, path);
            }
            if (IsCleanAbsolute(path)) full = std::move(path);
            else full = Normalize(path);
            SpellAsOnDisk(full);
            return NO_ERROR;
        }
        if (rc != NO_ERROR) return rc;
        if (CaseBlind() && form.below != "/") {
            // Spelt as on disk below the drive's directory, which stays as the table gives it.
            std::string native = NativeOf(form);
            const std::size_t fixed = form.root == "/" ? 0 : form.root.size();
            if (SpellAsOnDisk(native, fixed)) form.below = native.substr(fixed);
        }
        full.assign(1, form.letter);
        full += ":";
        for (char c : form.below) full.push_back(c == '/' ? '\\' : c);
        return NO_ERROR;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace linux_host
