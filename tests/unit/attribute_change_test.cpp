// SPDX-License-Identifier: MIT
// SysFileTree's attribute change never reaches a file through a link: not an
// entry that is a link, not a file swapped for a link (or for another file)
// between the listing and the change, not the entries of a directory swapped
// for a link while the descent was on its way into it. And the order of the
// steps of a change: the attribute first, the owner's write bit lent only when
// that is refused.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/file_records.h"
#include "host/linux/base/system_calls.h"
#include "support/fake_rexx.h"
#include "support/scratch.h"

extern "C" RexxFunctionHandler SYSFILETREE;

namespace {

// The permission bits of a name's own entry, and whether it has the
// attribute word's extended attribute.
mode_t Mode(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}
bool HasWord(const std::string& path) {
    char value[64];
    return getxattr(path.c_str(), "user.vormelak.attrib", value, sizeof value) >= 0;
}
bool UserAttributesWork(const std::string& directory) {
    const std::string probe = directory + "/probe";
    std::ofstream(probe) << "x";
    const bool works = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    unlink(probe.c_str());
    return works;
}

// An outside file that must stay as it is: root-owned, 0400, no attribute.
struct Outside {
    scratch::TempDir place;
    std::string file = place.File("secret");
    Outside() { chmod(file.c_str(), 0400); }
    void ExpectUntouched() const {
        EXPECT_EQ(Mode(file), 0400u);
        EXPECT_FALSE(HasWord(file));
    }
};

std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const auto& a : fake::Rexx().assignments) lines.push_back(a.value);
    return lines;
}

class NoChangeThroughLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Rexx().Reset();
        if (!UserAttributesWork(tree.path)) GTEST_SKIP() << "no user extended attributes here";
    }
    scratch::TempDir tree;
    Outside outside;
};

TEST_F(NoChangeThroughLinks, AnEntryThatIsALinkIsListedUnchanged) {
    const std::string own = tree.File("own");
    ASSERT_EQ(symlink(outside.file.c_str(), (tree.path + "/link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (tree.path + "/dangling").c_str()), 0);
    const auto r = fake::Call(SYSFILETREE, {tree.path + "/*", "s", "SFT", fake::Omitted, "-**-*"});
    ASSERT_EQ(r.code, 0u);
    outside.ExpectUntouched();
    // The link shows its target's attributes as they were; the file of the
    // tree itself is changed.
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(28), "A----  " + tree.path + "/dangling");
    EXPECT_EQ(lines[1].substr(28), "A--R-  " + tree.path + "/link");
    EXPECT_EQ(lines[2].substr(28), "-----  " + tree.path + "/own");
    EXPECT_TRUE(HasWord(own));
}

// Replaces `victim` by what `swap` puts there, at the moment the tree search
// asks for its full name: after the listing, before the change.
std::string victim;
void (*swap)() = nullptr;

void SwapWhenNamed() {
    Host.DosQueryPathInfo = [](const char* name, std::uint32_t level, void* buffer, std::uint32_t size) -> APIRET {
        if (swap != nullptr && victim == name) {
            swap();
            swap = nullptr;
        }
        return LinuxHost.DosQueryPathInfo(name, level, buffer, size);
    };
}

std::string target;

TEST_F(NoChangeThroughLinks, AFileSwappedForALinkAfterTheListingIsLeftAlone) {
    victim = tree.File("victim");
    target = outside.file;
    fake::HostSwap hold;
    SwapWhenNamed();
    swap = [] {
        unlink(victim.c_str());
        symlink(target.c_str(), victim.c_str());
    };
    ASSERT_EQ(fake::Call(SYSFILETREE, {tree.path + "/*", "s", "FT", fake::Omitted, "-**-*"}).code, 0u);
    EXPECT_EQ(swap, nullptr) << "the swap did not happen";
    outside.ExpectUntouched();
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0].substr(28, 5), "A----");  // as listed, unchanged
}

TEST_F(NoChangeThroughLinks, AFileSwappedForAnotherFileAfterTheListingIsLeftAlone) {
    victim = tree.File("victim");
    target = tree.File(".other");  // not matched by the search
    fake::HostSwap hold;
    SwapWhenNamed();
    swap = [] { rename(target.c_str(), victim.c_str()); };
    ASSERT_EQ(fake::Call(SYSFILETREE, {tree.path + "/v*", "s", "FT", fake::Omitted, "-**-*"}).code, 0u);
    EXPECT_EQ(swap, nullptr) << "the swap did not happen";
    EXPECT_FALSE(HasWord(victim));
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0].substr(28, 5), "A----");
}

// The descent lists `sub`; before it searches it, `sub` becomes a link to the
// outside directory.
std::string sub;
std::string outsideDirectory;

