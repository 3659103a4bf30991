// SPDX-License-Identifier: MIT
// The profile service on real SQLite files in a temporary directory.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/linux/profiles/prf_profiles.h"
#include "host/profile_records.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

using scratch::ReadAll;
using scratch::WriteAll;

// Drives the profile calls of Host against SQLite files in a temporary directory made for each
// test, and checks the outcome through the service, through separate SQLite connections and in the
// file system. The Profiles fixture points the user and system profile settings into that
// directory, and its Write, Query and List wrap the raw calls and their size arguments. Handles
// from Open are closed by the test, while the predefined ones are used without opening. Later
// tests count the process's descriptors and fork writers, so what stays open in the process
// matters to them.
Names Entries(const std::string& dir) {
    Names out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Keeps the permission bits with setuid, setgid and sticky. A path that cannot be examined gives
// 0, which matches none of the expected modes.
mode_t Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Plays the other program: it works over a connection of its own, closed before it returns. A
// failed ASSERT leaves only this function, so the calling test runs on after it.
void Exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

class Profiles : public ::testing::Test {
  protected:
    scratch::TempDir place{"prf"};
    // Copied from place, so place has to stay declared above it: members are initialised in the
    // order of their declaration.
    std::string dir = place.path;
    std::string user, system;

    // Only the names are set here. Neither cfg nor etc exists yet, so the first write to either
    // profile has to make the directory as well as the file.
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        user = dir + "/cfg/user.ini";
        system = dir + "/etc/system.ini";
        setenv("VORMELAK_USER_PROFILE", user.c_str(), 1);
        setenv("VORMELAK_SYSTEM_PROFILE", system.c_str(), 1);
    }
    // The environment belongs to the whole process, so names left set would send a later test to
    // this test's directory.
    void TearDown() override {
        unsetenv("VORMELAK_USER_PROFILE");
        unsetenv("VORMELAK_SYSTEM_PROFILE");
    }

    HINI Open(const std::string& name) { return Host.PrfOpenProfile(1, name.c_str()); }

    // The data pointer of a std::string is not null even when the string is empty, so this helper
    // stores a value and does not delete. Tests delete by passing nullptr to the service
    // themselves.
    static bool Write(HINI h, const char* app, const char* key, const std::string& value) {
        return Host.PrfWriteProfileData(h, app, key, value.data(), static_cast<std::uint32_t>(value.size()));
    }
    // The size goes in as the buffer's capacity and comes back as the length of the value. The
    // buffer has room for the longest value the service takes, and the caller's string is left
    // alone when the query fails.
    static bool Query(HINI h, const char* app, const char* key, std::string& value) {
        std::vector<char> buffer(65535);
        std::uint32_t size = 65535;
        if (!Host.PrfQueryProfileData(h, app, key, buffer.data(), &size)) return false;
        value.assign(buffer.data(), size);
        return true;
    }
    // A name list as names; false when the service refused it.
    static bool List(HINI h, const char* app, Names& names, std::uint32_t capacity = 65535) {
        std::vector<char> buffer(capacity);
        std::uint32_t size = capacity;
        // Cleared before the query, so a refused listing leaves no names from an earlier one.
        names.clear();
        if (!Host.PrfQueryProfileData(h, app, nullptr, buffer.data(), &size)) return false;
        EXPECT_GE(size, 1u);
        EXPECT_EQ(buffer[size - 1], 0) << "the list ends with an empty name";
        // Each name ends in a NUL and an empty name closes the list. For "k1\0k2\0\0" the size is
        // 7: the loop reads at 0 and 3, then stops at 6 because 6 + 1 is not below 7. An empty
        // list has size 1 and yields no names.
        for (std::uint32_t at = 0; at + 1 < size; at += names.back().size() + 1) names.emplace_back(buffer.data() + at);
        return true;
    }
};

