// SPDX-License-Identifier: MIT
// A working directory that cannot be named, for both reasons: it was removed,
// or its name is longer than any buffer for it. Nothing stands in for it
// ($PWD or "/"): relative names reach the kernel relative, and where a full
// name is needed the call fails, lists nothing or finds nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "host/file_records.h"
#include "support/fake_rexx.h"
#include "support/scratch.h"

extern "C" RexxFunctionHandler SYSINI, SYSFILETREE, SYSSEARCHPATH, SYSFILESEARCH, SYSFILEDELETE;

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The two ways to lose the working directory.
enum class Lost { Removed, TooLong };

struct LostDirectory {
    scratch::TempDir place;
    std::string pwd = place.Dir("pwd");  // what $PWD claims
    scratch::Env claimed{"PWD", pwd};
    scratch::Cwd back{place.path};
    explicit LostDirectory(Lost how) {
        if (how == Lost::Removed) {
            const std::string gone = place.Dir("gone");
            EXPECT_EQ(chdir(gone.c_str()), 0);
            EXPECT_EQ(rmdir(gone.c_str()), 0);
            return;
        }
        // More than 8 KiB of name, made one step at a time.
        const std::string step(250, 'd');
        for (int depth = 0; depth < 40; ++depth) {
            EXPECT_EQ(mkdir(step.c_str(), 0755), 0);
            EXPECT_EQ(chdir(step.c_str()), 0);
        }
        std::ofstream("found.txt") << "a line\r\n";
    }
    // Nothing was written where $PWD or "/" points instead.
    void ExpectNothingElsewhere(const std::string& name) const {
        EXPECT_FALSE(Exists(pwd + "/" + name));
        EXPECT_FALSE(Exists("/" + name));
    }
};

class WorkingFolder : public ::testing::TestWithParam<Lost> {
  protected:
    void SetUp() override { fake::Rexx().Reset(); }
};

TEST_P(WorkingFolder, FullNamesCannotBeMade) {
    LostDirectory lost(GetParam());
    const APIRET code = GetParam() == Lost::Removed ? ERROR_PATH_NOT_FOUND : ERROR_FILENAME_EXCED_RANGE;
    char full[4096];
    EXPECT_EQ(Host.DosQueryPathInfo("found.txt", FIL_QUERYFULLNAME, full, sizeof full), code);
    EXPECT_EQ(Host.DosQueryPathInfo("C:found.txt", FIL_QUERYFULLNAME, full, sizeof full), code);
    EXPECT_EQ(Host.DosQueryPathInfo("/etc/x", FIL_QUERYFULLNAME, full, sizeof full), NO_ERROR);
    std::uint32_t drive = 99, map = 0;
    EXPECT_EQ(Host.DosQueryCurrentDisk(&drive, &map), NO_ERROR);
    EXPECT_EQ(drive, 0u);
}

TEST_P(WorkingFolder, AProfileByARelativeNameIsRefused) {
    LostDirectory lost(GetParam());
    EXPECT_EQ(fake::Call(SYSINI, {"notes.ini", "App", "Key", "Value"}).text, "ERROR:");
    EXPECT_FALSE(Exists("notes.ini"));
    lost.ExpectNothingElsewhere("notes.ini");
    // A relative user profile likewise names no file.
    scratch::Env user("VORMELAK_USER_PROFILE", "user.ini");
    EXPECT_EQ(fake::Call(SYSINI, {"USER", "App", "Key", "Value"}).text, "ERROR:");
    lost.ExpectNothingElsewhere("user.ini");
}

TEST_P(WorkingFolder, TheTreeSearchListsAndChangesNothingItCannotName) {
    LostDirectory lost(GetParam());
    std::ofstream(lost.pwd + "/found.txt") << "x";
    const auto r = fake::Call(SYSFILETREE, {"*", "s", "F", fake::Omitted, "**+**"});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.text, "0");
    ASSERT_EQ(fake::Rexx().assignments.size(), 1u);
    EXPECT_EQ(fake::Rexx().variables["S.0"], "0");
    char value[64];
    if (GetParam() == Lost::TooLong) {
        EXPECT_LT(getxattr("found.txt", "user.vormelak.attrib", value, sizeof value), 0);
    }
    EXPECT_LT(getxattr((lost.pwd + "/found.txt").c_str(), "user.vormelak.attrib", value, sizeof value), 0);
}

TEST_P(WorkingFolder, ThePathSearchFindsNothingItCannotName) {
    LostDirectory lost(GetParam());
    std::ofstream(lost.pwd + "/found.txt") << "x";
    scratch::Env path("VM_PATH", ".:sub");
    EXPECT_EQ(fake::Call(SYSSEARCHPATH, {"VM_PATH", "found.txt"}).text, "");
}

// Where no full name is needed, relative names work as they are.
TEST(WorkingFolderTooLong, RelativeNamesStillReachTheirFiles) {
    fake::Rexx().Reset();
    LostDirectory lost(Lost::TooLong);
    const auto r = fake::Call(SYSFILESEARCH, {"line", "found.txt", "s"});
    EXPECT_EQ(r.text, "0");
    EXPECT_EQ(fake::Rexx().variables["S.0"], "1");
    EXPECT_EQ(fake::Call(SYSFILEDELETE, {"found.txt"}).text, "0");
    EXPECT_FALSE(Exists("found.txt"));
}

// The tests' own clean-up removes a tree whose full names are longer than the
// kernel takes, with a folder left without permissions and a link inside it.
TEST(WorkingFolderTooLong, TheCleanUpRemovesTheDeepTreeWhole) {
    std::string place;
    {
        LostDirectory lost(Lost::TooLong);
        place = lost.place.path;
        EXPECT_EQ(symlink("/etc", "link"), 0);
        EXPECT_EQ(mkdir("closed", 0755), 0);
        std::ofstream("closed/inside") << "x";
        EXPECT_EQ(chmod("closed", 0), 0);
    }
    EXPECT_FALSE(Exists(place));
    EXPECT_TRUE(Exists("/etc/passwd")) << "a link is removed as a link";
}

INSTANTIATE_TEST_SUITE_P(BothCauses, WorkingFolder, ::testing::Values(Lost::Removed, Lost::TooLong),
                         [](const auto& info) { return info.param == Lost::Removed ? "Removed" : "TooLong"; });

}  // namespace
