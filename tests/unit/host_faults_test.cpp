// Injected faults, family by family: each case makes one call of the system
// or of the profiles' file layer fail and says what the service must answer
// and what must be as it was afterwards. Every case also holds the process to
// the descriptors it had before (the profile connections the host keeps open
// on purpose closed first).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fake_rexx.h"
#include "faults.h"
#include "host/file_records.h"
#include "host/linux/system_calls.h"
#include "scratch.h"

namespace {

using faults::SystemCall;

// The fault helper itself: the n-th call, a run of calls, counting only, and
// names it does not know.
TEST(FaultHelper, FailsTheNthCallAndCounts) {
    scratch::TempDir d;
    const std::string file = d.File("f");
    struct stat st;
    {
        const SystemCall fault("fstatat", 2, EIO, 2);
        EXPECT_EQ(linux_host::Sys.fstatat(AT_FDCWD, file.c_str(), &st, 0), 0);
        EXPECT_EQ(linux_host::Sys.fstatat(AT_FDCWD, file.c_str(), &st, 0), -1);
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(linux_host::Sys.fstatat(AT_FDCWD, file.c_str(), &st, 0), -1);
        EXPECT_EQ(linux_host::Sys.fstatat(AT_FDCWD, file.c_str(), &st, 0), 0);
        EXPECT_EQ(fault.Counted(), 4u);
        EXPECT_EQ(fault.Failed(), 2u);
    }
    EXPECT_EQ(linux_host::Sys.fstatat, linux_host::LinuxSystemCalls.fstatat);
    {
        const SystemCall counting("fstatat", 0, EIO);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(linux_host::Sys.fstatat(AT_FDCWD, file.c_str(), &st, 0), 0);
        EXPECT_EQ(counting.Counted(), 5u);
    }
    {
        const SystemCall always("getcwd", 1, ENOMEM, 0);
        char buffer[64];
        for (int i = 0; i < 3; ++i) EXPECT_EQ(linux_host::Sys.getcwd(buffer, sizeof buffer), nullptr);
    }
    EXPECT_FALSE(linux_host::FailSystemCall("no_such_call", 1, EIO));
    EXPECT_FALSE(linux_host::FailSystemCall("getuid", 1, EIO));  // cannot fail
}

TEST(FaultHelper, AFaultStandsInFrontOfAReplacedEntry) {
    fake::HostSwap swap;
    static int reached = 0;
    reached = 0;
    linux_host::Sys.getpid = [] {
        ++reached;
        return 4711;
    };
    {
        const SystemCall fault("getpid", 2, EPERM);
        EXPECT_EQ(linux_host::Sys.getpid(), 4711);
        EXPECT_EQ(linux_host::Sys.getpid(), -1);
        EXPECT_EQ(linux_host::Sys.getpid(), 4711);
    }
    EXPECT_EQ(reached, 2);
    EXPECT_EQ(linux_host::Sys.getpid(), 4711);  // the replacement is back
}

TEST(FaultHelper, AFailingCloseStillReleasesTheDescriptor) {
    const std::vector<int> before = faults::Descriptors();
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        const SystemCall fault("close", 1, EIO);
        EXPECT_EQ(linux_host::Sys.close(fd), -1);
        EXPECT_EQ(errno, EIO);
    }
    EXPECT_EQ(faults::Descriptors(), before);
}

TEST(FaultHelper, FailEachCallReachesEveryCall) {
    scratch::TempDir d;
    const std::string file = d.File("f");
    std::vector<unsigned> failedAt;
    const unsigned calls = faults::FailEachCall(
        faults::Layer::SystemCalls, "fstatat", ENOENT,
        [&] {
            struct stat st;
            for (int i = 0; i < 3; ++i) linux_host::Sys.fstatat(AT_FDCWD, file.c_str(), &st, 0);
        },
        [&](unsigned nth) { failedAt.push_back(nth); });
    EXPECT_EQ(calls, 3u);
    EXPECT_EQ(failedAt, (std::vector<unsigned>{1, 2, 3}));
}

// ---- files ----

constexpr std::uint32_t ReadDenyWrite = OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY;
constexpr std::uint32_t WriteExclusive = OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE;