TEST_F(NoChangeThroughLinks, ADirectorySwappedForALinkOnTheWayDownIsNotEntered) {
    sub = tree.Dir("sub");
    tree.File("sub/inner");
    outsideDirectory = outside.place.path;
    fake::HostSwap hold;
    Host.DosFindFirst = [](const char* spec, HDIR* h, std::uint32_t a, void* b, std::uint32_t s, std::uint32_t* c,
                           std::uint32_t l) -> APIRET {
        if (swap != nullptr && std::string(spec).rfind(sub + "\\", 0) == 0) {
            swap();
            swap = nullptr;
        }
        return LinuxHost.DosFindFirst(spec, h, a, b, s, c, l);
    };
    swap = [] {
        rename(sub.c_str(), (sub + ".moved").c_str());
        symlink(outsideDirectory.c_str(), sub.c_str());
    };
    ASSERT_EQ(fake::Call(SYSFILETREE, {tree.path + "/*", "s", "SBT", fake::Omitted, "-**-*"}).code, 0u);
    EXPECT_EQ(swap, nullptr) << "the swap did not happen";
    outside.ExpectUntouched();
    // The directory itself is listed (it was one when listed); nothing in it.
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(35), sub);
    EXPECT_EQ(lines[1], "1");
}

// ---- the order of the steps ----

int chmods = 0;
int refusals = 0;  // attribute writes still to refuse with EACCES

struct StepLog {
    fake::HostSwap hold;
    StepLog() {
        chmods = 0;
        refusals = 0;
        linux_host::Sys.fchmod = [](int fd, mode_t mode) {
            ++chmods;
            return linux_host::LinuxSystemCalls.fchmod(fd, mode);
        };
        linux_host::Sys.fsetxattr = [](int fd, const char* name, const void* value, std::size_t size, int flags) {
            if (refusals > 0) {
                --refusals;
                errno = EACCES;
                return -1;
            }
            return linux_host::LinuxSystemCalls.fsetxattr(fd, name, value, size, flags);
        };
    }
};

// Changes the attributes of `path` to `word` through DosSetFileInfo.
APIRET SetWord(const std::string& path, std::uint32_t word) {
    HFILE h = 0;
    std::uint32_t action = 0;
    APIRET rc = Host.DosOpen(path.c_str(), &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                             OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREADWRITE, nullptr);
    if (rc != NO_ERROR) return rc;
    FILESTATUS3 info{};
    Host.DosQueryFileInfo(h, FIL_STANDARD, &info, sizeof info);
    info.attrFile = word;
    rc = Host.DosSetFileInfo(h, FIL_STANDARD, &info, sizeof info);
    Host.DosClose(h);
    return rc;
}

// Written at once where the system allows it (as root): the permission is
// never touched.
TEST(AttributeSteps, TheAttributeOfAReadOnlyFileIsWrittenFirst) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: only root writes an attribute of a read-only file at once";
    scratch::TempDir dir;
    if (!UserAttributesWork(dir.path)) GTEST_SKIP() << "no user extended attributes here";
    const std::string f = dir.File("f");
    chmod(f.c_str(), 0444);
    StepLog log;
    ASSERT_EQ(SetWord(f, FILE_READONLY | FILE_HIDDEN), NO_ERROR);
    EXPECT_EQ(chmods, 0);
    EXPECT_EQ(Mode(f), 0444u);
    EXPECT_TRUE(HasWord(f));
}

TEST(AttributeSteps, AWriteBitIsLentOnlyWhenTheWriteIsRefused) {
    scratch::TempDir dir;
    if (!UserAttributesWork(dir.path)) GTEST_SKIP() << "no user extended attributes here";
    const std::string f = dir.File("f");
    chmod(f.c_str(), 0444);
    StepLog log;
    // Refused for want of write permission (an owner who is not root): the
    // write bit is lent for a second write and taken back.
    refusals = 1;
    ASSERT_EQ(SetWord(f, FILE_READONLY | FILE_SYSTEM), NO_ERROR);
    EXPECT_EQ(chmods, 2);
    EXPECT_EQ(Mode(f), 0444u);
    EXPECT_TRUE(HasWord(f));
    // Refused even then: the file stays read-only and the call says why.
    refusals = 2;
    chmods = 0;
    EXPECT_EQ(SetWord(f, FILE_READONLY), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Mode(f), 0444u);
    // A writable file never gets a lent bit.
    const std::string w = dir.File("w");
    chmods = 0;
    refusals = 1;
    EXPECT_EQ(SetWord(w, FILE_HIDDEN), ERROR_ACCESS_DENIED);
    EXPECT_EQ(chmods, 0);
}

}  // namespace

namespace {

TEST(DosOpen, TheNamesOwnEntryOnlyRefusesALink) {
    scratch::TempDir dir;
    const std::string file = dir.File("file");
    const std::string link = dir.path + "/link";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    auto open = [](const std::string& name, std::uint32_t extra) {
        HFILE h = 0;
        std::uint32_t action = 0;
        const APIRET rc = Host.DosOpen(name.c_str(), &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                                       extra | OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr);
        if (rc == NO_ERROR) Host.DosClose(h);
        return rc;
    };
    EXPECT_EQ(open(link, 0), NO_ERROR);
    EXPECT_EQ(open(link, OPEN_FLAGS_NO_LINK), ERROR_ACCESS_DENIED);
    EXPECT_EQ(open(file, OPEN_FLAGS_NO_LINK), NO_ERROR);
    EXPECT_EQ(open(dir.path + "/none", OPEN_FLAGS_NO_LINK), ERROR_FILE_NOT_FOUND);
}

}  // namespace