TEST_F(Profiles, NamesListInTheOrderFirstWritten) {
    const std::string file = dir + "/order.ini";
    const HINI h = Open(file);
    ASSERT_NE(h, 0);
    for (const char* key : {"k1", "k2", "k3"}) ASSERT_TRUE(Write(h, "a", key, "v"));
    ASSERT_TRUE(Write(h, "b", "x", "v"));
    ASSERT_TRUE(Write(h, "a", "k1", "new"));  // an update keeps its place
    Names names;
    ASSERT_TRUE(List(h, "a", names));
    EXPECT_EQ(names, (Names{"k1", "k2", "k3"}));
    // A null value deletes the key, and a null key further down deletes the whole application.
    ASSERT_TRUE(Host.PrfWriteProfileData(h, "a", "k1", nullptr, 0));
    ASSERT_TRUE(Write(h, "a", "k1", "again"));  // deleted and rewritten: last
    ASSERT_TRUE(List(h, "a", names));
    EXPECT_EQ(names, (Names{"k2", "k3", "k1"}));

    // With a null application name the list holds the applications instead of the keys of one.
    ASSERT_TRUE(List(h, nullptr, names));
    EXPECT_EQ(names, (Names{"a", "b"}));
    // Deleting one key of an application leaves it in its place.
    ASSERT_TRUE(Host.PrfWriteProfileData(h, "a", "k2", nullptr, 0));
    ASSERT_TRUE(List(h, nullptr, names));
    EXPECT_EQ(names, (Names{"a", "b"}));
    // Its last key gone, the application is gone; written again it comes last.
    ASSERT_TRUE(Host.PrfWriteProfileData(h, "a", "k3", nullptr, 0));
    ASSERT_TRUE(Host.PrfWriteProfileData(h, "a", "k1", nullptr, 0));
    ASSERT_TRUE(List(h, nullptr, names));
    EXPECT_EQ(names, (Names{"b"}));
    // An application whose last key went is refused, not answered with an empty list.
    EXPECT_FALSE(List(h, "a", names)) << "no such application";
    ASSERT_TRUE(Write(h, "a", "k", "v"));
    ASSERT_TRUE(List(h, nullptr, names));
    EXPECT_EQ(names, (Names{"b", "a"}));
    // Deleting an application takes all its keys.
    ASSERT_TRUE(Write(h, "b", "y", "v"));
    ASSERT_TRUE(Host.PrfWriteProfileData(h, "b", nullptr, nullptr, 0));
    std::string value;
    EXPECT_FALSE(Query(h, "b", "x", value));
    ASSERT_TRUE(List(h, nullptr, names));
    EXPECT_EQ(names, (Names{"a"}));
    EXPECT_TRUE(Host.PrfCloseProfile(h));
}

TEST_F(Profiles, AMissingFileIsCreatedOnTheFirstWriteOnly) {
    // Two directory levels are missing, so the first write has to make both, and the modes of both
    // are checked below.
    const std::string file = dir + "/new/sub/p.ini";
    const HINI h = Open(file);
    ASSERT_NE(h, 0) << "opening a missing file succeeds";
    std::string value;
    Names names;
    EXPECT_FALSE(Query(h, "a", "k", value));
    // With no file even the list of applications fails, unlike an empty file, whose list succeeds
    // with no names in it.
    EXPECT_FALSE(List(h, nullptr, names));
    EXPECT_FALSE(List(h, "a", names));
    // Deleting what is not there counts as success, even with no file behind the handle.
    EXPECT_TRUE(Host.PrfWriteProfileData(h, "a", "k", nullptr, 0));
    EXPECT_TRUE(Host.PrfWriteProfileData(h, "a", nullptr, nullptr, 0));
    EXPECT_FALSE(fs::exists(dir + "/new")) << "no query or deletion creates anything";
    // The handle was opened while the file was missing, and the same handle now creates it and
    // goes on to read from it.
    ASSERT_TRUE(Write(h, "a", "k", "v"));
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(Mode(dir + "/new"), 0700u);
    EXPECT_EQ(Mode(dir + "/new/sub"), 0700u);
    EXPECT_EQ(Entries(dir + "/new/sub"), (Names{"p.ini"})) << "no journal stays beside it";
    ASSERT_TRUE(Query(h, "a", "k", value));
    EXPECT_EQ(value, "v");
    Host.PrfCloseProfile(h);
}

