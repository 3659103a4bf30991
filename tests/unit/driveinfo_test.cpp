// SPDX-License-Identifier: MIT
// SysDriveInfo and SysDriveMap over swapped raw sources: the mount table's
// text, the by-label folder and statvfs. The drive table, the attachment
// types, the label lookup, the 67 mapping and the bound all run for real.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "host/drive_records.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/system/dos_memory.h"
#include "support/fake_rexx.h"
#include "support/scratch.h"

// Runs the drive functions against an invented machine whose mount table, label links and statvfs
// answers sit in file-level variables. Building a Machine fills those variables and points the
// host's raw sources at the fakes. A test then adjusts the space or error of a path and calls the
// REXX entry points or the host calls directly. The fakes read the variables again on each call,
// so a change between two queries shows in the next result. FakeStatvfs also notes whether hard
// errors were switched off while it ran.
extern "C" RexxFunctionHandler SYSDRIVEINFO, SYSDRIVEMAP;

namespace {

using namespace linux_host;
using scratch::Env;
using scratch::TempDir;

// What the swapped raw sources answer.
std::string mounts;
// Each pair is a link name, with blanks written as \x20, and the device it points to.
std::vector<LabelLink> labels;
struct SpaceAnswer {
    // An errno value; 0 means statvfs succeeds.
    int error = 0;
    // The defaults make 4096 * 1000 = 4096000 bytes in total and 4096 * 250 = 1024000 free, the
    // figures expected for E: below.
    unsigned long fragment = 4096, blocks = 1000, available = 250;
    bool hang = false;
};
std::map<std::string, SpaceAnswer> spaces;  // by path; others: the default answer
// Can only fall from true to false until a Machine sets it again, so one query with hard errors on
// is enough to fail a test. It also stays true when no query ran.
bool hardErrorsOffDuringQuery = true;

// A statvfs that does not answer: blocks until released (or half a minute).
struct Hang {
    // Guards released. The object is global because a blocked statvfs may outlive the call that
    // started it.
    std::mutex lock;
    std::condition_variable wake;
    bool released = false;
    // Atomic because the test reads it without taking the lock.
    std::atomic<bool> returned{false};
} hang;

bool FakeMounts(std::string& text) {
    text = mounts;
    return true;
}
bool FakeLabels(std::vector<LabelLink>& links) {
    links = labels;
    return true;
}
int FakeStatvfs(const char* path, struct statvfs* st) {
    // Accumulates over the calls, so a later good query cannot hide an earlier bad one.
    hardErrorsOffDuringQuery = hardErrorsOffDuringQuery && HardErrorsDisabled();
    // Takes a copy, so no reference into the map is held while the call blocks. Asking count first
    // keeps an unlisted path from being added.
    const SpaceAnswer answer = spaces.count(path) ? spaces[path] : SpaceAnswer{};
    if (answer.hang) {
        std::unique_lock<std::mutex> hold(hang.lock);
        // The predicate handles a release that came before the wait as well as spurious wakeups.
        hang.wake.wait_for(hold, std::chrono::seconds(30), [] { return hang.released; });
        // Set however the wait ended, so false means that no hung call has come back yet.
        hang.returned = true;
        errno = ETIMEDOUT;
        return -1;
    }
    if (answer.error != 0) {
        errno = answer.error;
        return -1;
    }
    *st = {};
    // f_blocks and f_bavail are counted in units of f_frsize, so bytes are the product of the two.
    st->f_frsize = answer.fragment;
    st->f_blocks = answer.blocks;
    st->f_bavail = answer.available;
    return 0;
}

// A machine: / on sda1, a data disk, two network mounts, a bind-mounted file.
struct Machine {
    TempDir root;
    std::string data, nfs, cifs, file;
    // As a member it is built before the constructor body puts the fakes in place.
    fake::HostSwap swap;
    // With the variable unset, the letters come from the mount table.
    Env unset{"VORMELAK_DRIVES", nullptr};
    Machine() {
        data = root.Dir("data");
        // Only named, not created, and so is the share below: a drive must get its letter without
        // its mount point being there.
        nfs = root.path + "/nfs-not-looked-at";
        cifs = root.path + "/share";
        file = root.path + "/hosts";
        root.File("hosts");
        // Letters go out in table order from C: / is C, data D, nfs E and cifs F. The proc line
        // and the mount on a plain file get none.
        mounts =
            "/dev/sda1 / ext4 rw 0 0\n"
            "proc /proc proc rw 0 0\n"
            "/dev/sda1 " +
            file +
            " ext4 rw 0 0\n"
            "/dev/sdb1 " +
            data +
            " xfs rw 0 0\n"
            "server:/export " +
            nfs +
            " nfs4 rw 0 0\n"
            "//nas/share " +
            cifs + " cifs rw 0 0\n";
        // The second link points to a device that no mount line names, so it must not show up on a
        // drive.
        labels = {{"ROOT\\x20DISK", "/dev/sda1"}, {"elsewhere", "/dev/sdz9"}};
        spaces.clear();
        hardErrorsOffDuringQuery = true;
        linux_host::MountTableSource = FakeMounts;
        linux_host::LabelLinksSource = FakeLabels;
        Sys.statvfs = FakeStatvfs;
    }
};

std::string Info(const std::string& drive) {
    const fake::CallResult r = fake::Call(SYSDRIVEINFO, {drive});
    EXPECT_EQ(r.code, 0u) << drive;
    return r.text;
}

std::string Map(const std::vector<fake::Arg>& args) {
    const fake::CallResult r = fake::Call(SYSDRIVEMAP, args);
    EXPECT_EQ(r.code, 0u);
    return r.text;
}

TEST(DriveMap, SelectorsOverTheMountTable) {
    Machine m;
    spaces[m.cifs].error = ESTALE;  // the share's server has gone
    EXPECT_EQ(Map({}), "C: D: E: F:");
    EXPECT_EQ(Map({"a:"}), "C: D: E: F:");
    EXPECT_EQ(Map({fake::Omitted, "used"}), "C: D: E: F:");
    EXPECT_EQ(Map({"C", ""}), "C: D: E: F:");
    // The first argument is where the listing starts, so A: and B:, free as well, are left out
    // here and appear in the next call.
    EXPECT_EQ(Map({"E:", "FREE"}), "G: H: I: J: K: L: M: N: O: P: Q: R: S: T: U: V: W: X: Y: Z:");
    EXPECT_EQ(Map({"A", "free"}), "A: B: G: H: I: J: K: L: M: N: O: P: Q: R: S: T: U: V: W: X: Y: Z:");
    EXPECT_EQ(Map({"A:", "LOCAL"}), "C: D:");
    // REMOTE covers F: although its server is gone; DETACHED narrows the list to such drives.
    // Keywords and letters are taken in either case.
    EXPECT_EQ(Map({"c", "Remote"}), "E: F:");
    EXPECT_EQ(Map({"C:", "DETACHED"}), "F:");
    EXPECT_EQ(Map({"f:"}), "F:");
    // No drive in use lies at or after Z:, which gives an empty string and not an error.
    EXPECT_EQ(Map({"Z:"}), "");
    EXPECT_EQ(Map({"z", "FREE"}), "Z:");
    EXPECT_TRUE(hardErrorsOffDuringQuery);
    // The setting must be back to normal once the calls have returned.
    EXPECT_FALSE(HardErrorsDisabled());
}

TEST(DriveMap, InvalidForms) {
    Machine m;
    // '@' and '[' are the characters just before A and just after Z, so they test both ends of the
    // letter range.
    const std::vector<std::vector<fake::Arg>> invalid = {
        {""},
        {"CD"},
        {"C:\\"},
        {"C::"},
        {"@"},
        {"[:"},
        {"1"},
        {"C:", "NETWORK"},
        {"C:", "USED "},
        {fake::Omitted, "LOCALS"},
        {"C:", "USED", "x"},
    };
    for (const auto& args : invalid) {
        EXPECT_EQ(fake::Call(SYSDRIVEMAP, args).code, 40u) << (args[0] ? *args[0] : "(omitted)");
        EXPECT_FALSE(HardErrorsDisabled());
    }
}

TEST(DriveInfo, LinesWithTrueCountsAndLabels) {
    Machine m;
    // 8 TiB with 3 TiB free: far beyond 32 bits, the fields grow.
    spaces["/"].blocks = 1ul << 31;
    // 3 * 2^28 blocks of 4096 bytes are 3 * 2^40 bytes; the total above is 2^31 * 2^12 = 2^43, or
    // 8 TiB.
    spaces["/"].available = 3ul << 28;
    spaces[m.data].fragment = 512;
    spaces[m.data].blocks = 2000;
    spaces[m.data].available = 1000;
    const std::string free = std::to_string(std::uint64_t{3} << 40);
    const std::string total = std::to_string(std::uint64_t{8} << 40);
    const std::string blank(13, ' ');
    // Both numbers have 13 digits, more than the 12 columns of their fields, so they push the rest
    // right and keep one separating blank.
    EXPECT_EQ(Info("C:"), "C:  " + free + " " + total + " ROOT DISK    ");
    EXPECT_EQ(Info("c"), Info("C:"));
    EXPECT_EQ(Info("d:"), "D:  512000       1024000      " + blank);
    // 4 for the letter, 13 each for free and total with their blanks, 13 for the label: 43.
    EXPECT_EQ(Info("D").size(), 43u);
    // A long label is shown whole.
    labels.push_back({"a\\x20label\\x20longer\\x20than\\x20eleven", "/dev/sdb1"});
    EXPECT_EQ(Info("D:"), "D:  512000       1024000      a label longer than eleven");
    // A reachable remote drive has no label; an unmapped letter, a server that
    // has gone, a directory that is missing give the empty string.
    EXPECT_EQ(Info("E:"), "E:  1024000      4096000      " + blank);
    spaces[m.cifs].error = EHOSTUNREACH;
    EXPECT_EQ(Info("F:"), "");
    EXPECT_EQ(Info("G:"), "");
    spaces[m.data].error = ENOENT;
    EXPECT_EQ(Info("D:"), "");
    EXPECT_TRUE(hardErrorsOffDuringQuery);
    EXPECT_FALSE(HardErrorsDisabled());
}

TEST(DriveInfo, InvalidForms) {
    Machine m;
    // '`' and '{' enclose the lower-case letters as '@' and '[' enclose the capitals.
    for (const fake::Arg& a : std::vector<fake::Arg>{"", "CD", "C:\\", "C;", "@", "[", "@:", "`", "{", fake::Omitted})
        EXPECT_EQ(fake::Call(SYSDRIVEINFO, {a}).code, 40u) << (a ? *a : "(omitted)");
    EXPECT_EQ(fake::Call(SYSDRIVEINFO, {}).code, 40u);
    EXPECT_EQ(fake::Call(SYSDRIVEINFO, {"C:", "D:"}).code, 40u);
    // A valid letter without a drive is a correct call: code 0, not 40.
    EXPECT_EQ(fake::Call(SYSDRIVEINFO, {"a"}).code, 0u);
    EXPECT_EQ(fake::Call(SYSDRIVEINFO, {"z:"}).code, 0u);
}

TEST(DriveInfo, AResultLongerThanTheBufferGetsItsOwn) {
    Machine m;
    labels = {{std::string(200, 'L'), "/dev/sda1"}};
    // The result needs 30 + 200 characters, more than the 100 given here.
    const fake::CallResult r = fake::Call(SYSDRIVEINFO, {"C:"}, 100);
    EXPECT_TRUE(r.newBuffer);
    EXPECT_EQ(r.text.substr(r.text.size() - 200), std::string(200, 'L'));
    Host.DosAllocMem = [](void**, std::uint64_t, std::uint32_t) -> APIRET { return ERROR_NOT_ENOUGH_MEMORY; };
    // When that larger buffer cannot be had, the error number is the result text.
    EXPECT_EQ(fake::Call(SYSDRIVEINFO, {"C:"}, 100).text, "2");
}

// A remote drive whose statvfs never answers: the query gives up after the
// bound (the fake is still blocked when the calls return) and says 67.
TEST(RemoteDrives, AServerThatDoesNotAnswerIsDetachedWithinTheBound) {
    Machine m;
    spaces[m.nfs].hang = true;
    EXPECT_EQ(Map({"C:", "DETACHED"}), "E:");
    EXPECT_EQ(Info("E:"), "");
    FSINFO volume;
    // Drive numbers count from A: as 1, so 5 is E:.
    EXPECT_EQ(Host.DosQueryFSInfo(5, FSIL_VOLSER, &volume, sizeof volume), ERROR_BAD_NET_NAME);
    FSALLOCATE space;
    EXPECT_EQ(Host.DosQueryFSInfo(5, FSIL_ALLOC, &space, sizeof space), ERROR_BAD_NET_NAME);
    // Shows that the calls above came back by giving up, not because statvfs answered.
    EXPECT_FALSE(hang.returned);
    // The drive table never looked at the hung mount point either.
    EXPECT_EQ(Map({"C:", "REMOTE"}), "E: F:");
    {
        // Changing released under the lock keeps a waiter from missing it between its check and
        // its sleep. It is not set back, so a later hang in this process would end at once.
        std::lock_guard<std::mutex> hold(hang.lock);
        hang.released = true;
    }
    // More than one query may be blocked by now.
    hang.wake.notify_all();
}

TEST(RemoteDrives, UnreachableErrnosGive67OtherFailuresTheirCode) {
    Machine m;
    FSINFO volume;
    for (int error : {ETIMEDOUT, EHOSTDOWN, EHOSTUNREACH, ENOTCONN, ESTALE, EIO}) {
        spaces[m.cifs].error = error;
        EXPECT_EQ(Host.DosQueryFSInfo(6, FSIL_VOLSER, &volume, sizeof volume), ERROR_BAD_NET_NAME) << error;
    }
    spaces[m.cifs].error = EACCES;
    EXPECT_EQ(Host.DosQueryFSInfo(6, FSIL_VOLSER, &volume, sizeof volume), ERROR_ACCESS_DENIED);
    // On a local drive the same errno is no network failure.
    spaces[m.data].error = EIO;
    EXPECT_EQ(Host.DosQueryFSInfo(4, FSIL_VOLSER, &volume, sizeof volume), ERROR_GEN_FAILURE);
    EXPECT_EQ(Host.DosQueryFSInfo(7, FSIL_VOLSER, &volume, sizeof volume), ERROR_INVALID_DRIVE);
    spaces[m.data].error = 0;
    // D: answers again but no link points to /dev/sdb1, so the missing label is its own error.
    EXPECT_EQ(Host.DosQueryFSInfo(4, FSIL_VOLSER, &volume, sizeof volume), ERROR_NO_VOLUME_LABEL);
    EXPECT_EQ(Host.DosQueryFSInfo(3, FSIL_VOLSER, &volume, sizeof volume), NO_ERROR);
    EXPECT_STREQ(volume.vol.szVolLabel, "ROOT DISK");
    // The length of "ROOT DISK" without the terminating zero.
    EXPECT_EQ(volume.vol.cch, 9);
}

TEST(Attachment, TypesNamesAndUnmappedLetters) {
    Machine m;
    FSQBUFFER2 attach{};
    std::uint32_t length = sizeof attach;
    // The structure alone has no room for the names, yet the type and the start of the name are
    // filled in, as the next checks show.
    EXPECT_EQ(Host.DosQueryFSAttach("E:", 0, FSAIL_QUERYNAME, &attach, &length), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(attach.iType, FSAT_REMOTEDRV);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(attach.szName), 2), "E:");
    struct {
        FSQBUFFER2 head;
        // Room behind the structure for the names that run on past its end.
        char rest[64];
    } big{};
    length = sizeof big;
    EXPECT_EQ(Host.DosQueryFSAttach("d:", 0, FSAIL_QUERYNAME, &big.head, &length), NO_ERROR);
    EXPECT_EQ(big.head.iType, FSAT_LOCALDRV);
    // The 8 bytes taken off are the four 16-bit fields in front of the names. The names take 3 + 4
    // + 10 = 17 bytes with their zeros.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(big.head.szName), length - 8),
              std::string("D:\0xfs\0/dev/sdb1\0", 17));
    FSQBUFFER2 none{};
    length = sizeof none;
    EXPECT_EQ(Host.DosQueryFSAttach("G:", 0, FSAIL_QUERYNAME, &none, &length), ERROR_INVALID_DRIVE);
    // The failed call left the zeroed structure's type as it was.
    EXPECT_EQ(none.iType, 0);
}

