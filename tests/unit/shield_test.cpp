// SPDX-License-Identifier: MIT
// The host table lets no exception out: an entry whose implementation meets
// std::bad_alloc gives that entry's out-of-memory answer, and any other
// exception is a bug that ends the process instead of reading as a lack of
// memory.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>

#include <new>
#include <stdexcept>
#include <string>

#include "host/host.h"
#include "support/fake_rexx.h"
#include "support/scratch.h"

namespace {

using linux_host::Sys;

int NoMemoryToMakeADirectory(int, const char*, mode_t) { throw std::bad_alloc(); }
int NoMemoryToWait(struct pollfd*, nfds_t, int) { throw std::bad_alloc(); }
int NoMemoryToLook(int, const char*, struct stat*, int) { throw std::bad_alloc(); }
int BrokenMakeDirectory(int, const char*, mode_t) { throw std::logic_error("a bug"); }

TEST(Shield, AnEntryThatRunsOutOfMemoryGivesItsOutOfMemoryAnswer) {
    scratch::TempDir d;
    const std::string made = d.path + "/made";
    fake::HostSwap swap;
    Sys.mkdirat = NoMemoryToMakeADirectory;
    EXPECT_EQ(Host.DosCreateDir(made.c_str(), nullptr), ERROR_NOT_ENOUGH_MEMORY);
    Sys.poll = NoMemoryToWait;
    EXPECT_EQ(Host.DosSleep(1), ERROR_NOT_ENOUGH_MEMORY);
    // A profile handle: none, as for any other failure to open.
    Sys.fstatat = NoMemoryToLook;
    const std::string profile = d.path + "/p.ini";
    EXPECT_EQ(Host.PrfOpenProfile(0, profile.c_str()), HINI{0});
    struct stat st;
    EXPECT_NE(lstat(made.c_str(), &st), 0) << "no directory was made";
}

TEST(ShieldDeathTest, AnyOtherExceptionIsABugNotALackOfMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No folder of its own: the child that dies runs this body again and
    // could not remove one, and the broken entry makes nothing anyway.
    const std::string made = "/nonexistent-vormelak-folder/made";
    EXPECT_DEATH(
        {
            Sys.mkdirat = BrokenMakeDirectory;
            Host.DosCreateDir(made.c_str(), nullptr);
        },
        "");
}

}  // namespace