std::string Contents(const std::string& path) {
    std::string out;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<missing>";
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return out;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// What a file case does: open the existing file and read it whole, create a
// new one (empty or with a size), replace the existing one, or read or query
// an open handle.
enum class FileStep { OpenAndRead, Create, CreateSized, Replace, Read, Query };

struct FileFault {
    const char* call;
    unsigned nth;
    int error;
    FileStep step;
    APIRET code;
};

// The code of the step, run on "keep" (holding "kept text") and "new" (absent).
APIRET RunFileStep(FileStep step, const std::string& keep, const std::string& fresh, std::string& read) {
    HFILE h = -1;
    std::uint32_t action = 0;
    const auto open = [&](const std::string& name, std::uint32_t flags, std::uint32_t mode, std::uint64_t size) {
        return Host.DosOpen(name.c_str(), &h, &action, size, FILE_NORMAL, flags, mode, nullptr);
    };
    const auto readAll = [&] {
        char buffer[64];
        std::uint32_t got = 0;
        APIRET rc;
        while ((rc = Host.DosRead(h, buffer, sizeof buffer, &got)) == NO_ERROR && got > 0) read.append(buffer, got);
        return rc;
    };
    switch (step) {
        case FileStep::OpenAndRead: {
            if (APIRET rc = open(keep, OPEN_ACTION_OPEN_IF_EXISTS, ReadDenyWrite, 0); rc != NO_ERROR) return rc;
            const APIRET rc = readAll();
            Host.DosClose(h);
            return rc;
        }
        case FileStep::Create:
        case FileStep::CreateSized: {
            const std::uint64_t size = step == FileStep::Create ? 0 : 4096;
            const APIRET rc = open(fresh, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS, WriteExclusive, size);
            if (rc == NO_ERROR) Host.DosClose(h);
            return rc;
        }
        case FileStep::Replace: {
            const APIRET rc = open(keep, OPEN_ACTION_REPLACE_IF_EXISTS, WriteExclusive, 0);
            if (rc == NO_ERROR) Host.DosClose(h);
            return rc;
        }
        case FileStep::Read:
        case FileStep::Query: break;
    }
    return NO_ERROR;
}

TEST(FileFaults, EachFailureGivesItsCodeAndLeavesTheFilesAsTheyWere) {
    const FileFault cases[] = {
        {"fstatat", 1, EIO, FileStep::OpenAndRead, ERROR_GEN_FAILURE},
        {"fstatat", 1, EACCES, FileStep::OpenAndRead, ERROR_ACCESS_DENIED},
        {"openat", 1, EACCES, FileStep::OpenAndRead, ERROR_ACCESS_DENIED},
        {"openat", 1, EMFILE, FileStep::OpenAndRead, ERROR_GEN_FAILURE},
        {"openat", 1, ENOMEM, FileStep::OpenAndRead, ERROR_NOT_ENOUGH_MEMORY},
        {"fstat", 1, EIO, FileStep::OpenAndRead, ERROR_GEN_FAILURE},
        {"flock", 1, EWOULDBLOCK, FileStep::OpenAndRead, ERROR_SHARING_VIOLATION},
        {"flock", 1, ENOLCK, FileStep::OpenAndRead, ERROR_GEN_FAILURE},
        {"flock", 1, EINTR, FileStep::OpenAndRead, NO_ERROR},
        {"fcntl", 1, EBADF, FileStep::OpenAndRead, NO_ERROR},  // blocking mode cannot be read back
        {"fcntl", 2, EBADF, FileStep::OpenAndRead, NO_ERROR},
        {"read", 1, EIO, FileStep::OpenAndRead, ERROR_GEN_FAILURE},
        {"read", 1, EINTR, FileStep::OpenAndRead, NO_ERROR},
        {"read", 2, EISDIR, FileStep::OpenAndRead, ERROR_ACCESS_DENIED},
        {"close", 1, EIO, FileStep::OpenAndRead, NO_ERROR},
        {"openat", 1, ENOSPC, FileStep::Create, ERROR_DISK_FULL},
        {"openat", 1, EROFS, FileStep::Create, ERROR_WRITE_PROTECT},
        {"openat", 1, EDQUOT, FileStep::Create, ERROR_DISK_FULL},
        {"fstat", 1, EIO, FileStep::Create, ERROR_GEN_FAILURE},
        {"flock", 1, ENOLCK, FileStep::Create, ERROR_GEN_FAILURE},
        {"ftruncate", 1, ENOSPC, FileStep::CreateSized, ERROR_DISK_FULL},
        {"ftruncate", 1, EFBIG, FileStep::CreateSized, ERROR_GEN_FAILURE},
        {"ftruncate", 1, EINTR, FileStep::CreateSized, NO_ERROR},
        {"ftruncate", 1, EIO, FileStep::Replace, ERROR_GEN_FAILURE},
        {"ftruncate", 1, EPERM, FileStep::Replace, ERROR_ACCESS_DENIED},
        {"flock", 1, EWOULDBLOCK, FileStep::Replace, ERROR_SHARING_VIOLATION},
    };
    for (const FileFault& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.nth) + " " + std::strerror(c.error));
        scratch::TempDir d;
        const std::string keep = d.path + "/keep", fresh = d.path + "/new";
        {
            const int fd = open(keep.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_EQ(write(fd, "kept text", 9), 9);
            close(fd);
        }
        const std::vector<int> before = faults::Descriptors();
        std::string read;
        APIRET rc;
        {
            const SystemCall fault(c.call, c.nth, c.error);
            rc = RunFileStep(c.step, keep, fresh, read);
            EXPECT_EQ(fault.Failed(), 1u) << "the fault was not reached";
        }
        EXPECT_EQ(rc, c.code);
        EXPECT_EQ(faults::Descriptors(), before);
        // The existing file is whole; a new one exists only when made.
        const bool made = rc == NO_ERROR && (c.step == FileStep::Create || c.step == FileStep::CreateSized);
        const bool emptied = rc == NO_ERROR && c.step == FileStep::Replace;
        EXPECT_EQ(Contents(keep), emptied ? "" : "kept text");
        EXPECT_EQ(Exists(fresh), made);
        if (made && c.step == FileStep::CreateSized) {
            EXPECT_EQ(Contents(fresh).size(), 4096u);
        }
        if (c.step == FileStep::OpenAndRead && rc == NO_ERROR) {
            EXPECT_EQ(read, "kept text");
        }
    }
}