TEST_F(Profiles, TheSystemProfileIsCreatedReadableByAll) {
    // System profile files are made 0644 in a 0755 directory, user ones 0600 in 0700, so the mode
    // depends on which profile is written.
    ASSERT_TRUE(Write(HINI_SYSTEMPROFILE, "a", "k", "v"));
    EXPECT_EQ(Mode(system), 0644u);
    EXPECT_EQ(Mode(dir + "/etc"), 0755u);
    ASSERT_TRUE(Write(HINI_USERPROFILE, "a", "k", "v"));
    EXPECT_EQ(Mode(user), 0600u);
    EXPECT_EQ(Mode(dir + "/cfg"), 0700u);
}

TEST_F(Profiles, FilesThatAreNoProfileAreRefusedAndLeftAsTheyWere) {
    const std::string db = dir + "/other.db";
    Exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
    const std::string wal = dir + "/wal.db";
    // SQLite puts -wal and -shm files beside a database in this mode when it uses it, so merely
    // trying the file could leave traces. The comparison of directory entries below would show
    // them.
    Exec(wal, "PRAGMA journal_mode = WAL; CREATE TABLE t(x);");
    const std::string text = dir + "/text.ini";
    WriteAll(text, "[app]\nkey=value\n");
    const std::string random = dir + "/random.ini";
    std::string bytes;
    // A fixed formula instead of a random source, so the bytes are the same in every run. The
    // largest product, 4999 * 7919, still fits an int.
    for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>((i * 7919) >> 3));
    WriteAll(random, bytes);
    const std::string tiny = dir + "/tiny.ini";
    // One byte is shorter than any SQLite header, yet the file is not empty, so it must not pass
    // for the empty profile that is accepted elsewhere.
    WriteAll(tiny, "x");
    fs::create_directory(dir + "/adir");

    // Taken once all the samples are in place, so whatever differs afterwards came from the
    // attempts to open them.
    const Names before = Entries(dir);
    for (const std::string& file : {db, wal, text, random, tiny, dir + "/adir"}) {
        const std::string content = fs::is_directory(file) ? "" : ReadAll(file);
        EXPECT_EQ(Open(file), 0) << file;
        if (!fs::is_directory(file)) {
            EXPECT_EQ(ReadAll(file), content) << file;
        }
    }
    EXPECT_EQ(Entries(dir), before) << "nothing appears beside them";

    // The user profile itself being a text file: refused, unchanged.
    fs::create_directories(dir + "/cfg");
    WriteAll(user, "not a profile");
    std::string value;
    // A predefined handle has no open call that could fail, so the refusal has to come from the
    // write and the query themselves.
    EXPECT_FALSE(Write(HINI_USERPROFILE, "a", "k", "v"));
    EXPECT_FALSE(Query(HINI_USERPROFILE, "a", "k", value));
    EXPECT_EQ(ReadAll(user), "not a profile");
}

TEST_F(Profiles, AnEmptyFileIsAnEmptyProfile) {
    const std::string file = dir + "/empty.ini";
    WriteAll(file, "");
    const HINI h = Open(file);
    // An existing file of zero bytes opens and lists as a profile without applications, and the
    // first write turns it into a working one.
    ASSERT_NE(h, 0);
    Names names{"x"};
    ASSERT_TRUE(List(h, nullptr, names));
    EXPECT_TRUE(names.empty());
    ASSERT_TRUE(Write(h, "a", "k", "v"));
    std::string value;
    ASSERT_TRUE(Query(h, "a", "k", value));
    EXPECT_EQ(value, "v");
    Host.PrfCloseProfile(h);
}

