// SPDX-License-Identifier: MIT
// Injected faults, family by family: each case makes one call of the system
// or of the profiles' file layer fail and says what the service must answer
// and what must be as it was afterwards. Every case also holds the process to
// the descriptors it had before (the profile connections the host keeps open
// on purpose closed first).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/drive_records.h"
#include "host/file_records.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/files/dos_drives.h"
#include "host/request_records.h"
#include "support/fake_rexx.h"
#include "support/faults.h"
#include "support/scratch.h"

// A SystemCall object makes the nth call of a named system function fail with a chosen errno while
// it lives, and the tests check what the Host entries or the Rexx functions above them answer.
// Most tests walk a table whose rows name the call, the error and the expected code. The usual
// round is to build a scratch directory, note the open descriptors, run one step with the fault in
// a block of its own, and then compare code, files, attributes and descriptors. The block matters:
// the checks make system calls themselves and must run after the fault has gone. Failed or Counted
// shows that the fault was really met, since a row whose call is not made would otherwise prove
// nothing.
extern "C" RexxFunctionHandler SYSFILETREE, SYSGETEA, SYSPUTEA;

namespace {

using faults::SystemCall;

// ---- files ----

constexpr std::uint32_t ReadDenyWrite = OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY;
// Denies others both reading and writing, where ReadDenyWrite lets other readers in.
constexpr std::uint32_t WriteExclusive = OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE;

std::string Contents(const std::string& path) {
    std::string out;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file answers with a text of its own, so that it cannot be taken for an empty one.
    if (fd < 0) return "<missing>";
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return out;
}

bool Exists(const std::string& path) {
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Opens the existing file `path` to read it, denying others the right to write.
APIRET OpenToRead(const std::string& path, HFILE& h) {
    std::uint32_t action = 0;
    return Host.DosOpen(path.c_str(), &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, ReadDenyWrite, nullptr);
}

// What a file case does: open the existing file and read it whole, create a
// new one (empty or with a size), replace the existing one, or read or query
// an open handle.
enum class FileStep { OpenAndRead, Create, CreateSized, Replace, Read, Query };

struct FileFault {
    const char* call;
    // Counted from 1, as the calls are made while the fault is set.
    unsigned nth;
    int error;
    FileStep step;
    APIRET code;
};

// The code of the step, run on "keep" (holding "kept text") and "new" (absent).
APIRET RunFileStep(FileStep step, const std::string& keep, const std::string& fresh, std::string& read) {
    HFILE h = -1;
    std::uint32_t action = 0;
    // Shares h and action with the cases below and hides the system's open inside this function,
    // so the steps go through Host.
    const auto open = [&](const std::string& name, std::uint32_t flags, std::uint32_t mode, std::uint64_t size) {
        return Host.DosOpen(name.c_str(), &h, &action, size, FILE_NORMAL, flags, mode, nullptr);
    };
    const auto readAll = [&] {
        // The nine bytes of "kept text" fit into one read, so the second read is the one that
        // finds the end. A fault on read number 2 therefore strikes after the whole text has
        // arrived.
        char buffer[64];
        std::uint32_t got = 0;
        APIRET rc;
        while ((rc = Host.DosRead(h, buffer, sizeof buffer, &got)) == NO_ERROR && got > 0) read.append(buffer, got);
        return rc;
    };
    switch (step) {
        case FileStep::OpenAndRead: {
            // A failed open leaves no handle, so there is nothing to close on this way out.
            if (APIRET rc = OpenToRead(keep, h); rc != NO_ERROR) return rc;
            const APIRET rc = readAll();
            // The result of the close is dropped, which is why the row with a failing close still
            // expects NO_ERROR.
            Host.DosClose(h);
            return rc;
        }
        case FileStep::Create:
        case FileStep::CreateSized: {
            // A size other than zero is what brings ftruncate into play for a new file; an empty
            // one is made without needing it.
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
    // Rows with EINTR expect NO_ERROR although the call did fail once: the host has to make the
    // call again. The same applies to openat, flock, read and ftruncate. EWOULDBLOCK from flock
    // means that another holder has the lock and becomes a sharing violation, while ENOLCK is a
    // general failure.
    const FileFault cases[] = {
        {"openat", 1, EIO, FileStep::OpenAndRead, ERROR_GEN_FAILURE},
        {"openat", 1, EACCES, FileStep::OpenAndRead, ERROR_ACCESS_DENIED},
        {"openat", 1, ENOENT, FileStep::OpenAndRead, ERROR_FILE_NOT_FOUND},
        {"openat", 1, EMFILE, FileStep::OpenAndRead, ERROR_GEN_FAILURE},
        {"openat", 1, ENOMEM, FileStep::OpenAndRead, ERROR_NOT_ENOUGH_MEMORY},
        {"openat", 1, EINTR, FileStep::OpenAndRead, NO_ERROR},
        {"fstat", 1, EIO, FileStep::OpenAndRead, ERROR_GEN_FAILURE},
        {"flock", 1, EWOULDBLOCK, FileStep::OpenAndRead, ERROR_SHARING_VIOLATION},
        {"flock", 1, ENOLCK, FileStep::OpenAndRead, ERROR_GEN_FAILURE},
        {"flock", 1, EINTR, FileStep::OpenAndRead, NO_ERROR},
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
        // A new directory for each row, so that a file left by one row cannot help or spoil the
        // next.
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
            // Lives for the step alone; Contents and Exists below also open and look at files and
            // must not meet the fault.
            const SystemCall fault(c.call, c.nth, c.error);
            rc = RunFileStep(c.step, keep, fresh, read);
            EXPECT_EQ(fault.Failed(), 1u) << "the fault was not reached";
        }
        EXPECT_EQ(rc, c.code);
        EXPECT_EQ(faults::Descriptors(), before);
        // The existing file is whole; a new one exists only when made.
        const bool made = rc == NO_ERROR && (c.step == FileStep::Create || c.step == FileStep::CreateSized);
        const bool emptied = rc == NO_ERROR && c.step == FileStep::Replace;
        // This also fixes an order for Replace: the sharing violation from flock must come before
        // the file is emptied, or the text would be lost to a caller who was refused.
        EXPECT_EQ(Contents(keep), emptied ? "" : "kept text");
        EXPECT_EQ(Exists(fresh), made);
        if (made && c.step == FileStep::CreateSized) {
            EXPECT_EQ(Contents(fresh).size(), 4096u);
        }
        if (c.step == FileStep::OpenAndRead && rc == NO_ERROR) {
            // A read repeated after EINTR must neither lose nor double any bytes.
            EXPECT_EQ(read, "kept text");
        }
    }
}

TEST(FileFaults, AnOpenFileHasNoFlagThatChangesHowItIsRead) {
    scratch::TempDir d;
    const std::string keep = d.File("keep");
    HFILE h = -1;
    ASSERT_EQ(OpenToRead(keep, h), NO_ERROR);
    // None of the flags that change how the file is read or written was set.
    const int flags = fcntl(static_cast<int>(h), F_GETFL);
    EXPECT_EQ(flags & (O_APPEND | O_DIRECT | O_ASYNC | O_NOATIME | O_SYNC), 0) << std::hex << flags;
    char buffer[4];
    std::uint32_t got = 0;
    EXPECT_EQ(Host.DosRead(h, buffer, sizeof buffer, &got), NO_ERROR);
    // The file made by the scratch directory holds a single byte, so a four-byte request gets one.
    EXPECT_EQ(got, 1u);
    Host.DosClose(h);
}

TEST(FileFaults, AnOpenFilesAttributesComeFromTheNameItWasOpenedBy) {
    scratch::TempDir d;
    const std::string hidden = d.File(".hidden"), plain = d.File("plain");
    HFILE h = -1;
    FILESTATUS3 info{};
    ASSERT_EQ(OpenToRead(hidden, h), NO_ERROR);
    {
        // The name is not looked up again.
        const SystemCall fault("readlinkat", 1, EACCES);
        EXPECT_EQ(Host.DosQueryFileInfo(h, FIL_STANDARD, &info, sizeof info), NO_ERROR);
        // The fault is set but not met: the count of 0 proves that the query worked from what was
        // noted at the open.
        EXPECT_EQ(fault.Counted(), 0u);
    }
    EXPECT_EQ(info.attrFile & FILE_HIDDEN, FILE_HIDDEN);
    // A handle closed some other way and reused for another file is not
    // taken for the file it was.
    ASSERT_EQ(close(static_cast<int>(h)), 0);
    const int fd = open(plain.c_str(), O_RDONLY | O_CLOEXEC);
    // open gives the lowest free number, so the number just closed comes back for another file.
    // Any note the host still keeps under that number now describes the wrong file.
    ASSERT_EQ(fd, static_cast<int>(h));
    EXPECT_EQ(Host.DosQueryFileInfo(fd, FIL_STANDARD, &info, sizeof info), NO_ERROR);
    EXPECT_EQ(info.attrFile & FILE_HIDDEN, 0u);
    // DosClose must also accept a descriptor that was opened without the host.
    EXPECT_EQ(Host.DosClose(fd), NO_ERROR);
}

TEST(FileFaults, ReadAndQueryOfAnOpenHandle) {
    scratch::TempDir d;
    const std::string keep = d.File("keep");
    HFILE h = -1;
    ASSERT_EQ(OpenToRead(keep, h), NO_ERROR);
    char buffer[8];
    // Starts at a value no read here could give, so that the zero below shows that the failed read
    // set it.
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
    // The failed read must not have moved the position: the file's one byte is still there to be
    // read.
    EXPECT_EQ(Host.DosRead(h, buffer, sizeof buffer, &got), NO_ERROR);
    EXPECT_EQ(got, 1u);
    {
        const SystemCall fault("close", 1, EIO);
        // The error is reported, but the descriptor has to be gone. A caller that tried the close
        // again could close a number already given to another file.
        EXPECT_EQ(Host.DosClose(h), ERROR_GEN_FAILURE);
    }
    EXPECT_EQ(fcntl(static_cast<int>(h), F_GETFD), -1) << "the handle is closed all the same";
}

// ---- directory search ----

// The names a search of `spec` lists (without "." and ".."), and its code.
APIRET Listing(const std::string& spec, std::vector<std::string>& names) {
    names.clear();
    HDIR h = HDIR_CREATE;
    FILEFINDBUF3 entry;
    // One entry is asked for at a time, so a single FILEFINDBUF3 is enough.
    std::uint32_t count = 1;
    const APIRET rc = Host.DosFindFirst(spec.c_str(), &h, 0x37, &entry, sizeof entry, &count, FIL_STANDARD);
    if (rc != NO_ERROR) return rc;
    do {
        if (std::strcmp(entry.achName, ".") != 0 && std::strcmp(entry.achName, "..") != 0)
            names.push_back(entry.achName);
        // The count is both request and answer, so it is set again before each DosFindNext.
        count = 1;
    } while (Host.DosFindNext(h, &entry, sizeof entry, &count) == NO_ERROR);
    // DosFindNext ending for whatever reason counts as the end of the listing, so a failure after
    // the first entries does not show in the code returned.
    EXPECT_EQ(Host.DosFindClose(h), NO_ERROR);
    return NO_ERROR;
}

struct SearchScene {
    scratch::TempDir d;
    std::string spec;
    // In the order in which the search must give them; the tests compare order as well as content.
    const std::vector<std::string> all = {".hidden", "a", "b", "c", "sub"};
    SearchScene() {
        for (const char* f : {".hidden", "a", "b", "c"}) d.File(f);
        d.Dir("sub");
        spec = d.path + "/*";
        std::vector<std::string> names;
        // Run without a fault, so that whatever the first search sets up is not counted against a
        // later one or taken for a leaked descriptor.
        EXPECT_EQ(Listing(spec, names), NO_ERROR);  // the first search of the process sets itself up
        EXPECT_EQ(names, all);
    }
};

TEST(SearchFaults, ADirectoryThatCannotBeReadGivesItsCode) {
    struct Case {
        const char* call;
        unsigned nth;
        int error;
        APIRET code;
    };
    // ENOENT for the directory gives ERROR_PATH_NOT_FOUND, where opening a file gives
    // ERROR_FILE_NOT_FOUND for the same errno. A failure of the first getdents64 fails the search,
    // as no entry has been read by then.
    const Case cases[] = {
        {"openat", 1, EACCES, ERROR_ACCESS_DENIED},
        {"openat", 1, ENOENT, ERROR_PATH_NOT_FOUND},
        {"openat", 1, EMFILE, ERROR_GEN_FAILURE},
        {"openat", 1, ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {"openat", 1, EINTR, NO_ERROR},
        {"getdents64", 1, EIO, ERROR_GEN_FAILURE},
        {"getdents64", 1, ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {"getdents64", 2, EIO, NO_ERROR},  // after the only batch: the entries read stand
        {"close", 1, EIO, NO_ERROR},
    };
    SearchScene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.nth) + " " + std::strerror(c.error));
        const std::vector<int> before = faults::Descriptors();
        std::vector<std::string> names;
        {
            const SystemCall fault(c.call, c.nth, c.error);
            EXPECT_EQ(Listing(scene.spec, names), c.code);
            EXPECT_EQ(fault.Failed(), 1u);
        }
        // Listing clears the names first, so a search that fails to start must leave none.
        EXPECT_EQ(names, c.code == NO_ERROR ? scene.all : std::vector<std::string>{});
        EXPECT_EQ(faults::Descriptors(), before);
        EXPECT_EQ(Listing(scene.spec, names), NO_ERROR);  // and the next search sees everything
        EXPECT_EQ(names, scene.all);
    }
}

TEST(SearchFaults, AnEntryThatCannotBeDescribedIsLeftOutAndTheSearchGoesOn) {
    SearchScene scene;
    for (const int error : {EIO, ENOENT, EACCES, ENOMEM}) {
        SCOPED_TRACE(std::strerror(error));
        const std::vector<int> before = faults::Descriptors();
        std::vector<std::string> names;
        APIRET rc = NO_ERROR;
        // The listing is run again with a later fstatat failing each time, and the check after
        // each run gets the number of the failed call. The result is the number of calls covered.
        const unsigned calls = faults::FailEachCall(
            faults::Layer::SystemCalls, "fstatat", error, [&] { rc = Listing(scene.spec, names); },
            [&](unsigned nth) {
                EXPECT_EQ(rc, NO_ERROR) << nth;
                // At most the one entry is missing; the others come in order.
                std::vector<std::string> rest = scene.all;
                // Finds the first place where the names found part from the full list and drops
                // that one entry from what is expected. If b is missing, the names are .hidden, a,
                // c, sub; at index 2 "c" differs from "b", b is dropped and the rest must agree. A
                // second missing entry or a changed order still fails.
                for (std::size_t i = 0; i < rest.size(); ++i) {
                    if (i >= names.size() || names[i] != rest[i]) {
                        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
                        break;
                    }
                }
                EXPECT_EQ(names, rest) << nth;
                EXPECT_EQ(faults::Descriptors(), before) << nth;
            });
        // At least one call for each of the five entries; fewer would mean that some entry was not
        // tried with a failure.
        EXPECT_GE(calls, scene.all.size());
    }
}

TEST(SearchFaults, AnAttributeThatCannotBeReadCountsAsAbsent) {
    SearchScene scene;
    // One file carries a stored word, so the failing read also strikes where there is an attribute
    // to lose. The 16 is the length of the text without its closing zero.
    ASSERT_EQ(setxattr((scene.d.path + "/b").c_str(), "user.vormelak.attrib", "0x04 0.000000000", 16, 0), 0);
    std::vector<std::string> names;
    const std::vector<int> before = faults::Descriptors();
    const unsigned calls = faults::FailEachCall(
        faults::Layer::SystemCalls, "getxattrat", EIO, [&] { EXPECT_EQ(Listing(scene.spec, names), NO_ERROR); },
        [&](unsigned nth) {
            EXPECT_EQ(names, scene.all) << nth;
            EXPECT_EQ(faults::Descriptors(), before) << nth;
        });
    // Where the kernel has no getxattrat the attribute is read by its path.
    if (calls == 0) {
        // The same sweep over the other call, so that one of the two covers the attribute read on
        // whatever kernel runs the test.
        faults::FailEachCall(
            faults::Layer::SystemCalls, "getxattr", EIO, [&] { EXPECT_EQ(Listing(scene.spec, names), NO_ERROR); },
            [&](unsigned nth) { EXPECT_EQ(names, scene.all) << nth; });
    }
}

// The names a search with the host's own flags finds, and the calls of
// `entry` it made.
std::vector<std::string> FlaggedListing(const std::string& spec, std::uint32_t flags, const char* entry,
                                        unsigned& calls, std::uint32_t* subAttributes = nullptr) {
    std::vector<std::string> names;
    // A fault set for the millionth call is not reached by a search of seven names, so the object
    // merely counts.
    const SystemCall counter(entry, 1000000, EIO);
    HDIR h = HDIR_CREATE;
    FILEFINDBUF3 found;
    std::uint32_t count = 1;
    if (Host.DosFindFirst(spec.c_str(), &h, 0x37 | flags, &found, sizeof found, &count, FIL_STANDARD) == NO_ERROR) {
        do {
            names.push_back(found.achName);
            // Written only when "sub" turns up, so the caller's value stands if the search leaves
            // it out.
            if (subAttributes != nullptr && names.back() == "sub") *subAttributes = found.attrFile;
            count = 1;
        } while (Host.DosFindNext(h, &found, sizeof found, &count) == NO_ERROR);
        EXPECT_EQ(Host.DosFindClose(h), NO_ERROR);
    }
    // Read after the handle is closed, so that the count covers the whole search.
    calls = counter.Counted();
    return names;
}

TEST(SearchFaults, WhatASearchLeavesOutIsNotLookedAt) {
    SearchScene scene;
    const std::string sub = scene.d.path + "/sub";
    // The directory is marked hidden in its stored word alone; its name has no dot. The hidden bit
    // can thus come from nowhere but the attribute.
    ASSERT_EQ(setxattr(sub.c_str(), "user.vormelak.attrib", "0x02 0.000000000", 16, 0), 0);
    const std::vector<std::string> files = {".hidden", "a", "b", "c"};
    unsigned calls = 0;
    // Without flags: the dot names too, and every entry read by name.
    EXPECT_EQ(FlaggedListing(scene.spec, 0, "fstatat", calls).size(), scene.all.size() + 2);
    EXPECT_EQ(FlaggedListing(scene.spec, FIND_NO_DOT_NAMES, "fstatat", calls), scene.all);
    // Five entries and five calls: the dot names are dropped without being looked at.
    EXPECT_EQ(calls, scene.all.size());
    // A search for files only does not look at a directory.
    EXPECT_EQ(FlaggedListing(scene.spec, FIND_NO_DOT_NAMES | FIND_NO_DIRECTORIES, "fstatat", calls), files);
    // Four calls for four files, so "sub" was passed over before any call was spent on it.
    EXPECT_EQ(calls, files.size());
    // Bare directories: found, with no stored attribute read for them.
    std::uint32_t word = 0;
    unsigned at = 0, byPath = 0;
    EXPECT_EQ(FlaggedListing(scene.spec, FIND_NO_DOT_NAMES | FIND_BARE_DIRECTORIES, "getxattrat", at, &word),
              scene.all);
    FlaggedListing(scene.spec, FIND_NO_DOT_NAMES | FIND_BARE_DIRECTORIES, "getxattr", byPath);
    // Which of the two calls reads the attribute depends on the kernel, so each is counted in a
    // search of its own and the sum is checked: one read for each of the four files and none for
    // the directory.
    EXPECT_EQ(at + byPath, files.size());
    // Only these two bits are compared: the directory bit is set and the hidden bit is clear,
    // although the stored word has it.
    EXPECT_EQ(word & (FILE_DIRECTORY | FILE_HIDDEN), FILE_DIRECTORY);
    // Without the flag the directory's stored word shows.
    FlaggedListing(scene.spec, FIND_NO_DOT_NAMES, "getxattrat", at, &word);
    EXPECT_EQ(word & (FILE_DIRECTORY | FILE_HIDDEN), FILE_DIRECTORY | FILE_HIDDEN);
}

// ---- attributes ----

constexpr const char* AttributeName = "user.vormelak.attrib";

mode_t ModeOf(const std::string& path) {
    struct stat st;
    // The mask drops the file type and keeps the permission bits, so the result can be compared
    // with 0644 or 0444 directly.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The attribute's text, or "-" when the file has none.
std::string StoredOf(const std::string& path) {
    char value[128];
    // Reads the attribute straight from the system, so the check does not depend on the code under
    // test.
    const ssize_t n = getxattr(path.c_str(), AttributeName, value, sizeof value);
    return n < 0 ? "-" : std::string(value, static_cast<std::size_t>(n));
}

// Gives a file the stored word `word`, valid for its present modification time.
void Store(const std::string& path, unsigned word) {
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    char text[64];
    // Builds the word in hexadecimal and then the modification time, with the nanoseconds padded
    // to nine digits. Hidden, for instance, is stored as "0x02 " followed by seconds, a dot and
    // nine digits.
    const int n = std::snprintf(text, sizeof text, "0x%02X %lld.%09ld", word, static_cast<long long>(st.st_mtim.tv_sec),
                                st.st_mtim.tv_nsec);
    // A failing ASSERT leaves this function only; the test that called it goes on.
    ASSERT_EQ(setxattr(path.c_str(), AttributeName, text, static_cast<std::size_t>(n), 0), 0);
}

// A fault to set for one step only.
struct Fault {
    // Null stands for no fault, which is what the default argument of SetAttributes gives.
    const char* call = nullptr;
    unsigned nth = 0;
    int error = 0;
};

// Sets the attribute word of `path` as SysFileTree does: opened for reading,
// denying others, the standard level read, changed and written; `fault` holds
// while the word is written. With `refused`, the first write of the attribute
// is refused for want of write permission, as Linux refuses it to an owner who
// is not root, so that the change lends the owner the write bit.
APIRET SetAttributes(const std::string& path, std::uint32_t word, const Fault& fault = {}, bool refused = false) {
    HFILE h = -1;
    std::uint32_t action = 0;
    APIRET rc = Host.DosOpen(path.c_str(), &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                             OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READONLY, nullptr);
    if (rc != NO_ERROR) return rc;
    // The whole record is read and only the attribute word is replaced, so the times written back
    // are those the file already has.
    FILESTATUS3 info{};
    rc = Host.DosQueryFileInfo(h, FIL_STANDARD, &info, sizeof info);
    if (rc == NO_ERROR) {
        info.attrFile = word;
        // Declared outside the block of the second fault so that both hold during one write. The
        // refused fsetxattr makes the host lend the write bit, and the other fault can then strike
        // that very fchmod.
        std::optional<SystemCall> refusal;
        if (refused) refusal.emplace("fsetxattr", 1, EACCES);
        if (fault.call != nullptr) {
            // Set after the file has been opened and queried, so its count starts with the first
            // call DosSetFileInfo makes.
            const SystemCall failing(fault.call, fault.nth, fault.error);
            rc = Host.DosSetFileInfo(h, FIL_STANDARD, &info, sizeof info);
            EXPECT_EQ(failing.Failed(), 1u) << "the fault was not reached";
        } else {
            rc = Host.DosSetFileInfo(h, FIL_STANDARD, &info, sizeof info);
        }
        if (refusal) {
            EXPECT_EQ(refusal->Failed(), 1u) << "the write was not refused";
        }
    }
    // Closed on failure as well; the code returned is that of the query or the write, not of the
    // close.
    Host.DosClose(h);
    return rc;
}

constexpr std::uint32_t A = FILE_ARCHIVED, H = FILE_HIDDEN, R = FILE_READONLY, S = FILE_SYSTEM;

TEST(AttributeFaults, AChangeThatFailsHalfwayIsUndone) {
    struct Case {
        const char* what;
        mode_t mode;
        // Signed, so that -1 can mean a file without the attribute, which differs from a stored
        // word of 0.
        int stored;  // the stored word, -1 for none
        std::uint32_t wanted;
        const char* call;
        unsigned nth;
        int error;
        APIRET code;
        bool refused = false;  // the first write of the attribute is refused for want of permission
    };
    // fstat #1 reads the file's data, #2 and #3 frame the write of the
    // attribute; fgetxattr #1 reads the word, #2 the text to put back; fchmod #1
    // is the first permission change, #2 the one that puts it back.
    const Case cases[] = {
        {"the standard level cannot be read", 0644, -1, A | H, "fstat", 1, EIO, ERROR_GEN_FAILURE},
        {"hidden set, disk full", 0644, -1, A | H, "fsetxattr", 1, ENOSPC, ERROR_DISK_FULL},
        {"hidden set, no attributes here", 0644, -1, A | H, "fsetxattr", 1, ENOTSUP, ERROR_EAS_NOT_SUPPORTED},
        {"hidden set, written but not confirmed", 0644, -1, A | H, "fstat", 3, EIO, ERROR_GEN_FAILURE},
        {"hidden and read-only set, permission refused", 0644, -1, A | H | R, "fchmod", 1, EIO, ERROR_GEN_FAILURE},
        {"read-only set, permission refused", 0644, -1, A | R, "fchmod", 1, EPERM, ERROR_ACCESS_DENIED},
        {"read-only cleared, permission refused", 0444, -1, A | H, "fchmod", 1, EPERM, ERROR_ACCESS_DENIED},
        {"read-only cleared, disk full", 0444, -1, A | H, "fsetxattr", 1, ENOSPC, ERROR_DISK_FULL},
        {"read-only cleared, not confirmed", 0444, -1, A | H, "fstat", 3, EIO, ERROR_GEN_FAILURE},
        {"read-only kept, lending refused", 0444, -1, A | H | R, "fchmod", 1, EPERM, ERROR_ACCESS_DENIED, true},
        {"read-only kept, disk full", 0444, -1, A | H | R, "fsetxattr", 1, ENOSPC, ERROR_DISK_FULL},
        {"read-only kept, not confirmed", 0444, -1, A | H | R, "fstat", 3, EIO, ERROR_GEN_FAILURE},
        {"stored word kept, read-only refused", 0644, H, A | H | R, "fchmod", 1, EIO, ERROR_GEN_FAILURE},
        {"stored word kept, disk full", 0644, H, H | S, "fsetxattr", 1, ENOSPC, ERROR_DISK_FULL},
        {"stored word cannot be read back", 0644, H, H | S | R, "fgetxattr", 2, EIO, ERROR_GEN_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::TempDir d;
        const std::string file = d.File("f");
        // Stored before the mode is set, because a file made 0444 would refuse the attribute to an
        // owner who is not root. chmod leaves the modification time alone, so the stored time
        // still matches.
        if (c.stored >= 0) Store(file, static_cast<unsigned>(c.stored));
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        // The exact text is kept, time included: undoing must put back the old attribute, not
        // merely an equal word.
        const std::string stored = StoredOf(file);
        const std::vector<int> before = faults::Descriptors();
        EXPECT_EQ(SetAttributes(file, c.wanted, {c.call, c.nth, c.error}, c.refused), c.code);
        EXPECT_EQ(ModeOf(file), c.mode);
        EXPECT_EQ(StoredOf(file), stored);
        EXPECT_EQ(faults::Descriptors(), before);
        // And without the fault the same change is made.
        EXPECT_EQ(SetAttributes(file, c.wanted), NO_ERROR);
        // Setting read-only takes away all the write bits, 0644 to 0444; clearing it gives back
        // the owner's alone, 0444 to 0644.
        EXPECT_EQ(ModeOf(file), (c.wanted & R) != 0 ? (c.mode & 0555) : (c.mode | 0200));
    }
}

TEST(AttributeFaults, WhenThePermissionCannotBeGivenBackTheAttributeIsStillPutBack) {
    // The one step that cannot be undone: a read-only file lends its owner the
    // write permission for the write of the attribute, and giving it back fails.
    scratch::TempDir d;
    const std::string file = d.File("f");
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    // The first fchmod lends the write bit and succeeds; the second, which should take it back,
    // fails.
    EXPECT_EQ(SetAttributes(file, A | H | R, {"fchmod", 2, EIO}, true), ERROR_GEN_FAILURE);
    EXPECT_EQ(StoredOf(file), "-");
    // 0444 with the lent owner bit 0200 still on it is 0644.
    EXPECT_EQ(ModeOf(file), 0644u);
}

TEST(AttributeFaults, SysFileTreeShowsTheAttributesAFailedChangeLeft) {
    scratch::TempDir d;
    const std::string file = d.File("f");
    fake::Rexx().Reset();
    {
        // Spans both calls. The first only lists and writes no attribute, so the fault is still
        // waiting when the second tries to set hidden.
        const SystemCall fault("fsetxattr", 1, ENOSPC);
        ASSERT_EQ(fake::Call(SYSFILETREE, {file, "s", "FO"}).code, 0u);
        // Drops what the plain listing assigned, so that the two assignments counted below come
        // from the changing call.
        fake::Rexx().Reset();
        ASSERT_EQ(fake::Call(SYSFILETREE, {file, "s", "FT", fake::Omitted, "**+**"}).code, 0u);
    }
    ASSERT_EQ(fake::Rexx().assignments.size(), 2u);
    // Five characters from position 28 hold the attribute letters of the line. The change to
    // hidden failed, so just the archive letter shows, and the call as a whole still succeeds.
    EXPECT_EQ(fake::Rexx().assignments[0].value.substr(28, 5), "A----");
    EXPECT_EQ(StoredOf(file), "-");
}

// ---- extended attributes ----

std::string NoteOf(const std::string& path) {
    char value[64];
    const ssize_t n = getxattr(path.c_str(), "user.note", value, sizeof value);
    // The dash separates a missing attribute from an empty one.
    return n < 0 ? "-" : std::string(value, static_cast<std::size_t>(n));
}

TEST(ExtendedAttributeFaults, EachFailureGivesItsCodeAndTheValueStays) {
    struct Case {
        RexxFunctionHandler* entry;
        const char* value;  // SysPutEA's value; null for SysGetEA
        const char* call;
        unsigned nth;
        int error;
        const char* result;
        const char* after;     // user.note afterwards
        const char* variable;  // what SysGetEA assigned, null for nothing
    };
    // The results are the decimal text of the service codes: 112 for a full disk, 32 for a sharing
    // violation, 5 for access denied. ENODATA counts as success both ways: removing an absent
    // attribute gives 0, and reading one gives 0 with an empty value assigned. The value has
    // already been written when close fails, so that row expects "new".
    const Case cases[] = {
        {SYSPUTEA, "new", "fsetxattr", 1, ENOSPC, "112", "old", nullptr},
        {SYSPUTEA, "new", "fsetxattr", 1, EIO, "31", "old", nullptr},
        {SYSPUTEA, "new", "fsetxattr", 1, ENOTSUP, "282", "old", nullptr},
        {SYSPUTEA, "new", "fsetxattr", 1, E2BIG, "254", "old", nullptr},
        {SYSPUTEA, "new", "fsetxattr", 1, EPERM, "5", "old", nullptr},
        {SYSPUTEA, "new", "openat", 1, EACCES, "5", "old", nullptr},
        {SYSPUTEA, "new", "flock", 1, EWOULDBLOCK, "32", "old", nullptr},
        {SYSPUTEA, "new", "close", 1, EIO, "0", "new", nullptr},
        {SYSPUTEA, "", "fremovexattr", 1, EIO, "31", "old", nullptr},
        {SYSPUTEA, "", "fremovexattr", 1, ENODATA, "0", "old", nullptr},  // removing an absent one
        {SYSGETEA, nullptr, "fgetxattr", 1, EIO, "31", "old", nullptr},
        {SYSGETEA, nullptr, "fgetxattr", 1, ENOTSUP, "282", "old", nullptr},
        {SYSGETEA, nullptr, "fgetxattr", 1, ENODATA, "0", "old", ""},
        {SYSGETEA, nullptr, "fgetxattr", 1, ERANGE, "111", "old", nullptr},
        {SYSGETEA, nullptr, "openat", 1, EACCES, "5", "old", nullptr},
        {SYSGETEA, nullptr, "flock", 1, EWOULDBLOCK, "32", "old", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value != nullptr ? "SysPutEA " : "SysGetEA ") + c.call + " " +
                     std::strerror(c.error));
        scratch::TempDir d;
        const std::string file = d.File("f");
        ASSERT_EQ(setxattr(file.c_str(), "user.note", "old", 3, 0), 0);
        fake::Rexx().Reset();
        const std::vector<int> before = faults::Descriptors();
        fake::CallResult r;
        {
            const SystemCall fault(c.call, c.nth, c.error);
            // The third argument has two meanings: the value to store for SysPutEA, the name of
            // the variable to fill for SysGetEA.
            r = c.value != nullptr ? fake::Call(c.entry, {file, "note", std::string(c.value)})
                                   : fake::Call(c.entry, {file, "note", "var"});
            EXPECT_EQ(fault.Failed(), 1u) << "the fault was not reached";
        }
        // The call itself succeeds for the interpreter; the failure travels in the result text.
        EXPECT_EQ(r.code, 0u);
        EXPECT_EQ(r.text, c.result);
        EXPECT_EQ(NoteOf(file), c.after);
        EXPECT_EQ(faults::Descriptors(), before);
        // Null and the empty text differ here: null means that the variable was not touched, ""
        // that it was set to nothing.
        if (c.variable == nullptr) {
            EXPECT_TRUE(fake::Rexx().assignments.empty());
        } else {
            ASSERT_EQ(fake::Rexx().assignments.size(), 1u);
            EXPECT_EQ(fake::Rexx().assignments[0].value, c.variable);
        }
    }
}

// ---- file and directory requests ----

TEST(RequestFaults, EachFailureGivesItsCodeAndChangesNothing) {
    enum Request { Delete, MakeDirectory, RemoveDirectory };
    struct Case {
        Request request;
        const char* call;
        int error;
        APIRET code;
    };
    // Removing a file and removing a directory both go through unlinkat, so both are listed with
    // it. EBUSY becomes a sharing violation for either.
    const Case cases[] = {
        {Delete, "unlinkat", EACCES, ERROR_ACCESS_DENIED},
        {Delete, "unlinkat", EBUSY, ERROR_SHARING_VIOLATION},
        {Delete, "unlinkat", EROFS, ERROR_WRITE_PROTECT},
        {Delete, "unlinkat", EIO, ERROR_GEN_FAILURE},
        {Delete, "unlinkat", ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {MakeDirectory, "mkdirat", ENOSPC, ERROR_DISK_FULL},
        {MakeDirectory, "mkdirat", EDQUOT, ERROR_DISK_FULL},
        {MakeDirectory, "mkdirat", EROFS, ERROR_WRITE_PROTECT},
        {MakeDirectory, "mkdirat", EACCES, ERROR_ACCESS_DENIED},
        {MakeDirectory, "mkdirat", EIO, ERROR_GEN_FAILURE},
        {RemoveDirectory, "unlinkat", EBUSY, ERROR_SHARING_VIOLATION},
        {RemoveDirectory, "unlinkat", EACCES, ERROR_ACCESS_DENIED},
        {RemoveDirectory, "unlinkat", EIO, ERROR_GEN_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.request) + " " + c.call + " " + std::strerror(c.error));
        scratch::TempDir d;
        // Each request has a target of its own: the file to delete, the directory to remove and a
        // name not yet taken for the directory to make.
        const std::string file = d.File("file"), dir = d.Dir("dir"), fresh = d.path + "/fresh";
        const std::vector<int> before = faults::Descriptors();
        APIRET rc;
        {
            const SystemCall fault(c.call, 1, c.error);
            rc = c.request == Delete          ? Host.DosDelete(file.c_str())
                 : c.request == MakeDirectory ? Host.DosCreateDir(fresh.c_str(), nullptr)
                                              : Host.DosDeleteDir(dir.c_str());
            EXPECT_EQ(fault.Failed(), 1u) << "the fault was not reached";
        }
        EXPECT_EQ(rc, c.code);
        // All three are checked whatever the request was, so a request that struck the wrong
        // target would show as well.
        EXPECT_TRUE(Exists(file));
        EXPECT_TRUE(Exists(dir));
        EXPECT_FALSE(Exists(fresh));
        EXPECT_EQ(faults::Descriptors(), before);
    }
}

TEST(RequestFaults, ASearchAlongAPathPassesOverADirectoryItCannotLookInto) {
    scratch::TempDir d;
    const std::string first = d.Dir("first"), second = d.Dir("second");
    d.File("first/tool");
    d.File("second/tool");
    // Both directories hold a "tool", so without the fault the one in first would be found.
    const scratch::Env list("VORMELAK_FAULT_PATH", first + ":" + second);
    const scratch::Cwd cwd(d.path);
    char found[256];
    {
        // The current directory is looked at first, then the first directory.
        const SystemCall fault("fstatat", 2, EACCES);
        // The first fstatat looks in the current directory, which has no "tool"; the second, for
        // first/tool, is refused; the third finds second/tool. The refusal must not end the search
        // or become its code.
        ASSERT_EQ(Host.DosSearchPath(7, "VORMELAK_FAULT_PATH", "tool", found, sizeof found), NO_ERROR);
    }
    EXPECT_EQ(std::string(found), second + "/tool");
}

TEST(RequestFaults, TheTimeOfDayThatCannotBeReadIsAFailure) {
    DATETIME now{};
    const SystemCall fault("clock_gettime", 1, EINVAL);
    EXPECT_EQ(Host.DosGetDateTime(&now), ERROR_GEN_FAILURE);
}

// ---- drives ----

TEST(DriveFaults, EachFailureOfASpaceQueryGivesItsCode) {
    scratch::TempDir d;
    const std::string network = d.path + "/net";
    fake::HostSwap swap;
    // Static because the replacement for the mount table source is a captureless lambda and could
    // not reach a local variable.
    static std::string mounts;
    // A local root and one nfs4 mount give the test a local and a network drive without depending
    // on the machine's own mounts.
    mounts = "/dev/sda1 / ext4 rw 0 0\nserver:/export " + network + " nfs4 rw 0 0\n";
    linux_host::MountTableSource = [](std::string& text) {
        text = mounts;
        return true;
    };
    // A space query that answers, under the faults.
    linux_host::Sys.statvfs = [](const char*, struct statvfs* st) {
        *st = {};
        // Made-up sizes, so that the free units checked below are known; the network path does not
        // exist as a mount and could not be asked for real.
        st->f_frsize = 4096;
        st->f_blocks = 100;
        st->f_bavail = 10;
        return 0;
    };
    const scratch::Env drives("VORMELAK_DRIVES", nullptr);
    struct Case {
        std::uint32_t drive;  // 3 is C:, 4 the network drive D:
        std::uint32_t level;
        const char* call;
        int error;
        APIRET code;
    };
    // The drive decides what an error means: EIO is a general failure on C: and ERROR_BAD_NET_NAME
    // on the network drive, while EACCES is the same on both. Losing the mount table leaves C:
    // usable but makes D: an invalid drive, since the table is where D: comes from. Without the
    // label links the volume query answers that there is no label.
    const Case cases[] = {
        {3, FSIL_ALLOC, "statvfs", EIO, ERROR_GEN_FAILURE},
        {3, FSIL_ALLOC, "statvfs", EACCES, ERROR_ACCESS_DENIED},
        {3, FSIL_ALLOC, "statvfs", ENOENT, ERROR_PATH_NOT_FOUND},
        {3, FSIL_ALLOC, "statvfs", ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {3, FSIL_ALLOC, "statvfs", EINTR, NO_ERROR},
        {4, FSIL_ALLOC, "statvfs", EIO, ERROR_BAD_NET_NAME},
        {4, FSIL_ALLOC, "statvfs", ESTALE, ERROR_BAD_NET_NAME},
        {4, FSIL_ALLOC, "statvfs", EACCES, ERROR_ACCESS_DENIED},
        {4, FSIL_ALLOC, "statvfs", EINTR, NO_ERROR},
        {3, FSIL_VOLSER, "statvfs", EIO, ERROR_GEN_FAILURE},
        {3, FSIL_VOLSER, "ReadLabelLinks", EIO, ERROR_NO_VOLUME_LABEL},
        {3, FSIL_ALLOC, "ReadMountTable", EIO, NO_ERROR},  // C: is there without the mount table
        {4, FSIL_ALLOC, "ReadMountTable", EIO, ERROR_INVALID_DRIVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.drive) + " " + c.call + " " + std::strerror(c.error));
        const std::vector<int> before = faults::Descriptors();
        FSINFO info{};
        FSALLOCATE allocation{};
        APIRET rc;
        {
            const SystemCall fault(c.call, 1, c.error);
            // The level settles which record is filled, so each level gets a buffer of its own
            // type and size.
            rc = c.level == FSIL_ALLOC ? Host.DosQueryFSInfo(c.drive, c.level, &allocation, sizeof allocation)
                                       : Host.DosQueryFSInfo(c.drive, c.level, &info, sizeof info);
            EXPECT_EQ(fault.Failed(), 1u) << "the fault was not reached";
        }
        EXPECT_EQ(rc, c.code);
        if (rc == NO_ERROR && c.level == FSIL_ALLOC) {
            // Also holds after EINTR, where the answer must come from the repeated call and not
            // from the failed one.
            EXPECT_EQ(allocation.cUnitAvail, 10u);
        }
        EXPECT_EQ(faults::Descriptors(), before);
    }
}

TEST(DriveFaults, TheRawSourcesCloseWhatTheyOpenOnEveryFailure) {
    // The Linux mount table and by-label folder themselves, read for real.
    struct Case {
        bool labels;  // the by-label folder, else the mount table
        const char* call;
        unsigned nth;
        int error;
        bool read;
    };
    // A failing close does not spoil what was already read, and an interrupted read is made again;
    // the other failures make the reader answer false.
    const Case cases[] = {
        {false, "openat", 1, EMFILE, false}, {false, "read", 1, EIO, false},     {false, "read", 1, EINTR, true},
        {false, "close", 1, EIO, true},      {true, "openat", 1, EMFILE, false}, {true, "getdents64", 1, EIO, false},
    };
    std::string text;
    // Read once without a fault: if this machine cannot give its mount table at all, the rows
    // below would say nothing about the faults.
    ASSERT_TRUE(linux_host::ReadMountTable(text));
    std::vector<linux_host::LabelLink> links;
    const bool haveLabels = linux_host::ReadLabelLinks(links);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.labels ? "labels " : "mounts ") + c.call + " " + std::strerror(c.error));
        if (c.labels && !haveLabels) continue;  // no by-label folder on this machine
        const std::vector<int> before = faults::Descriptors();
        bool read;
        {
            const SystemCall fault(c.call, c.nth, c.error);
            // Both are emptied so that what an earlier row read cannot pass for the result of this
            // one.
            text.clear();
            links.clear();
            read = c.labels ? linux_host::ReadLabelLinks(links) : linux_host::ReadMountTable(text);
            EXPECT_EQ(fault.Failed(), 1u) << "the fault was not reached";
        }
        EXPECT_EQ(read, c.read);
        // Read whole: the table holds the mount of /proc it was read from
        // (where / is no mount point, in a chroot, it has no line for /).
        if (!c.labels && read) {
            EXPECT_NE(text.find(" /proc proc "), std::string::npos) << text;
        }
        // Compared for successes and failures alike: a reader that gave up halfway without closing
        // its descriptor would show here as one number too many.
        EXPECT_EQ(faults::Descriptors(), before);
    }
}

}  // namespace
