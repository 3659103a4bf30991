// SPDX-License-Identifier: MIT
// The extended-attribute levels of an open file over Linux user attributes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/ea_records.h"
#include "host/file_records.h"
#include "support/scratch.h"

namespace {

using namespace std::string_literals;

// Sets and reads extended attributes through the host's open-file calls and checks them against
// the Linux attributes on the same path. A test makes a TempFile, opens it with OpenFile, and
// passes the handle to Set or Query, which work on the packed lists that FeaList and GeaList lay
// out. LinuxValue looks at the file without the host, so that a fault shared by writing and
// reading does not go unseen. The tests close their handles themselves.
struct TempFile {
    // Must stay first: members are initialised in declaration order, dir from place and path from
    // dir.
    scratch::TempDir place;
    std::string dir, path;
    explicit TempFile(const char* base = "/tmp") : place("ea", base), dir(place.path), path(dir + "/f") {
        close(open(path.c_str(), O_WRONLY | O_CREAT, 0644));
    }
};

// A failed open is only recorded, not fatal, so the caller goes on with whatever is in h, which
// starts as -1.
HFILE OpenFile(const std::string& name) {
    HFILE h = -1;
    std::uint32_t action = 0;
    EXPECT_EQ(Host.DosOpen(name.c_str(), &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                           OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READWRITE, nullptr),
              NO_ERROR)
        << name;
    return h;
}

// A list of entries laid out as the host reads them (each entry padded to 4).
std::vector<char> FeaList(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<char> list(4);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [name, value] = entries[i];
        const std::size_t at = list.size();
        // The 9 is 4 bytes of next offset, 1 of fEA, 1 of name length, 2 of value length and the
        // NUL after the name.
        const std::size_t length = 9 + name.size() + value.size();
        // The distance to the next entry rounded up to 4, or 0 for the last: a one-byte name and
        // value give 11, so 12. The last entry is not padded.
        const std::size_t next = i + 1 < entries.size() ? (length + 3) / 4 * 4 : 0;
        list.resize(at + (next != 0 ? next : length));
        // Taken after the resize, which may move the bytes.
        auto* fea = reinterpret_cast<FEA2*>(list.data() + at);
        fea->oNextEntryOffset = static_cast<std::uint32_t>(next);
        fea->fEA = 0;
        fea->cbName = static_cast<std::uint8_t>(name.size());
        fea->cbValue = static_cast<std::uint16_t>(value.size());
        std::memcpy(fea->szName, name.data(), name.size());
        fea->szName[name.size()] = 0;
        std::memcpy(FeaValue(fea), value.data(), value.size());
    }
    const auto total = static_cast<std::uint32_t>(list.size());
    std::memcpy(list.data(), &total, 4);
    return list;
}

std::vector<char> GeaList(const std::vector<std::string>& names) {
    std::vector<char> list(4);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t at = list.size();
        const std::size_t length = 6 + names[i].size();
        const std::size_t next = i + 1 < names.size() ? (length + 3) / 4 * 4 : 0;
        list.resize(at + (next != 0 ? next : length));
        auto* gea = reinterpret_cast<GEA2*>(list.data() + at);
        gea->oNextEntryOffset = static_cast<std::uint32_t>(next);
        gea->cbName = static_cast<std::uint8_t>(names[i].size());
        std::memcpy(gea->szName, names[i].data(), names[i].size());
        gea->szName[names[i].size()] = 0;
    }
    const auto total = static_cast<std::uint32_t>(list.size());
    std::memcpy(list.data(), &total, 4);
    return list;
}

// Takes the list by value because the host gets a writable pointer to it; a caller's list stays as
// it was for another use.
APIRET Set(HFILE h, std::vector<char> list, std::uint32_t* oError = nullptr) {
    EAOP2 op{nullptr, reinterpret_cast<FEA2LIST*>(list.data()), 0};
    const APIRET rc = Host.DosSetFileInfo(h, FIL_QUERYEASIZE, &op, sizeof op);
    if (oError != nullptr) *oError = op.oError;
    return rc;
}

struct Read {
    APIRET rc;
    std::uint32_t cbList;
    std::vector<std::pair<std::string, std::string>> entries;
};

// Room is the size the host is told, and it must not exceed the 65536 bytes really there.
Read Query(HFILE h, const std::vector<std::string>& names, std::uint32_t room = 65535) {
    std::vector<char> gea = GeaList(names);
    std::vector<char> buffer(65536, '\x55');
    auto* fea = reinterpret_cast<FEA2LIST*>(buffer.data());
    fea->cbList = room;
    EAOP2 op{reinterpret_cast<GEA2LIST*>(gea.data()), fea, 0};
    // The braces evaluate from left to right, so cbList is read after the call has updated it. In
    // parentheses the order would be open.
    Read out{Host.DosQueryFileInfo(h, FIL_QUERYEASFROMLIST, &op, sizeof op), fea->cbList, {}};
    // A cbList of 4 is the length field alone, with no entry behind it to walk.
    if (out.rc != NO_ERROR || fea->cbList <= 4) return out;
    std::size_t at = 4;
    for (;;) {
        auto* entry = reinterpret_cast<FEA2*>(buffer.data() + at);
        out.entries.emplace_back(std::string(entry->szName, entry->cbName),
                                 std::string(FeaValue(entry), entry->cbValue));
        if (entry->oNextEntryOffset == 0) break;
        // Offsets count from the start of the current entry, not of the list.
        at += entry->oNextEntryOffset;
    }
    return out;
}