TEST_F(Profiles, ValuesKeepTheirBytesUpTo65535) {
    const HINI h = Open(dir + "/v.ini");
    std::string value;
    // The length is given because a string built from the bare literal would end at the first NUL.
    // The value has NULs inside and at its end, and both must survive.
    const std::string withNuls("a\0b\0", 4);
    ASSERT_TRUE(Write(h, "app", "nuls", withNuls));
    ASSERT_TRUE(Query(h, "app", "nuls", value));
    EXPECT_EQ(value, withNuls);
    const std::string longest(65535, '\xff');
    ASSERT_TRUE(Write(h, "app", "long", longest));
    ASSERT_TRUE(Query(h, "app", "long", value));
    EXPECT_EQ(value, longest);
    // One byte over the limit is refused outright, not cut to 65535, and the old value stays.
    EXPECT_FALSE(Write(h, "app", "long", std::string(65536, 'x'))) << "could never be read back";
    ASSERT_TRUE(Query(h, "app", "long", value));
    EXPECT_EQ(value, longest) << "the refused write changed nothing";
    // Names with quotes and SQL in them are just names.
    const char* nasty = "x'); DROP TABLE keys; --";
    ASSERT_TRUE(Write(h, nasty, nasty, "safe"));
    ASSERT_TRUE(Query(h, nasty, nasty, value));
    EXPECT_EQ(value, "safe");
    // An earlier key still answers, so the table outlived a name that contains a DROP TABLE
    // statement.
    ASSERT_TRUE(Query(h, "app", "nuls", value));
    // Empty names cannot be listed, so they are not written.
    EXPECT_FALSE(Write(h, "", "k", "v"));
    // In a list an empty name marks the end, so an empty key would cut off whatever came after it.
    // That is why application and key are both checked.
    EXPECT_FALSE(Write(h, "app", "", "v"));
    EXPECT_FALSE(Query(h, "app", "", value));
    Host.PrfCloseProfile(h);
}

TEST_F(Profiles, AListLongerThanTheBufferHoldsWholeNames) {
    const std::string file = dir + "/many.ini";
    const HINI h = Open(file);
    // This write makes the file and its tables, which the direct inserts below depend on.
    ASSERT_TRUE(Write(h, "seed", "k", "v"));
    // 1,000 keys of 99 bytes: 100,000 bytes of list, more than a query holds.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // One transaction around all the inserts spares a commit to disk for each row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 1000; ++i) {
        char key[100];
        // Four digits and 95 letters make 99 characters, which with the NUL fill key exactly. The
        // digits let the check below tell which names came back and in what order.
        std::snprintf(key, sizeof key, "%04d%s", i, std::string(95, 'k').c_str());
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO keys(app, key, value) VALUES (CAST('big' AS BLOB), ?1, x'00')", -1, &s,
                           nullptr);
        // The bound length of 99 leaves out the NUL, because stored names are blobs without a
        // terminator.
        sqlite3_bind_blob(s, 1, key, 99, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }
    // Applications have a table of their own, so the keys alone are not enough for a proper
    // application. The same call then commits everything.
    sqlite3_exec(db, "INSERT INTO apps(name) VALUES (CAST('big' AS BLOB)); COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Names names;
    ASSERT_TRUE(List(h, "big", names));
    // Of 65535 bytes one is kept for the closing empty name. The other 65534 hold 655 names of 100
    // bytes each with their NUL, and the 34 bytes left over stay unused instead of holding part of
    // a name.
    ASSERT_EQ(names.size(), 65534u / 100u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].size(), 99u);
        // The names are the first 655 in the order of insertion, so the list is cut at its end and
        // has no gaps.
        EXPECT_EQ(std::stoi(names[i].substr(0, 4)), static_cast<int>(i));
    }
    // Here 249 bytes remain beside the closing empty name, enough for two names of 100 bytes but
    // not three. The call still succeeds with the shorter list.
    ASSERT_TRUE(List(h, "big", names, 250));
    EXPECT_EQ(names.size(), 2u);
    Host.PrfCloseProfile(h);
}

