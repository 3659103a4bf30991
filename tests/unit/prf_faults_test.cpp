// SPDX-License-Identifier: MIT
// Injected faults under the profiles: every call of a method of the SQLite
// file layer failing in turn during a write, a query and the first write of a
// new profile, and failing system calls around them. A write either takes
// effect whole or not at all: the profile passes SQLite's integrity check,
// holds the old value after a write that gave FALSE and the new one after one
// that gave TRUE, keeps its other data, leaves no journal beside it, and the
// connection goes on working.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/linux/profiles/prf_vfs.h"
#include "host/profile_records.h"
#include "support/faults.h"
#include "support/profile_faults.h"
#include "support/scratch.h"

namespace {

using faults::Layer;

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// What another program sees in the file: "ok" and the value of a/k, or why not.
struct Seen {
    std::string integrity;
    std::string value;
    std::string other;
};

Seen Look(const std::string& path) {
    Seen seen{"<not opened>", "-", "-"};
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return seen;
    }
    auto text = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        std::string out = "-";
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            out.assign(static_cast<const char*>(sqlite3_column_blob(s, 0)),
                       static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        sqlite3_finalize(s);
        return out;
    };
    seen.integrity = text("PRAGMA integrity_check");
    seen.value = text("SELECT value FROM keys WHERE app = CAST('a' AS BLOB) AND key = CAST('k' AS BLOB)");
    seen.other = text("SELECT value FROM keys WHERE app = CAST('a' AS BLOB) AND key = CAST('other' AS BLOB)");
    sqlite3_close(db);
    return seen;
}

class ProfileFaults : public ::testing::Test {
  protected:
    scratch::TempDir dir;
    std::string file;
    scratch::Env user{"VORMELAK_USER_PROFILE", dir.path + "/user.ini"};
    scratch::Env system{"VORMELAK_SYSTEM_PROFILE", dir.path + "/system.ini"};

    void SetUp() override {
        file = dir.path + "/p.ini";
        const HINI h = Open();
        ASSERT_NE(h, 0);
        ASSERT_TRUE(Write(h, "k", "old"));
        ASSERT_TRUE(Write(h, "other", "keep"));
        Host.PrfCloseProfile(h);
    }

    HINI Open() const { return Host.PrfOpenProfile(1, file.c_str()); }

    static bool Write(HINI h, const char* key, const std::string& value) {
        return Host.PrfWriteProfileData(h, "a", key, value.data(), static_cast<std::uint32_t>(value.size()));
    }

    static bool Query(HINI h, const char* key, std::string& value) {
        char buffer[256];
        std::uint32_t size = sizeof buffer;
        if (!Host.PrfQueryProfileData(h, "a", key, buffer, &size)) return false;
        value.assign(buffer, size);
        return true;
    }

    // The value of a/k through the service, with no fault set.
    std::string Value() const {
        const HINI h = Open();
        std::string value = "<not opened>";
        if (h != 0 && !Query(h, "k", value)) value = "<not found>";
        Host.PrfCloseProfile(h);
        return value;
    }

    // Puts a/k back to "old" through the service; the connection still works.
    void Reset() const {
        const HINI h = Open();
        EXPECT_NE(h, 0);
        EXPECT_TRUE(Write(h, "k", "old")) << "the connection works again";
        Host.PrfCloseProfile(h);
    }
};