// Gives "<absent>" for any failure of getxattr, not only for a missing attribute.
std::string LinuxValue(const std::string& path, const std::string& name) {
    char value[65536];
    const ssize_t n = getxattr(path.c_str(), name.c_str(), value, sizeof value);
    return n < 0 ? "<absent>" : std::string(value, static_cast<std::size_t>(n));
}

TEST(HostEas, RoundTripOfBytesAsLinuxUserAttributes) {
    TempFile f;
    const HFILE h = OpenFile(f.path);
    // The s suffix keeps the NULs, giving 9 bytes; from a plain literal the string would be empty.
    const std::string value = "\0\x01\xff text\0"s;
    ASSERT_EQ(Set(h, FeaList({{"Kind", value}, {"two", "2"}})), NO_ERROR);
    EXPECT_EQ(LinuxValue(f.path, "user.Kind"), value);
    EXPECT_EQ(LinuxValue(f.path, "user.two"), "2");
    ASSERT_EQ(setxattr(f.path.c_str(), "user.from.linux", "abc", 3, 0), 0);

    const Read r = Query(h, {"Kind", "from.linux", "kind", "two"});
    EXPECT_EQ(r.rc, NO_ERROR);
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // "kind" is not there in that form: it reads "Kind", names matching without regard to case.
    EXPECT_EQ(r.entries, (Entries{{"Kind", value}, {"from.linux", "abc"}, {"kind", value}, {"two", "2"}}));
    // The host pads its answer as FeaList does, so building the same entries again gives the same
    // size.
    EXPECT_EQ(r.cbList, FeaList(r.entries).size());

    // An empty value removes the attribute; removing an absent one is no error.
    EXPECT_EQ(Set(h, FeaList({{"Kind", ""}})), NO_ERROR);
    EXPECT_EQ(LinuxValue(f.path, "user.Kind"), "<absent>");
    EXPECT_EQ(Set(h, FeaList({{"Kind", ""}})), NO_ERROR);
    // An absent attribute is read as an entry with an empty value, not as an error.
    EXPECT_EQ(Query(h, {"Kind"}).entries, (Entries{{"Kind", ""}}));
    Host.DosClose(h);
}

TEST(HostEas, FileSystemWithoutUserAttributes) {
    const HFILE h = OpenFile("/proc/self/comm");
    const Read r = Query(h, {"x"});
    EXPECT_EQ(r.rc, NO_ERROR);
    EXPECT_EQ(r.cbList, 4u);  // a list without an entry
    EXPECT_EQ(Set(h, FeaList({{"x", "1"}})), ERROR_EAS_NOT_SUPPORTED);
    // Here even a removal is refused, unlike that of an absent attribute on a file system that has
    // them.
    EXPECT_EQ(Set(h, FeaList({{"x", ""}})), ERROR_EAS_NOT_SUPPORTED);
    Host.DosClose(h);
}

// Whether the folder is on a file system of the given kind (a chroot may have
// no tmpfs at /dev/shm, a machine no ext4 at /tmp).
bool OnFileSystem(const char* folder, decltype(statfs::f_type) kind) {
    struct statfs fs;
    return statfs(folder, &fs) == 0 && fs.f_type == kind;
}

TEST(HostEas, SizesTheFileSystemsHold) {
    const std::string big(60000, 'b');
    std::string missing;
    if (OnFileSystem("/dev/shm", TMPFS_MAGIC)) {
        TempFile shm("/dev/shm");
        HFILE h = OpenFile(shm.path);
        EXPECT_EQ(Set(h, FeaList({{"big", big}})), NO_ERROR);
        EXPECT_EQ(Query(h, {"big"}).entries.at(0).second, big);
        // The largest value a 65,536-byte list holds with a one-byte name.
        const std::string largest(65536 - 13 - 1, 'L');
        EXPECT_EQ(Set(h, FeaList({{"n", largest}})), NO_ERROR);
        EXPECT_EQ(Query(h, {"n"}, 65536).entries.at(0).second, largest);
        // A value larger than the room the caller gives is never cut short.
        const Read tight = Query(h, {"big"}, 13 + 3 + 59999);
        EXPECT_EQ(tight.rc, ERROR_BUFFER_OVERFLOW);
        Host.DosClose(h);
    } else {
        missing += " /dev/shm is not tmpfs here;";
    }

    if (OnFileSystem("/tmp", EXT4_SUPER_MAGIC)) {
        TempFile disk("/tmp");
        const HFILE h = OpenFile(disk.path);
        EXPECT_EQ(Set(h, FeaList({{"big", big}})), ERROR_DISK_FULL);  // about one block per file
        EXPECT_EQ(LinuxValue(disk.path, "user.big"), "<absent>");
        EXPECT_EQ(Set(h, FeaList({{"small", std::string(3000, 's')}})), NO_ERROR);
        Host.DosClose(h);
    } else {
        missing += " /tmp is not ext4 here;";
    }
    if (!missing.empty()) GTEST_SKIP() << "not every size was tried:" << missing;
}