TEST_F(Profiles, BothProfilesTogether) {
    ASSERT_TRUE(Write(HINI_SYSTEMPROFILE, "shared", "k", "system"));
    ASSERT_TRUE(Write(HINI_SYSTEMPROFILE, "sys", "k", "v"));
    ASSERT_TRUE(Write(HINI_SYSTEMPROFILE, "both", "s", "v"));
    // Key b is put in both profiles so that the merged list can show it once only.
    ASSERT_TRUE(Write(HINI_SYSTEMPROFILE, "both", "b", "v"));
    ASSERT_TRUE(Write(HINI_PROFILE, "shared", "k", "user"));  // writes go to the user profile
    ASSERT_TRUE(Write(HINI_USERPROFILE, "both", "u", "v"));
    ASSERT_TRUE(Write(HINI_USERPROFILE, "both", "b", "v"));
    std::string value;
    ASSERT_TRUE(Query(HINI_PROFILE, "shared", "k", value));
    EXPECT_EQ(value, "user") << "the user profile first";
    ASSERT_TRUE(Query(HINI_PROFILE, "sys", "k", value));
    EXPECT_EQ(value, "v") << "then the system profile";
    ASSERT_TRUE(Query(HINI_SYSTEMPROFILE, "shared", "k", value));
    EXPECT_EQ(value, "system");
    Names names;
    ASSERT_TRUE(List(HINI_PROFILE, nullptr, names));
    // The user profile's names come first in their own order, then those of the system profile not
    // yet listed: shared and both, then sys.
    EXPECT_EQ(names, (Names{"shared", "both", "sys"}));
    ASSERT_TRUE(List(HINI_PROFILE, "both", names));
    // The user profile gives u and b. The system profile has s and b, and only s is new.
    EXPECT_EQ(names, (Names{"u", "b", "s"}));
    ASSERT_TRUE(List(HINI_PROFILE, "sys", names));
    EXPECT_EQ(names, (Names{"k"}));
    // A merged listing fails only when neither profile has the application: sys, known to the
    // system profile alone, was listed above.
    EXPECT_FALSE(List(HINI_PROFILE, "nowhere", names));
}

TEST_F(Profiles, AChangeByAnotherConnectionIsSeenByTheNextCall) {
    const std::string file = dir + "/shared.ini";
    HINI h = Open(file);
    ASSERT_TRUE(Write(h, "a", "k", "mine"));
    std::string value;
    ASSERT_TRUE(Query(h, "a", "k", value));
    Host.PrfCloseProfile(h);

    // No handle is open now, but the service may still hold a connection for the file. The value
    // read next must come from the file and not from anything remembered.
    Exec(file, "UPDATE keys SET value = CAST('theirs' AS BLOB)");
    h = Open(file);
    ASSERT_TRUE(Query(h, "a", "k", value));
    EXPECT_EQ(value, "theirs");
    Exec(file, "UPDATE keys SET value = CAST('again' AS BLOB)");
    ASSERT_TRUE(Query(h, "a", "k", value)) << "also on a handle held open";
    EXPECT_EQ(value, "again");
    Host.PrfCloseProfile(h);

    // Replaced by another profile file.
    const std::string other = dir + "/other.ini";
    const HINI o = Open(other);
    ASSERT_TRUE(Write(o, "a", "k", "replacement"));
    Host.PrfCloseProfile(o);
    // After the rename the path names a different file, while a connection opened earlier would
    // still be on the old one. The next open has to notice that and not answer "again".
    fs::rename(other, file);
    h = Open(file);
    ASSERT_TRUE(Query(h, "a", "k", value));
    EXPECT_EQ(value, "replacement");
    Host.PrfCloseProfile(h);

    // Removed: queries fail, and the next write creates it afresh.
    fs::remove(file);
    // Opening succeeds for a missing file, so the removal shows only in the query that follows.
    h = Open(file);
    EXPECT_FALSE(Query(h, "a", "k", value));
    ASSERT_TRUE(Write(h, "a", "k2", "fresh"));
    Names names;
    ASSERT_TRUE(List(h, "a", names));
    // The old key k is absent, so the write went to a new file and not to the removed one through
    // a kept connection.
    EXPECT_EQ(names, (Names{"k2"}));
    Host.PrfCloseProfile(h);

    // The user profile through its predefined handle likewise.
    ASSERT_TRUE(Write(HINI_USERPROFILE, "a", "k", "1"));
    Exec(user, "UPDATE keys SET value = CAST('2' AS BLOB)");
    ASSERT_TRUE(Query(HINI_USERPROFILE, "a", "k", value));
    EXPECT_EQ(value, "2");
}

