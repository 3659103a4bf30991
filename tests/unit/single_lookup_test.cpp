// SPDX-License-Identifier: MIT
// A name without wildcards is looked up by itself: DosFindFirst reads no
// directory for it, and DosQueryPathInfo's standard level describes the entry
// a name names, literally, as lstat finds it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/file_records.h"
#include "host/linux/base/system_calls.h"
#include "support/fake_rexx.h"
#include "support/scratch.h"

namespace {

// Runs searches for plain names and standard-level queries against a scratch directory and checks
// names, codes and records. CountedReads sends the directory-reading system call through a
// counter, directoryReads, while Found carries one search from DosFindFirst to DosFindClose. The
// first test uses both, so its lookups can be held to zero reads before a wildcard search raises
// the count. The second calls DosQueryPathInfo directly and needs no counter.
int directoryReads = 0;

struct CountedReads {
    fake::HostSwap swap;
    CountedReads() {
        directoryReads = 0;
        linux_host::Sys.getdents64 = [](int fd, void* buffer, std::size_t size) {
            ++directoryReads;
            // Forwards through LinuxSystemCalls, since a call through Sys would come back to this
            // lambda without end.
            return linux_host::LinuxSystemCalls.getdents64(fd, buffer, size);
        };
    }
};

// The names DosFindFirst and DosFindNext give for `spec`, or its code.
std::vector<std::string> Found(const std::string& spec, APIRET* code = nullptr, FILEFINDBUF3* first = nullptr) {
    std::vector<std::string> names;
    HDIR h = HDIR_CREATE;
    FILEFINDBUF3 e;
    // One entry is asked for at a time, because e has room for a single record.
    std::uint32_t count = 1;
    const APIRET rc = Host.DosFindFirst(spec.c_str(), &h, 0x37, &e, sizeof e, &count, FIL_STANDARD);
    // Stored before the early return, so a failed search still reports its code beside the empty
    // list.
    if (code != nullptr) *code = rc;
    if (rc != NO_ERROR) return names;
    // Copied now, as DosFindNext writes later entries into the same record.
    if (first != nullptr) *first = e;
    // DosFindFirst has already delivered an entry, so it is added before the next one is
    // requested.
    do names.push_back(e.achName);
    while (Host.DosFindNext(h, &e, sizeof e, &count) == NO_ERROR);
    Host.DosFindClose(h);
    return names;
}

TEST(SingleLookup, ASearchForAPlainNameReadsNoDirectory) {
    scratch::TempDir dir;
    // Creates f0 to f49. Just f0 to f9 have a single character after the f, which gives the ten
    // matches for "f?" below.
    for (int i = 0; i < 50; ++i) {
        std::string name = "f";
        dir.File(name += std::to_string(i));
    }
    const std::string sub = dir.Dir("sub");
    ASSERT_EQ(symlink("nowhere", (dir.path + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink("sub", (dir.path + "/linked").c_str()), 0);
    // Installed after the files and links are made, so the count starts with the lookups.
    CountedReads reads;
    APIRET rc = 0;
    FILEFINDBUF3 e{};
    EXPECT_EQ(Found(dir.path + "/f7", &rc, &e), std::vector<std::string>{"f7"});
    EXPECT_EQ(e.attrFile, FILE_ARCHIVED);
    EXPECT_EQ(Found(dir.path + "/dangling", &rc, &e), std::vector<std::string>{"dangling"});
    EXPECT_TRUE(e.isLink);
    EXPECT_EQ(Found(dir.path + "/linked", &rc, &e), std::vector<std::string>{"linked"});
    EXPECT_TRUE(e.isLink);
    EXPECT_EQ(e.attrFile & FILE_DIRECTORY, FILE_DIRECTORY);
    struct stat st;
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    // For a link that resolves, the record keeps the link's name and isLink, but its attributes
    // and identity come from the target. stat on sub supplies the numbers to compare.
    EXPECT_EQ(e.identity, (FileIdentity{st.st_dev, st.st_ino}));
    ASSERT_EQ(stat(dir.path.c_str(), &st), 0);
    EXPECT_EQ(e.directory, (FileIdentity{st.st_dev, st.st_ino}));
    EXPECT_EQ(Found(dir.path + "/.", &rc), std::vector<std::string>{"."});
    // A missing last part ends the search with no more files, whereas a missing folder before it
    // gives path not found.
    EXPECT_TRUE(Found(dir.path + "/none", &rc).empty());
    EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
    EXPECT_TRUE(Found(dir.path + "/missing/f7", &rc).empty());
    EXPECT_EQ(rc, ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(directoryReads, 0);
    // A wildcard still reads the directory, and a plain name read alone is not
    // kept for a wildcard search that follows while another is open.
    HDIR outer = HDIR_CREATE;
    std::uint32_t count = 1;
    ASSERT_EQ(Host.DosFindFirst((dir.path + "/*").c_str(), &outer, 0x37, &e, sizeof e, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_GT(directoryReads, 0);
    EXPECT_EQ(Found(dir.path + "/f7"), std::vector<std::string>{"f7"});
    // Were the lone f7 record reused here, the search would give one name instead of ten.
    EXPECT_EQ(Found(dir.path + "/f?").size(), 10u);
    Host.DosFindClose(outer);
}

TEST(SingleLookup, TheStandardLevelOfAName) {
    scratch::TempDir dir;
    const std::string file = dir.File("file");
    ASSERT_EQ(symlink("nowhere", (dir.path + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink("file", (dir.path + "/linked").c_str()), 0);
    // With this entry present, "a?b" in the table would succeed if the question mark were taken as
    // a wildcard.
    dir.File("a*b");
    struct Case {
        std::string name;
        APIRET code;
    };
    // Codes depend on where the lookup stops: a missing last part is file not found, a missing
    // folder or a plain file used as one is path not found. The name of 300 characters exceeds the
    // 255 bytes Linux file systems commonly allow.
    const Case cases[] = {
        {file, NO_ERROR},
        {dir.path + "/dangling", NO_ERROR},
        {dir.path + "/linked", NO_ERROR},
        {dir.path + "/a*b", NO_ERROR},
        {dir.path + "/a?b", ERROR_FILE_NOT_FOUND},  // literally, no wildcard
        {dir.path + "/*", ERROR_FILE_NOT_FOUND},
        {dir.path + "/none", ERROR_FILE_NOT_FOUND},
        {dir.path + "/missing/x", ERROR_PATH_NOT_FOUND},
        {file + "/below", ERROR_PATH_NOT_FOUND},
        {dir.path + "/" + std::string(300, 'n'), ERROR_FILENAME_EXCED_RANGE},
        {"", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        FILESTATUS3 info{};
        EXPECT_EQ(Host.DosQueryPathInfo(c.name.c_str(), FIL_STANDARD, &info, sizeof info), c.code) << c.name;
    }
    FILESTATUS3 info{};
    ASSERT_EQ(Host.DosQueryPathInfo((dir.path + "/linked").c_str(), FIL_STANDARD, &info, sizeof info), NO_ERROR);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(info.identity, (FileIdentity{st.st_dev, st.st_ino}));  // the target's
    // The size also tells target from link: lstat would report 4 for the link, the length of its
    // text "file".
    EXPECT_EQ(info.cbFile, 1u);
    EXPECT_EQ(info.attrFile, FILE_ARCHIVED);
    // A buffer one byte short of the record is refused.
    EXPECT_EQ(Host.DosQueryPathInfo(file.c_str(), FIL_STANDARD, &info, sizeof info - 1), ERROR_INVALID_PARAMETER);
}

}  // namespace