// The codes each method is failed with: what an I/O error, a full disk, a
// refused permission and a lack of memory make of it, and a short read.
std::vector<int> CodesFor(const char* method) {
    std::vector<int> codes;
    for (const int error : {EIO, ENOSPC, EACCES, ENOMEM}) {
        const int code = faults::ProfileCode(method, error);
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    if (std::strcmp(method, "xRead") == 0) codes.push_back(SQLITE_IOERR_SHORT_READ);
    return codes;
}

TEST_F(ProfileFaults, AWriteTakesEffectWholeOrNotAtAll) {
    const std::vector<int> before = faults::Settled();
    unsigned runs = 0;
    for (const char* method : linux_host::ProfileCallNames()) {
        for (const int code : CodesFor(method)) {
            SCOPED_TRACE(std::string(method) + " answering " + std::to_string(code));
            bool written = false;
            const unsigned calls = faults::FailEachCall(
                Layer::ProfileFiles, method, code,
                [&] {
                    const HINI h = Open();
                    written = h != 0 && Write(h, "k", "new");
                    Host.PrfCloseProfile(h);
                },
                [&](unsigned nth) {
                    ++runs;
                    const std::string expected = written ? "new" : "old";
                    EXPECT_EQ(Value(), expected) << "call " << nth;
                    const Seen seen = Look(file);
                    EXPECT_EQ(seen.integrity, "ok") << "call " << nth;
                    EXPECT_EQ(seen.value, expected) << "call " << nth;
                    EXPECT_EQ(seen.other, "keep") << "call " << nth;
                    EXPECT_FALSE(Exists(file + "-journal")) << "call " << nth;
                    Reset();
                    EXPECT_EQ(faults::Settled(), before) << "call " << nth;
                });
            if (std::strcmp(method, "xWrite") == 0 || std::strcmp(method, "xSync") == 0) {
                EXPECT_GT(calls, 0u) << "a write reaches the file";
            }
        }
    }
    EXPECT_GT(runs, 50u);
}

TEST_F(ProfileFaults, AQueryGivesTheRightAnswerOrNone) {
    const std::vector<int> before = faults::Settled();
    for (const char* method : linux_host::ProfileCallNames()) {
        for (const int code : CodesFor(method)) {
            SCOPED_TRACE(std::string(method) + " answering " + std::to_string(code));
            bool found = false, listed = false;
            std::string value;
            std::vector<std::string> keys;
            faults::FailEachCall(
                Layer::ProfileFiles, method, code,
                [&] {
                    const HINI h = Open();
                    found = h != 0 && Query(h, "k", value);
                    char buffer[256];
                    std::uint32_t size = sizeof buffer;
                    listed = h != 0 && Host.PrfQueryProfileData(h, "a", nullptr, buffer, &size);
                    keys.clear();
                    for (std::uint32_t at = 0; listed && at + 1 < size; at += keys.back().size() + 1)
                        keys.emplace_back(buffer + at);
                    Host.PrfCloseProfile(h);
                },
                [&](unsigned nth) {
                    if (found) {
                        EXPECT_EQ(value, "old") << "call " << nth;
                    }
                    if (listed) {
                        EXPECT_EQ(keys, (std::vector<std::string>{"k", "other"})) << "call " << nth;
                    }
                    EXPECT_EQ(Value(), "old") << "call " << nth;
                    EXPECT_EQ(faults::Settled(), before) << "call " << nth;
                });
        }
    }
    EXPECT_EQ(Look(file).integrity, "ok");
}

TEST_F(ProfileFaults, TheFirstWriteOfANewProfileMakesAWholeOneOrNone) {
    file = dir.path + "/new/p.ini";
    const std::vector<int> before = faults::Settled();
    const auto check = [&](bool written, const std::string& where) {
        if (written) {
            EXPECT_EQ(Value(), "v") << where;
        } else if (Exists(file)) {
            // What a failed first write may leave is an empty profile.
            struct stat st;
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            if (st.st_size > 0) {
                EXPECT_EQ(Look(file).integrity, "ok") << where;
            }
            EXPECT_EQ(Value(), "<not found>") << where;
        }
        EXPECT_FALSE(Exists(file + "-journal")) << where;
        EXPECT_EQ(faults::Settled(), before) << where;
        // The next run starts without the file.
        unlink(file.c_str());
    };
    const auto firstWrite = [&](bool& written) {
        const HINI h = Open();
        written = h != 0 && Write(h, "k", "v");
        Host.PrfCloseProfile(h);
    };
    for (const char* method : linux_host::ProfileCallNames()) {
        for (const int code : CodesFor(method)) {
            const std::string where = std::string(method) + " answering " + std::to_string(code);
            bool written = false;
            faults::FailEachCall(
                Layer::ProfileFiles, method, code, [&] { firstWrite(written); },
                [&](unsigned nth) { check(written, where + ", call " + std::to_string(nth)); });
        }
    }
    for (const char* call : {"mkdirat", "fchmodat", "openat", "fchmod", "close", "fstatat", "read"}) {
        for (const int error : {EIO, ENOSPC, EACCES}) {
            const std::string where = std::string(call) + " " + std::strerror(error);
            bool written = false;
            faults::FailEachCall(
                Layer::SystemCalls, call, error, [&] { firstWrite(written); },
                [&](unsigned nth) { check(written, where + ", call " + std::to_string(nth)); });
        }
    }
}

TEST_F(ProfileFaults, AFileThatCannotBeReadIsNeverHandedToSQLite) {
    // A database of another program, in WAL mode: opened by SQLite it would
    // gain files beside it. When its header cannot be read it is refused.
    const std::string foreign = dir.path + "/foreign.db";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    struct stat was;
    ASSERT_EQ(stat(foreign.c_str(), &was), 0);
    for (const int error : {EIO, EISDIR, ENOMEM}) {
        SCOPED_TRACE(std::strerror(error));
        const faults::SystemCall fault("read", 1, error);
        const HINI h = Host.PrfOpenProfile(1, foreign.c_str());
        EXPECT_EQ(h, 0);
        Host.PrfCloseProfile(h);
    }
    struct stat is;
    ASSERT_EQ(stat(foreign.c_str(), &is), 0);
    EXPECT_EQ(is.st_size, was.st_size);
    EXPECT_EQ(is.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    EXPECT_FALSE(Exists(foreign + "-wal"));
    EXPECT_FALSE(Exists(foreign + "-shm"));
}

TEST_F(ProfileFaults, AProfileThatCannotBeLookedAtIsNotWritten) {
    const std::vector<int> before = faults::Settled();
    for (const int error : {EIO, EACCES, ENOMEM}) {
        SCOPED_TRACE(std::strerror(error));
        const HINI h = Open();
        ASSERT_NE(h, 0);
        std::string value;
        ASSERT_TRUE(Query(h, "k", value));  // the connection is open and up to date
        {
            const faults::SystemCall fault("fstatat", 1, error);
            EXPECT_FALSE(Write(h, "k", "new"));
        }
        EXPECT_TRUE(Query(h, "k", value));
        EXPECT_EQ(value, "old");
        Host.PrfCloseProfile(h);
        EXPECT_EQ(faults::Settled(), before);
    }
}

}  // namespace
