// SPDX-License-Identifier: MIT
// The fault helper itself: the n-th call, a run of calls, counting only,
// names it does not know, a fault in front of a replaced entry, a failing
// close, and the loop that fails each call in turn.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/linux/base/system_calls.h"
#include "support/fake_rexx.h"
#include "support/faults.h"
#include "support/scratch.h"
#include "support/system_call_faults.h"

namespace {

using faults::SystemCall;

// The fault takes the call's name, the first call to fail, the errno and how many calls fail in a
// row. Starting at 2 for a run of 2, calls 2 and 3 fail while 1 and 4 succeed.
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
        // Failed calls are counted as well.
        EXPECT_EQ(fault.Counted(), 4u);
        EXPECT_EQ(fault.Failed(), 2u);
    }
    // The end of the scope puts the plain table entry back.
    EXPECT_EQ(linux_host::Sys.fstatat, linux_host::LinuxSystemCalls.fstatat);
    {
        // Position 0 fails nothing and only counts.
        const SystemCall counting("fstatat", 0, EIO);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(linux_host::Sys.fstatat(AT_FDCWD, file.c_str(), &st, 0), 0);
        EXPECT_EQ(counting.Counted(), 5u);
    }
    {
        // A run length of 0 has no end: all calls from the first on fail.
        const SystemCall always("getcwd", 1, ENOMEM, 0);
        char buffer[64];
        for (int i = 0; i < 3; ++i) EXPECT_EQ(linux_host::Sys.getcwd(buffer, sizeof buffer), nullptr);
    }
    EXPECT_FALSE(linux_host::FailSystemCall("no_such_call", 1, EIO));
    EXPECT_FALSE(linux_host::FailSystemCall("getuid", 1, EIO));  // cannot fail
}

TEST(FaultHelper, AFaultStandsInFrontOfAReplacedEntry) {
    fake::HostSwap swap;
    // Static, because a lambda that becomes a function pointer cannot capture a local variable.
    static int reached = 0;
    // Needed when the test is repeated in one process.
    reached = 0;
    linux_host::Sys.getpid = [] {
        ++reached;
        return 4711;
    };
    {
        const SystemCall fault("getpid", 2, EPERM);
        EXPECT_EQ(linux_host::Sys.getpid(), 4711);
        // No run length is given, so just this one call fails.
        EXPECT_EQ(linux_host::Sys.getpid(), -1);
        EXPECT_EQ(linux_host::Sys.getpid(), 4711);
    }
    // Two of three calls got through: the failed one never reached the replacement.
    EXPECT_EQ(reached, 2);
    EXPECT_EQ(linux_host::Sys.getpid(), 4711);  // the replacement is back
}

TEST(FaultHelper, AFailingCloseStillReleasesTheDescriptor) {
    // Taken before the open, so a descriptor left open would make the lists differ.
    const std::vector<int> before = faults::Descriptors();
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        const SystemCall fault("close", 1, EIO);
        // Reports failure but still closes the descriptor, which the comparison below relies on.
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
            // Results are ignored, so the body makes three calls whichever one fails.
            for (int i = 0; i < 3; ++i) linux_host::Sys.fstatat(AT_FDCWD, file.c_str(), &st, 0);
        },
        [&](unsigned nth) { failedAt.push_back(nth); });
    EXPECT_EQ(calls, 3u);
    // The check first runs with 0, the pass without a fault, then once for each failed call.
    EXPECT_EQ(failedAt, (std::vector<unsigned>{0, 1, 2, 3}));
}

}  // namespace
