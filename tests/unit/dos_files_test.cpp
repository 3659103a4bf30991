// SPDX-License-Identifier: MIT
// Opening files: missing names, non-regular files, share modes, reading.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/file_records.h"
#include "support/scratch.h"

namespace {

struct TempDir : scratch::TempDir {
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string p = path + "/" + name;
        const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        return p;
    }
};

constexpr std::uint32_t ReadOnlyDenyWrite = OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY;
constexpr std::uint32_t ReadWriteExclusive =
    OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE;

APIRET Open(const std::string& name, HFILE* h, std::uint32_t mode, std::uint32_t flags = OPEN_ACTION_OPEN_IF_EXISTS) {
    std::uint32_t action = 0;
    return Host.DosOpen(name.c_str(), h, &action, 0, FILE_NORMAL, flags, mode, nullptr);
}

TEST(DosOpen, RefusesWhatIsNotARegularFile) {
    TempDir d;
    ASSERT_EQ(mkfifo((d.path + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((d.path + "/dir").c_str(), 0755), 0);
    ASSERT_EQ(symlink("nowhere", (d.path + "/dangling").c_str()), 0);
    struct Case {
        std::string name;
        APIRET rc;
    };
    const Case cases[] = {
        {d.path + "/missing", ERROR_FILE_NOT_FOUND},
        {d.path + "/nodir/missing", ERROR_PATH_NOT_FOUND},
        {d.path + "/dir", ERROR_ACCESS_DENIED},
        {d.path + "/fifo", ERROR_ACCESS_DENIED},  // and does not block
        {"/dev/null", ERROR_ACCESS_DENIED},
        {d.path + "/dangling", ERROR_FILE_NOT_FOUND},
        {"", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        HFILE h = -1;
        EXPECT_EQ(Open(c.name, &h, ReadOnlyDenyWrite), c.rc) << c.name;
        EXPECT_EQ(Open(c.name, &h, ReadWriteExclusive), c.rc) << c.name;
    }
    // Asked to create what is missing, the same: nothing is made in place of
    // an entry that exists, not even of a dangling link.
    const std::uint32_t orCreate = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW;
    for (const std::string name : {"/dir", "/fifo", "/dangling"}) {
        HFILE h = -1;
        EXPECT_EQ(Open(d.path + name, &h, ReadWriteExclusive, orCreate), ERROR_ACCESS_DENIED) << name;
    }
    HFILE h = -1;
    EXPECT_EQ(Open("/dev/null", &h, ReadWriteExclusive, orCreate), ERROR_ACCESS_DENIED);
    struct stat st;
    EXPECT_NE(lstat((d.path + "/nowhere").c_str(), &st), 0) << "nothing was made through the link";
}

// The share mode is taken before the file is looked at: one refused on what is
// not a regular file still gives 5, as for any such file, not 32.
TEST(DosOpen, ALockedNonRegularFileIsRefusedAsNonRegular) {
    TempDir d;
    ASSERT_EQ(mkdir((d.path + "/dir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((d.path + "/fifo").c_str(), 0644), 0);
    for (const std::string name : {"/dir", "/fifo"}) {
        const int held = open((d.path + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(held, 0) << name;
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0) << name;
        HFILE h = -1;
        EXPECT_EQ(Open(d.path + name, &h, ReadOnlyDenyWrite), ERROR_ACCESS_DENIED) << name;
        close(held);
    }
}

// The size as the open saw it under its share mode, without further reads:
// what a reader of a file others may not write asks for.
TEST(DosQueryFileInfo, SizeAtOpen) {
    TempDir d;
    const std::string file = d.Write("f.txt", "hello");
    HFILE h = -1;
    ASSERT_EQ(Open(file, &h, ReadOnlyDenyWrite), NO_ERROR);
    FILESTATUS3 info;
    std::memset(&info, 0xFF, sizeof info);
    EXPECT_EQ(Host.DosQueryFileInfo(h, FIL_SIZEATOPEN, &info, sizeof info), NO_ERROR);
    EXPECT_EQ(info.cbFile, 5u);
    EXPECT_EQ(info.attrFile, 0u);  // nothing but the size is filled in
    EXPECT_EQ(Host.DosQueryFileInfo(h, FIL_SIZEATOPEN, &info, sizeof info - 1), ERROR_INVALID_PARAMETER);
    Host.DosClose(h);
    ASSERT_EQ(Open(file, &h, ReadWriteExclusive, OPEN_ACTION_REPLACE_IF_EXISTS), NO_ERROR);
    EXPECT_EQ(Host.DosQueryFileInfo(h, FIL_SIZEATOPEN, &info, sizeof info), NO_ERROR);
    EXPECT_EQ(info.cbFile, 0u);  // replaced
    Host.DosClose(h);
    // A descriptor DosOpen did not open: its size now.
    const int fd = open(d.Write("g.txt", "abc").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Host.DosQueryFileInfo(fd, FIL_SIZEATOPEN, &info, sizeof info), NO_ERROR);
    EXPECT_EQ(info.cbFile, 3u);
    close(fd);
}

TEST(DosOpen, ShareModesConflictAndEndWithClose) {
    TempDir d;
    const std::string file = d.Write("f.txt", "hello");
    HFILE a = -1, b = -1, c = -1;
    ASSERT_EQ(Open(file, &a, ReadWriteExclusive), NO_ERROR);
    EXPECT_EQ(Open(file, &b, ReadOnlyDenyWrite), ERROR_SHARING_VIOLATION);
    // Another process asking for an exclusive lock is refused too.
    EXPECT_NE(std::system(("flock -x -n '" + file + "' true").c_str()), 0);
    EXPECT_EQ(Host.DosClose(a), NO_ERROR);
    ASSERT_EQ(Open(file, &b, ReadOnlyDenyWrite), NO_ERROR);
    ASSERT_EQ(Open(file, &c, ReadOnlyDenyWrite), NO_ERROR);  // shared with shared
    EXPECT_EQ(Open(file, &a, ReadWriteExclusive), ERROR_SHARING_VIOLATION);
    Host.DosClose(b);
    Host.DosClose(c);
    EXPECT_EQ(std::system(("flock -x -n '" + file + "' true").c_str()), 0);
}

TEST(DosOpen, ReadsCreatesAndReplaces) {
    TempDir d;
    const std::string file = d.Write("f.txt", "hello");
    HFILE h = -1;
    ASSERT_EQ(Open(d.path + "\\f.txt", &h, ReadOnlyDenyWrite), NO_ERROR);  // either separator
    char buffer[16];
    std::uint32_t got = 0;
    EXPECT_EQ(Host.DosRead(h, buffer, sizeof buffer, &got), NO_ERROR);
    EXPECT_EQ(std::string(buffer, got), "hello");
    EXPECT_EQ(Host.DosRead(h, buffer, sizeof buffer, &got), NO_ERROR);
    EXPECT_EQ(got, 0u);
    FILESTATUS3 info;
    EXPECT_EQ(Host.DosQueryFileInfo(h, FIL_STANDARD, &info, sizeof info), NO_ERROR);
    EXPECT_EQ(info.cbFile, 5u);
    Host.DosClose(h);

    const std::string created = d.path + "/new.txt";
    EXPECT_EQ(Open(created, &h, ReadWriteExclusive), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(Open(created, &h, ReadWriteExclusive, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS), NO_ERROR);
    Host.DosClose(h);
    EXPECT_EQ(access(created.c_str(), F_OK), 0);
    EXPECT_EQ(Open(created, &h, ReadWriteExclusive, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS),
              ERROR_ACCESS_DENIED);
    ASSERT_EQ(Open(file, &h, ReadWriteExclusive, OPEN_ACTION_REPLACE_IF_EXISTS), NO_ERROR);
    EXPECT_EQ(Host.DosQueryFileInfo(h, FIL_STANDARD, &info, sizeof info), NO_ERROR);
    EXPECT_EQ(info.cbFile, 0u);
    Host.DosClose(h);
}

}  // namespace