// Drives set by VORMELAK_DRIVES are directories anywhere: their type, space
// and label are those of the file system that holds them.
TEST(DrivesVariable, DirectoriesTakeTheirFileSystems) {
    Machine m;
    const std::string local = m.root.Dir("data/local");
    // Not created; the type must follow from the cifs mount above it in the path.
    const std::string remote = m.cifs + "/deep/below";
    const std::string setting = "A=" + local + ";C=/;Q=" + remote + ";Z=" + m.data;
    // Built after m, so it overrides the unset variable, and goes away before m does.
    Env drives("VORMELAK_DRIVES", setting);
    // Keyed by the drive's own directory, the path statvfs is asked about, not by the mount point.
    spaces[remote].error = ENOTCONN;
    labels.push_back({"DATA", "/dev/sdb1"});
    EXPECT_EQ(Map({"A:"}), "A: C: Q: Z:");
    EXPECT_EQ(Map({"A:", "LOCAL"}), "A: C: Z:");
    EXPECT_EQ(Map({"A:", "DETACHED"}), "Q:");
    EXPECT_EQ(Map({"A:", "FREE"}).substr(0, 8), "B: D: E:");
    // Both directories lie on /dev/sdb1, so the lines differ only in the letter.
    EXPECT_EQ(Info("A:"), Info("Z:").replace(0, 1, "A"));
    EXPECT_EQ(Info("Z:").substr(30), "DATA         ");
    EXPECT_EQ(Info("Q:"), "");
    // The setting replaces the mount table's letters, so D: is no longer a drive.
    EXPECT_EQ(Info("D:"), "");
    std::uint32_t current = 99, map = 0;
    EXPECT_EQ(Host.DosQueryCurrentDisk(&current, &map), NO_ERROR);
    // Bit 0 stands for A:, so C, Q and Z are bits 2, 16 and 25.
    EXPECT_EQ(map, (1u << 0) | (1u << 2) | (1u << 16) | (1u << 25));
}

TEST(DrivesVariable, SetButEmptyCountsAsUnset) {
    Machine m;
    Env empty("VORMELAK_DRIVES", "");
    EXPECT_EQ(Map({}), "C: D: E: F:");
}

}  // namespace