TEST_F(Profiles, QueryProfileReportsTheTwoNames) {
    char u[256], s[256];
    // Each buffer size stands before its buffer, first for the user profile and then for the
    // system profile.
    PRFPROFILE names{256, u, 256, s};
    ASSERT_TRUE(Host.PrfQueryProfile(1, &names));
    EXPECT_EQ(std::string(u), user);
    EXPECT_EQ(std::string(s), system);
    unsetenv("VORMELAK_USER_PROFILE");
    unsetenv("VORMELAK_SYSTEM_PROFILE");
    // With both settings gone, the user name follows XDG_CONFIG_HOME, while the system name is a
    // fixed path under /etc.
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    ASSERT_TRUE(Host.PrfQueryProfile(1, &names));
    EXPECT_STREQ(u, "/xdg/vormelak/user.ini");
    EXPECT_STREQ(s, "/etc/vormelak/system.ini");
    // Next in line is .config under HOME. The check is skipped when HOME is not set, since the
    // expected name could not be built.
    unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(Host.PrfQueryProfile(1, &names));
    if (home != nullptr) {
        EXPECT_EQ(std::string(u), std::string(home) + "/.config/vormelak/user.ini");
    }
    // Five bytes cannot hold the user name, and the call fails instead of giving a shortened one.
    names.cchUserName = 5;
    EXPECT_FALSE(Host.PrfQueryProfile(1, &names)) << "a name longer than its buffer";
}

// The iteration itself holds a descriptor on the directory, so each count includes that one. It
// cancels out when two counts are subtracted.
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST_F(Profiles, OnlyAFewIdleProfilesStayOpen) {
    const int before = OpenDescriptors();
    for (int i = 0; i < 40; ++i) {
        const HINI h = Open(dir + "/p" + std::to_string(i) + ".ini");
        ASSERT_TRUE(Write(h, "a", "k", std::to_string(i)));
        Host.PrfCloseProfile(h);
    }
    // Each open SQLite database holds at least one descriptor, so keeping all forty would go well
    // past this bound. It is taken against the count before the loop because the process has other
    // files open.
    EXPECT_LE(OpenDescriptors() - before, 16 + 2);
    for (int i : {0, 39}) {  // closed long ago, and the latest
        const HINI h = Open(dir + "/p" + std::to_string(i) + ".ini");
        std::string value;
        ASSERT_TRUE(Query(h, "a", "k", value));
        // The right value from both ends shows that closing an idle connection loses no data and
        // that it is reopened on demand.
        EXPECT_EQ(value, std::to_string(i));
        Host.PrfCloseProfile(h);
    }
}

