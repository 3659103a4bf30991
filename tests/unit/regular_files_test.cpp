// SPDX-License-Identifier: MIT
// Nothing but a regular file is opened by a name a script gives: a FIFO, a
// socket or a device is refused by its status and never opened (an open of a
// FIFO releases its blocked writer, the open of a terminal allocates it), by
// every function that opens a file by name; an entry swapped in after its
// status was read is refused by the check of the open file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/fake_rexx.h"
#include "support/faults.h"
#include "support/scratch.h"
#include "support/time_guard.h"

extern "C" RexxFunctionHandler SYSFILESEARCH, SYSGETEA, SYSPUTEA, SYSGETMESSAGE, SYSINI, SYSFILETREE, SYSSETOBJECTDATA,
    SYSDESTROYOBJECT, SYSSETICON;

namespace {

using scratch::TempDir;

// The names every open asked for, in order.
std::vector<std::string> opened;

int RecordedOpen(int at, const char* name, int flags, mode_t mode) {
    opened.emplace_back(name);
    return linux_host::LinuxSystemCalls.openat(at, name, flags, mode);
}

bool WasOpened(const std::string& name) { return std::find(opened.begin(), opened.end(), name) != opened.end(); }

// A call of a function on one name (the argument "@"), and the result it must give.
struct FunctionCall {
    const char* what;
    RexxFunctionHandler* entry;
    std::vector<fake::Arg> args;
    std::string result;  // empty: any text that names the file
};

const std::vector<FunctionCall>& Calls() {
    static const std::vector<FunctionCall> calls = {
        {"SysFileSearch", SYSFILESEARCH, {"x", "@", "S."}, "3"},
        {"SysGetEA", SYSGETEA, {"@", "note", "V"}, "5"},
        {"SysPutEA", SYSPUTEA, {"@", "note", "v"}, "5"},
        {"SysGetMessage", SYSGETMESSAGE, {"1", "@"}, ""},
        {"SysIni query", SYSINI, {"@", "app", "key"}, "ERROR:"},
        {"SysIni write", SYSINI, {"@", "app", "key", "v"}, "ERROR:"},
        {"SysFileTree, attributes changed", SYSFILETREE, {"@", "T.", "F", "*****", "+A---"}, "0"},
    };
    return calls;
}

fake::CallResult CallOn(const FunctionCall& c, const std::string& name) {
    std::vector<fake::Arg> args = c.args;
    std::replace(args.begin(), args.end(), fake::Arg("@"), fake::Arg(name));
    return fake::Call(c.entry, args);
}

// A socket file bound at `path`, kept until the scope ends.
struct BoundSocket {
    int fd = -1;
    explicit BoundSocket(const std::string& path) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    }
    ~BoundSocket() { close(fd); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
};

TEST(RegularFilesOnly, NoFunctionOpensWhatIsNotARegularFile) {
    TempDir d{"not-regular"};
    fake::HostSwap swap;
    std::vector<std::string> names = {d.path + "/fifo", d.path + "/socket", d.path + "/fifo-link", "/dev/null"};
    ASSERT_EQ(mkfifo(names[0].c_str(), 0666), 0);
    const BoundSocket socketFile(names[1]);
    ASSERT_EQ(symlink("fifo", names[2].c_str()), 0);
    // A device node of its own, where this user may make one (root outside
    // a container that forbids it): /dev/null's numbers, harmless if opened.
    if (const std::string node = d.path + "/null"; mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        names.push_back(node);
    else std::printf("no device node of its own (%s): /dev/null stands for the devices\n", std::strerror(errno));
    const std::vector<int> before = faults::Settled();
    linux_host::Sys.openat = RecordedOpen;
    for (const FunctionCall& c : Calls()) {
        for (const std::string& name : names) {
            opened.clear();
            fake::Rexx().Reset();
            const fake::CallResult r = CallOn(c, name);
            EXPECT_EQ(r.code, 0u) << c.what << " " << name;
            if (c.result.empty())
                EXPECT_NE(r.text.find(name), std::string::npos) << c.what << " " << name << ": " << r.text;
            else EXPECT_EQ(r.text, c.result) << c.what << " " << name;
            EXPECT_FALSE(WasOpened(name)) << c.what << " opened " << name;
            if (name == names[2]) {
                EXPECT_FALSE(WasOpened(names[0])) << c.what << " opened the FIFO through its link";
            }
        }
    }
    linux_host::Sys.openat = linux_host::LinuxSystemCalls.openat;
    EXPECT_EQ(faults::Settled(), before);
    struct stat st;
    ASSERT_EQ(lstat(names[0].c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "nothing was made in place of the FIFO";
}

// The status read just before the open sees a regular file; then the file is
// replaced by a FIFO, which the open reaches (it cannot wait: O_NONBLOCK). The
// open file's status refuses it, and nothing is left open.
std::string swapped;  // the name to swap
unsigned swapAt = 0;  // after this status read of it
unsigned statusReads = 0;

int SwappingStatus(int at, const char* name, struct stat* st, int flags) {
    const int rc = linux_host::LinuxSystemCalls.fstatat(at, name, st, flags);
    if (name == swapped && ++statusReads == swapAt) {
        unlink(name);
        mkfifo(name, 0666);
    }
    return rc;
}

TEST(RegularFilesOnly, AnEntrySwappedInAfterItsStatusIsRefused) {
    TempDir d{"swapped"};
    fake::HostSwap swap;
    const std::vector<int> before = faults::Settled();
    struct Case {
        const FunctionCall& call;
        unsigned reads;  // the status reads of the name before the open
        std::string content;
    };
    const Case cases[] = {
        {Calls()[0], 1, "x\r\n"},
        {Calls()[2], 1, "x\r\n"},
        {Calls()[3], 1, "x\r\n"},
        // The profile's status (its state), the read of its header, and the
        // file layer's look before SQLite opens it.
        {Calls()[4], 3, ""},
    };
    linux_host::Sys.fstatat = SwappingStatus;
    for (const Case& c : cases) {
        swapped = d.path + "/file";
        unlink(swapped.c_str());
        if (c.content.empty()) {
            // A profile: made through the library, then its connection closed.
            linux_host::Sys.fstatat = linux_host::LinuxSystemCalls.fstatat;
            ASSERT_EQ(fake::Call(SYSINI, {swapped, "app", "key", "v"}).text, "");
            faults::Settled();
            linux_host::Sys.fstatat = SwappingStatus;
        } else {
            scratch::WriteAll(swapped, c.content);
        }
        statusReads = 0;
        swapAt = c.reads;
        fake::Rexx().Reset();
        const fake::CallResult r = CallOn(c.call, swapped);
        struct stat st;
        ASSERT_EQ(lstat(swapped.c_str(), &st), 0);
        const char* what = c.call.what;
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << what << ": the swap was made";
        if (c.call.result.empty()) EXPECT_NE(r.text.find(swapped), std::string::npos) << what << ": " << r.text;
        else EXPECT_EQ(r.text, c.call.result) << what;
        EXPECT_EQ(faults::Settled(), before) << what;
    }
}

// A file of the kernel's that shows no bytes but gives some to whoever reads
// it, as /proc/kmsg gives kernel records taken from other readers (and waits
// for them): no message search opens it, and a profile of that name reads
// nothing of it, neither through the host nor through SQLite.
TEST(RegularFilesOnly, AFileThatShowsNoBytesIsNotRead) {
    const std::string name = "/proc/self/status";
    struct stat st;
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
        GTEST_SKIP() << name << " is not a file of size 0 here (no /proc)";
    fake::HostSwap swap;
    linux_host::Sys.openat = RecordedOpen;
    opened.clear();
    EXPECT_NE(fake::Call(SYSGETMESSAGE, {"1", name}).text.find(name), std::string::npos);
    EXPECT_FALSE(WasOpened(name)) << "too small for a message file: not opened";
    {
        const faults::SystemCall reads("read", 0, 0);
        const faults::ProfileCall sqliteReads("xRead", 0, 0);
        EXPECT_EQ(fake::Call(SYSINI, {name, "app", "key"}).text, "ERROR:");
        EXPECT_EQ(fake::Call(SYSINI, {name, "app", "key", "v"}).text, "ERROR:");
        EXPECT_EQ(reads.Counted(), 0u);
        EXPECT_EQ(sqliteReads.Counted(), 0u);
    }
    faults::Settled();
}

// A FIFO where a profile's journal would be: SQLite would open it as a hot
// journal to be rolled back, and wait there for a writer for ever. The
// profiles' file layer refuses it, so both calls fail at once, the FIFO stays,
// and the profile holds its value once the FIFO is gone.
TEST(RegularFilesOnly, AFifoInPlaceOfAProfilesJournalIsNotOpened) {
    TempDir d{"journal"};
    const std::string profile = d.path + "/p.ini", journal = profile + "-journal";
    ASSERT_EQ(fake::Call(SYSINI, {profile, "app", "key", "v"}).text, "");
    faults::Settled();
    ASSERT_EQ(mkfifo(journal.c_str(), 0666), 0);
    const auto calls = [&] {
        return std::make_pair(fake::Call(SYSINI, {profile, "app", "key"}).text,
                              fake::Call(SYSINI, {profile, "app", "key", "w"}).text);
    };
    ASSERT_TRUE(scratch::FinishesWithin(300, [&] { calls(); })) << "a call waited on the FIFO";
    EXPECT_EQ(calls(), std::make_pair(std::string("ERROR:"), std::string("ERROR:")));
    struct stat st;
    ASSERT_EQ(lstat(journal.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(unlink(journal.c_str()), 0);
    EXPECT_EQ(fake::Call(SYSINI, {profile, "app", "key"}).text, "v");
    faults::Settled();
}

}  // namespace

namespace {

// A FIFO named as a desktop entry, in the desktop folder, and as a folder's
// entry: no desktop call opens it (its blocked writer would be released),
// neither one that names it nor a lookup that reads the desktop folder's
// entries for an identifier, and it stays.
TEST(RegularFilesOnly, NoDesktopCallOpensAFifoNamedAsAnEntry) {
    TempDir d{"desktop-fifo"};
    const scratch::Env home{"HOME", d.path}, data{"XDG_DATA_HOME", d.path + "/data"},
        config{"XDG_CONFIG_HOME", d.path + "/config"};
    ASSERT_EQ(mkdir((d.path + "/Desktop").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((d.path + "/Desktop/folder").c_str(), 0777), 0);
    const std::string entry = d.path + "/Desktop/entry.desktop", directory = d.path + "/Desktop/folder/.directory";
    ASSERT_EQ(mkfifo(entry.c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(directory.c_str(), 0666), 0);
    scratch::WriteAll(d.path + "/icon.png", "png");
    const auto calls = [&] {
        EXPECT_EQ(fake::Call(SYSDESTROYOBJECT, {"<NOWHERE>"}).text, "0");
        EXPECT_EQ(fake::Call(SYSSETOBJECTDATA, {entry, "Comment=x;"}).text, "0");
        EXPECT_EQ(fake::Call(SYSDESTROYOBJECT, {entry}).text, "0");
        EXPECT_EQ(fake::Call(SYSSETICON, {entry, d.path + "/icon.png"}).text, "0");
        fake::Call(SYSSETOBJECTDATA, {d.path + "/Desktop/folder", "Comment=x;"});
        fake::Call(SYSSETICON, {d.path + "/Desktop/folder", d.path + "/icon.png"});
    };
    ASSERT_TRUE(scratch::FinishesWithin(300, calls)) << "a call waited on a FIFO";
    fake::HostSwap swap;
    linux_host::Sys.openat = RecordedOpen;
    opened.clear();
    calls();
    EXPECT_FALSE(opened.empty());
    for (const std::string& name : opened)
        EXPECT_TRUE(name.find("entry.desktop") == std::string::npos && name.find(".directory") == std::string::npos)
            << "opened " << name;
    struct stat st;
    ASSERT_EQ(lstat(entry.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(directory.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
