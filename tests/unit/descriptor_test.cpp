// SPDX-License-Identifier: MIT
// The small I/O helpers of base/: the descriptor with one owner, and the
// reads and writes that go on after a signal and after a short transfer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/linux/base/descriptor.h"
#include "host/linux/base/system_calls.h"
#include "support/fake_rexx.h"
#include "support/faults.h"
#include "support/scratch.h"

namespace {

using linux_host::Sys;
using linux_host::UniqueDescriptor;

// A pipe holding `text`, its writing end closed.
UniqueDescriptor PipeHolding(const std::string& text) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(ends[1]);
    return UniqueDescriptor{ends[0]};
}

TEST(UniqueDescriptor, ClosesOnceWhereverItWasMovedTo) {
    const std::vector<int> before = faults::Descriptors();
    {
        UniqueDescriptor first = PipeHolding("x");
        ASSERT_TRUE(first.IsOpen());
        UniqueDescriptor second = std::move(first);
        EXPECT_FALSE(first.IsOpen());
        UniqueDescriptor third = PipeHolding("y");
        third = std::move(second);  // the pipe "y" closes here
        EXPECT_TRUE(third.IsOpen());
        const faults::SystemCall count("close", 0, 0);
        third = UniqueDescriptor{};
        EXPECT_EQ(count.Counted(), 1u);
        EXPECT_EQ(third.Close(), 0);  // nothing left to close
        EXPECT_EQ(count.Counted(), 1u);
    }
    EXPECT_EQ(faults::Descriptors(), before);
}

TEST(ReadAll, GoesOnAfterASignalAndStopsAtAFailure) {
    scratch::TempDir d;
    const std::string path = d.path + "/text";
    const std::string text(40000, 'a');  // more than one read's chunk
    {
        UniqueDescriptor out{open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)};
        ASSERT_TRUE(linux_host::WriteAll(out.fd, text.data(), text.size()));
    }
    struct Case {
        unsigned nth;  // the read that fails (0: none)
        int error;
        bool read;
    };
    for (const Case& c : {Case{0, 0, true}, Case{1, EINTR, true}, Case{2, EINTR, true}, Case{2, EIO, false}}) {
        SCOPED_TRACE(std::to_string(c.nth) + " " + std::to_string(c.error));
        UniqueDescriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
        const faults::SystemCall fault("read", c.nth, c.error);
        std::string got = "kept:";
        EXPECT_EQ(linux_host::ReadAll(file.fd, got), c.read);
        if (c.read) {
            EXPECT_EQ(got, "kept:" + text);
        }
    }
}

// The file's size as the hint, a wrong hint, the bound reached and passed,
// an interrupted read and a failed one; what the text held before goes.
TEST(ReadAllWithin, ReadsToTheEndWithinTheBound) {
    scratch::TempDir d;
    const std::string path = d.path + "/text";
    const std::string text(20000, 'b');  // more than the first growth of the buffer
    {
        UniqueDescriptor out{open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)};
        ASSERT_TRUE(linux_host::WriteAll(out.fd, text.data(), text.size()));
    }
    struct Case {
        std::size_t bound;
        std::size_t expected;
        const char* call;  // the read that fails, "" for none
        unsigned nth;
        int error;
        bool read;
    };
    const Case cases[] = {
        {20000, 20000, "", 0, 0, true},        {20000, 0, "", 0, 0, true},  // the hint too small: it grows
        {20000, 90000, "", 0, 0, true},        {19999, 20000, "", 0, 0, false},
        {19999, 0, "", 0, 0, false},           {20000, 20000, "read", 1, EINTR, true},
        {20000, 0, "read", 2, EINTR, true},    {20000, 20000, "read", 1, EIO, false},
        {20000, 20000, "read", 2, EIO, false},  // the read that sees the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bound) + " " + std::to_string(c.expected) + " " + c.call + std::to_string(c.nth) +
                     " " + std::to_string(c.error));
        UniqueDescriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
        const faults::SystemCall fault(*c.call != 0 ? c.call : "read", c.nth, c.error);
        std::string got = "held before";
        EXPECT_EQ(linux_host::ReadAllWithin(file.fd, got, c.bound, c.expected), c.read);
        if (c.read) {
            EXPECT_EQ(got, text);
        }
    }
}

// Served without end, as a file that grows as fast as it is read.
std::size_t served = 0;
ssize_t EndlessRead(int, void* buffer, std::size_t count) {
    std::memset(buffer, 'c', count);
    served += count;
    return static_cast<ssize_t>(count);
}

TEST(ReadAllWithin, StopsOneBytePastTheBound) {
    fake::HostSwap swap;
    Sys.read = EndlessRead;
    for (const std::size_t bound : {std::size_t{0}, std::size_t{1}, std::size_t{100000}}) {
        SCOPED_TRACE(bound);
        served = 0;
        std::string got;
        EXPECT_FALSE(linux_host::ReadAllWithin(7, got, bound, 10));
        EXPECT_EQ(served, bound + 1);
    }
}

TEST(ReadExactly, FillsTheBufferOrStopsAtTheEnd) {
    char buffer[8];
    {
        UniqueDescriptor file = PipeHolding("0123456789");
        const faults::SystemCall interrupted("read", 1, EINTR);
        EXPECT_EQ(linux_host::ReadExactly(file.fd, buffer, sizeof buffer), 8);
        EXPECT_EQ(std::string(buffer, 8), "01234567");
        EXPECT_EQ(linux_host::ReadExactly(file.fd, buffer, sizeof buffer), 2);  // the end of the file
    }
    UniqueDescriptor file = PipeHolding("0123");
    const faults::SystemCall failing("read", 1, EIO);
    EXPECT_EQ(linux_host::ReadExactly(file.fd, buffer, sizeof buffer), -1);
}

// Writes at most three bytes a call.
ssize_t ShortWrite(int fd, const void* buffer, std::size_t count) {
    return linux_host::LinuxSystemCalls.write(fd, buffer, count < 3 ? count : 3);
}

TEST(WriteAll, GoesOnAfterShortWritesAndSignalsAndStopsAtAFailure) {
    fake::HostSwap swap;
    Sys.write = ShortWrite;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    UniqueDescriptor reading{ends[0]};
    UniqueDescriptor writing{ends[1]};
    {
        const faults::SystemCall interrupted("write", 2, EINTR);
        EXPECT_TRUE(linux_host::WriteAll(writing.fd, "0123456789", 10));
        EXPECT_EQ(interrupted.Counted(), 5u);  // four short writes and the one a signal interrupted
    }
    {
        const faults::SystemCall failing("write", 2, ENOSPC);
        EXPECT_FALSE(linux_host::WriteAll(writing.fd, "abcdef", 6));
    }
    writing.Close();
    std::string got;
    EXPECT_TRUE(linux_host::ReadAll(reading.fd, got));
    EXPECT_EQ(got, "0123456789abc");
}

}  // namespace