TEST_F(Profiles, Handles) {
    // Closing a predefined handle succeeds though nothing was opened for it; an ordinary handle
    // can be closed just once.
    EXPECT_TRUE(Host.PrfCloseProfile(HINI_PROFILE));
    EXPECT_TRUE(Host.PrfCloseProfile(HINI_USERPROFILE));
    EXPECT_TRUE(Host.PrfCloseProfile(HINI_SYSTEMPROFILE));
    const HINI h = Open(dir + "/h.ini");
    ASSERT_NE(h, 0);
    EXPECT_TRUE(Host.PrfCloseProfile(h));
    EXPECT_FALSE(Host.PrfCloseProfile(h)) << "already closed";
    std::string value;
    // A closed handle is refused for writing and reading alike, even though its file name was
    // valid.
    EXPECT_FALSE(Write(h, "a", "k", "v"));
    EXPECT_FALSE(Query(h, "a", "k", value));
    EXPECT_EQ(Open(""), 0);
}

// A listing holds a name with its NUL and the list's empty name in 65,535
// bytes: a longer name is not written, so that a clean-up that lists and
// deletes finds everything. One stored by another tool still reads and goes.
// (Names are compared by size: printing one would flood the log.)
TEST_F(Profiles, NamesNoListingCouldHoldAreNotWritten) {
    const std::string file = dir + "/names.ini";
    const HINI h = Open(file);
    // 65533 bytes, a NUL and the closing empty name come to 65535 and just fit. At 65534 the total
    // is 65536, one too many. The third name is far beyond the limit.
    const std::string longest(65533, 'a'), over(65534, 'o'), huge(1 << 20, 'h');
    auto listed = [&](const char* app) {
        Names names;
        EXPECT_TRUE(List(h, app, names));
        std::vector<std::size_t> sizes;
        for (const std::string& n : names) sizes.push_back(n.size());
        return sizes;
    };
    EXPECT_TRUE(Write(h, longest.c_str(), "k", "v"));
    EXPECT_EQ(listed(nullptr), std::vector<std::size_t>{65533});
    EXPECT_TRUE(Write(h, "app", longest.c_str(), "v"));
    EXPECT_EQ(listed("app"), std::vector<std::size_t>{65533});
    for (const std::string* name : {&over, &huge}) {
        // The limit holds for application names and key names separately, so each is tried beside
        // a short partner.
        EXPECT_FALSE(Write(h, name->c_str(), "k", "v"));
        EXPECT_FALSE(Write(h, "app", name->c_str(), "v"));
    }
    EXPECT_EQ(listed("app"), std::vector<std::size_t>{65533});
    // Stored by another tool: queried and deleted by name.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The same long name serves as application and as key, so ?1 is bound once and used twice. The
    // second statement enters it among the applications, as the service's own listing needs.
    for (const char* sql : {"INSERT INTO keys(app, key, value) VALUES (?1, ?1, CAST('old' AS BLOB))",
                            "INSERT INTO apps(name) VALUES (?1)"}) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        // SQLite may use the bytes in place without a copy, because the string outlives the
        // statement.
        sqlite3_bind_blob(s, 1, over.data(), static_cast<int>(over.size()), SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    std::string value;
    ASSERT_TRUE(Query(h, over.c_str(), over.c_str(), value));
    EXPECT_EQ(value, "old");
    // The key exists already, yet the write is refused: the limit applies to updates as well as to
    // new names.
    EXPECT_FALSE(Write(h, over.c_str(), over.c_str(), "new"));
    EXPECT_TRUE(Host.PrfWriteProfileData(h, over.c_str(), over.c_str(), nullptr, 0));
    EXPECT_FALSE(Query(h, over.c_str(), over.c_str(), value));
    EXPECT_TRUE(Write(h, "app", "k", "v"));
    // The over-long application went with its only key, so with this one deleted only "app"
    // remains, whose length is the 3 expected below.
    EXPECT_TRUE(Host.PrfWriteProfileData(h, longest.c_str(), nullptr, nullptr, 0));
    EXPECT_EQ(listed(nullptr), std::vector<std::size_t>{3}) << "only app is left";
    Host.PrfCloseProfile(h);
}

}  // namespace