TEST(FileFaults, AnOpenFileStaysReadableWhenItsModeCannotBeSet) {
    scratch::TempDir d;
    const std::string keep = d.File("keep");
    HFILE h = -1;
    std::uint32_t action = 0;
    {
        const SystemCall fault("fcntl", 1, EBADF);
        ASSERT_EQ(
            Host.DosOpen(keep.c_str(), &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, ReadDenyWrite, nullptr),
            NO_ERROR);
    }
    // None of the flags that change how the file is read or written was set.
    const int flags = fcntl(static_cast<int>(h), F_GETFL);
    EXPECT_EQ(flags & (O_APPEND | O_DIRECT | O_ASYNC | O_NOATIME | O_SYNC), 0) << std::hex << flags;
    char buffer[4];
    std::uint32_t got = 0;
    EXPECT_EQ(Host.DosRead(h, buffer, sizeof buffer, &got), NO_ERROR);
    EXPECT_EQ(got, 1u);
    Host.DosClose(h);
}

TEST(FileFaults, ReadAndQueryOfAnOpenHandle) {
    scratch::TempDir d;
    const std::string keep = d.File("keep");
    HFILE h = -1;
    std::uint32_t action = 0;
    ASSERT_EQ(
        Host.DosOpen(keep.c_str(), &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, ReadDenyWrite, nullptr),
        NO_ERROR);
    char buffer[8];
    std::uint32_t got = 99;
    {
        const SystemCall fault("read", 1, EIO);
        EXPECT_EQ(Host.DosRead(h, buffer, sizeof buffer, &got), ERROR_GEN_FAILURE);
        EXPECT_EQ(got, 0u);
    }
    FILESTATUS3 info{};
    {
        const SystemCall fault("fstat", 1, EIO);
        EXPECT_EQ(Host.DosQueryFileInfo(h, FIL_STANDARD, &info, sizeof info), ERROR_GEN_FAILURE);
    }
    EXPECT_EQ(Host.DosRead(h, buffer, sizeof buffer, &got), NO_ERROR);
    EXPECT_EQ(got, 1u);
    {
        const SystemCall fault("close", 1, EIO);
        EXPECT_EQ(Host.DosClose(h), ERROR_GEN_FAILURE);
    }
    EXPECT_EQ(fcntl(static_cast<int>(h), F_GETFD), -1) << "the handle is closed all the same";
}

}  // namespace