TEST(HostEas, NamesAndListsTheHostRefuses) {
    TempFile f;
    const HFILE h = OpenFile(f.path);
    // Linux names hold 255 bytes with their prefix "user.".
    EXPECT_EQ(Set(h, FeaList({{std::string(250, 'n'), "v"}})), NO_ERROR);
    EXPECT_EQ(Set(h, FeaList({{std::string(251, 'n'), "v"}})), ERROR_INVALID_EA_NAME);
    EXPECT_EQ(Query(h, {std::string(251, 'n')}).rc, ERROR_INVALID_EA_NAME);
    EXPECT_EQ(Query(h, {std::string(250, 'n')}).entries.at(0).second, "v");

    // A list whose entry runs past its cbList, or whose next entry points back.
    std::vector<char> list = FeaList({{"a", "value"}});
    // Lowers cbList from 19 to 10 through its low byte, so the entry of 15 bytes no longer fits.
    list[0] = 10;
    std::uint32_t oError = 0;
    EXPECT_EQ(Set(h, list, &oError), ERROR_EA_LIST_INCONSISTENT);
    // The offset of the faulty entry in the list: the first one starts after cbList.
    EXPECT_EQ(oError, 4u);
    list = FeaList({{"a", "1"}, {"b", "2"}});
    // An offset of 2 lands inside the entry itself, which is 11 bytes long.
    reinterpret_cast<FEA2*>(list.data() + 4)->oNextEntryOffset = 2;
    EXPECT_EQ(Set(h, list), ERROR_EA_LIST_INCONSISTENT);
    Host.DosClose(h);
}

}  // namespace

namespace {

// Names keep the case they were first written in and match without regard to
// ASCII case; the exact name wins, and among the others the first in byte order.
TEST(HostEas, NamesMatchWithoutRegardToCase) {
    TempFile f;
    const HFILE h = OpenFile(f.path);
    using Entries = std::vector<std::pair<std::string, std::string>>;
    ASSERT_EQ(Set(h, FeaList({{".COMMENTS", "first"}})), NO_ERROR);
    // The answer carries the name as it was asked for, not as it is stored.
    EXPECT_EQ(Query(h, {".comments"}).entries, (Entries{{".comments", "first"}}));
    ASSERT_EQ(Set(h, FeaList({{".comments", "second"}})), NO_ERROR);
    EXPECT_EQ(LinuxValue(f.path, "user..COMMENTS"), "second");
    EXPECT_EQ(LinuxValue(f.path, "user..comments"), "<absent>") << "no second attribute";
    ASSERT_EQ(Set(h, FeaList({{".Comments", ""}})), NO_ERROR);
    EXPECT_EQ(LinuxValue(f.path, "user..COMMENTS"), "<absent>") << "removed under another case";

    // Set by other tools in two cases: each exact name reads its own value.
    ASSERT_EQ(setxattr(f.path.c_str(), "user.a", "lower", 5, 0), 0);
    ASSERT_EQ(setxattr(f.path.c_str(), "user.A", "upper", 5, 0), 0);
    EXPECT_EQ(Query(h, {"a", "A"}).entries, (Entries{{"a", "lower"}, {"A", "upper"}}));
    ASSERT_EQ(setxattr(f.path.c_str(), "user.tYpe", "3", 1, 0), 0);
    ASSERT_EQ(setxattr(f.path.c_str(), "user.TyPe", "2", 1, 0), 0);
    EXPECT_EQ(Query(h, {"type"}).entries, (Entries{{"type", "2"}})) << "TyPe comes before tYpe";
    ASSERT_EQ(Set(h, FeaList({{"TYPE", "new"}})), NO_ERROR);
    EXPECT_EQ(LinuxValue(f.path, "user.TyPe"), "new");
    EXPECT_EQ(LinuxValue(f.path, "user.tYpe"), "3");
    EXPECT_EQ(LinuxValue(f.path, "user.TYPE"), "<absent>");
    // Only ASCII letters fold; a name nothing matches is written as given.
    ASSERT_EQ(Set(h, FeaList({{"\xc3\xa9t\xc3\xa9", "summer"}})), NO_ERROR);
    // The t matches in either case, but the accented letters differ in their second byte and do
    // not fold, so nothing is found.
    EXPECT_EQ(Query(h, {"\xc3\x89T\xc3\x89"}).entries, (Entries{{"\xc3\x89T\xc3\x89", ""}}));
    Host.DosClose(h);
}

}  // namespace