namespace {

int OpenDescriptorCount() {
    int count = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) count += e.path().filename() != "." ? 1 : 0;
    return count;
}

// The connections kept for idle profiles are closed on request, and the next
// call opens them again; a profile a handle still names keeps its connection.
TEST_F(Profiles, IdleConnectionsCloseOnRequest) {
    // Connections left idle by earlier tests are closed first. Otherwise a later request would
    // close them too and the final count would fall below this one.
    linux_host::CloseIdleProfiles();
    const int before = OpenDescriptorCount();
    const HINI h = Open(dir + "/kept.ini");
    ASSERT_NE(h, 0);
    ASSERT_TRUE(Write(h, "a", "k", "v"));
    // No handle from Open names the user profile, so its connection is idle as soon as the write
    // is done, while that of kept.ini is still held by h.
    ASSERT_TRUE(Write(HINI_USERPROFILE, "u", "k", "user value"));
    EXPECT_GT(OpenDescriptorCount(), before);
    linux_host::CloseIdleProfiles();
    std::string value;
    ASSERT_TRUE(Query(h, "a", "k", value));  // still open through its handle
    EXPECT_EQ(value, "v");
    ASSERT_TRUE(Host.PrfCloseProfile(h));
    // With h closed both connections are idle, so this request must bring the count back to where
    // it began.
    linux_host::CloseIdleProfiles();
    EXPECT_EQ(OpenDescriptorCount(), before);
    ASSERT_TRUE(Query(HINI_USERPROFILE, "u", "k", value));  // opened afresh
    EXPECT_EQ(value, "user value");
    // The query above opened the user profile again, so this leaves no idle connection behind for
    // the next test.
    linux_host::CloseIdleProfiles();
}

}  // namespace

namespace {

// Processes that write a profile that is not there yet, all at once: one
// creates the file, one gives it its schema, and none may meanwhile find it
// half made (a mark not yet there beside a schema already there) and refuse it
// as no profile. Rounds of eight writers on a fresh file each.
TEST_F(Profiles, WritersThatCreateAProfileAtOnceAllSucceed) {
    constexpr int Rounds = 150;
    constexpr int Writers = 8;
    int failed = 0;
    // Stops after the first round with a failure, so the message names that round and no further
    // processes are started.
    for (int round = 0; round < Rounds && failed == 0; ++round) {
        const std::string file = dir + "/fresh" + std::to_string(round) + ".ini";
        pid_t children[Writers];
        for (int n = 0; n < Writers; ++n) {
            children[n] = fork();
            if (children[n] == 0) {
                // Opened after the fork, because an SQLite connection must not be carried into a
                // child process. For the same reason the parent opens no profile in this test
                // until all rounds are over.
                const HINI h = Open(file);
                // Each writer uses its own application name, so a lost write would show as a
                // missing name in the count at the end.
                const std::string app = "writer" + std::to_string(n);
                const bool written = h != 0 && Write(h, app.c_str(), "k", "v");
                // Ends the child at once with the result as its status. Without it the child would
                // carry on with the loop, fork writers of its own and run the rest of the tests;
                // _exit also skips the exit handlers inherited from the parent.
                _exit(written ? 0 : 1);
            }
        }
        // Waiting begins only when all eight are started, so that they can run at the same time.
        // Each is waited for by its own id, which also leaves no zombies.
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // A child killed by a signal counts as failed too. Its exit status means something
            // only once WIFEXITED holds, hence the order of the two tests.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
        if (failed != 0) ADD_FAILURE() << failed << " writer(s) of round " << round << " failed";
    }
    Names apps;
    const HINI h = Open(dir + "/fresh0.ini");
    ASSERT_TRUE(List(h, nullptr, apps));
    // The exit statuses say only that each write reported success. For the first round's file this
    // checks that all eight are really stored.
    EXPECT_EQ(apps.size(), static_cast<std::size_t>(Writers));
    Host.PrfCloseProfile(h);
}

}  // namespace
