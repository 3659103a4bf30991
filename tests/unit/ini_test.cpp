// SPDX-License-Identifier: MIT
// SysIni against a scripted profile service: the order of its steps, the
// handles it chooses, the profile calls each form makes, and its results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/contract.h"
#include "host/profile_records.h"
#include "support/fake_rexx.h"
#include "support/scripted_host.h"

extern "C" RexxFunctionHandler SYSINI;

namespace {

using fake::Arg;
using fake::Omitted;

// What the scripted service does, and the calls it saw, in order.
struct Script : fake::ScriptedHost {
    bool queryProfile = true;
    // A value of 0 stands for a failed open. 77 is distinct from the 0, -1 and -2 that the
    // selectors give, so the log shows whether a file was really opened.
    HINI openHandle = 77;
    bool dataOk = true;
    // May hold NULs, so a test gives an explicit length. It must not exceed the 65535 bytes of the
    // query buffer, because the scripted query copies all of it.
    std::string data;  // bytes a query places in the buffer
    bool writeOk = true;
};
// Global because the lambdas in Install capture nothing and can reach the script only by name. The
// fixture takes it as a template argument too.
Script S;

// Keeps a null name apart from an empty one in the log: null is written out, while an empty name
// leaves two spaces in a row.
std::string Text(const char* p) { return p == nullptr ? "null" : p; }

void Install() {
    Host.PrfQueryProfile = [](HAB, PRFPROFILE* p) {
        // Logged before the answer is chosen, as in the other lambdas, so a refused call is still
        // seen. The numbers are the buffer sizes the caller offers.
        S.log.push_back("PrfQueryProfile " + std::to_string(p->cchUserName) + " " + std::to_string(p->cchSysName));
        if (!S.queryProfile) return false;
        // Both names, 35 and 24 characters, fit the 256 bytes the tests expect to be offered. The
        // selector tests depend on these exact paths.
        std::strcpy(p->pszUserName, "/home/ann/.config/vormelak/user.ini");
        std::strcpy(p->pszSysName, "/etc/vormelak/system.ini");
        return true;
    };
    Host.PrfOpenProfile = [](HAB, const char* name) -> HINI {
        S.log.push_back("PrfOpenProfile " + Text(name));
        return S.openHandle;
    };
    Host.PrfQueryProfileData = [](HINI h, const char* app, const char* key, void* buffer, std::uint32_t* size) {
        // The size is read here as the capacity on entry; further down the same variable is
        // overwritten with the length delivered.
        S.log.push_back("PrfQueryProfileData " + std::to_string(h) + " " + Text(app) + " " + Text(key) + " " +
                        std::to_string(*size));
        // A refusal leaves the buffer and the size as the caller set them.
        if (!S.dataOk) return false;
        std::memcpy(buffer, S.data.data(), S.data.size());
        *size = static_cast<std::uint32_t>(S.data.size());
        return true;
    };
    // The value is logged by its length n, not up to the first NUL, so embedded NULs show up in
    // the comparison. Null data is written as "null" with its length, normally 0.
    Host.PrfWriteProfileData = [](HINI h, const char* app, const char* key, const void* data, std::uint32_t n) {
        S.log.push_back("PrfWriteProfileData " + std::to_string(h) + " " + Text(app) + " " + Text(key) + " " +
                        (data == nullptr ? std::string("null") : std::string(static_cast<const char*>(data), n)) + " " +
                        std::to_string(n));
        return S.writeOk;
    };
    Host.PrfCloseProfile = [](HINI h) {
        S.log.push_back("PrfCloseProfile " + std::to_string(h));
        return true;
    };
}

// The lines for WinInitialize, WinTerminate, DosAllocMem and DosFreeMem are not logged by Install;
// they come from the shared scripted host.
class SysIniTest : public fake::ScriptedHostTest<S, Install> {
  protected:
    // The second argument is the size of the result buffer handed to the function. A longer result
    // has to arrive in a new buffer, which newBuffer reports.
    fake::CallResult Call(const std::vector<Arg>& args, std::size_t buffer = 256) {
        return fake::Call(SYSINI, args, buffer);
    }
};

using Log = std::vector<std::string>;

TEST_F(SysIniTest, InvalidFormsReturn40WithoutHostCalls) {
    // An empty application is refused while an empty key is not. A name with a NUL inside or at
    // its end is refused as well, but a value may hold them.
    const std::vector<std::vector<Arg>> cases = {
        {},
        {"USER"},
        {"USER", "app", "key", "value", "more"},
        {"USER", Omitted, "key"},
        {"USER", "", "key"},
        {"USER", "ALL:"},  // applications listing needs exactly 3
        {"USER", "all:", "stem", "x"},
        {"USER", "app", "ALL:"},    // keys listing needs exactly 4
        {"USER", "ALL:", Omitted},  // a listing needs its stem
        {"USER", "app", "All:", ""},
        {"USER", "app", "ALL:", std::string(501, 's')},  // stem too long for its area
        {std::string("a\0b", 3), "app", "key"},          // names must be whole
        {"USER", std::string("ap\0p", 4), "key"},
        {"USER", std::string("ALL:\0", 5), "stem"},
        {"USER", "app", std::string("k\0", 2)},
        {"USER", "app", std::string("k\0", 2), "v"},
    };
    for (const auto& args : cases) {
        S.log.clear();
        const auto r = Call(args);
        EXPECT_EQ(r.code, INVALID_ROUTINE) << args.size();
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty log.
        EXPECT_TRUE(S.log.empty()) << S.log.front();
        EXPECT_TRUE(fake::Rexx().assignments.empty());
    }
}

// Keywords and file names are compared without regard to case. A keyword settles the handle at
// once; another selector is first compared with the two names the service reports, and opened as a
// file only if neither matches.
TEST_F(SysIniTest, SelectorsChooseHandles) {
    struct Case {
        Arg selector;
        std::string handle;
        bool asksNames;  // PrfQueryProfile
        bool opens;      // PrfOpenProfile
    };
    // The row ending in "ini2" shows that the whole name must match, not just its beginning.
    const Case cases[] = {
        {"BOTH", "0", false, false},
        {"both", "0", false, false},
        {"User", "-1", false, false},
        {"", "-1", false, false},
        {Omitted, "-1", false, false},
        {"system", "-2", false, false},
        {"/HOME/ANN/.config/vormelak/USER.ini", "-1", true, false},
        {"/etc/vormelak/System.INI", "-2", true, false},
        {"/etc/vormelak/system.ini2", "77", true, true},
        {"other.ini", "77", true, true},
    };
    for (const Case& c : cases) {
        S.log.clear();
        S.data = "v";
        const auto r = Call({c.selector, "app", "key"});
        EXPECT_EQ(r.code, VALID_ROUTINE);
        EXPECT_EQ(r.text, "v");
        Log expected = {"WinInitialize"};
        if (c.asksNames) expected.push_back("PrfQueryProfile 256 256");
        if (c.opens) expected.push_back("PrfOpenProfile " + *c.selector);
        // The close is expected even for the handles 0, -1 and -2, which were never opened. For a
        // value, the buffer is freed before the close.
        expected.insert(expected.end(), {"DosAllocMem 65535", "PrfQueryProfileData " + c.handle + " app key 65535",
                                         "DosFreeMem", "PrfCloseProfile " + c.handle, "WinTerminate 5"});
        EXPECT_EQ(S.log, expected) << (c.selector ? *c.selector : "(omitted)");
    }
}

// With no names to compare, even the system profile's own path is opened as an ordinary file.
// Entry 1 of the log is the refused PrfQueryProfile, entry 3 the allocation.
TEST_F(SysIniTest, OpensTheFileWhenTheProfileNamesAreUnknown) {
    S.queryProfile = false;
    Call({"/etc/vormelak/system.ini", "app", "key"});
    EXPECT_EQ(S.log[2], "PrfOpenProfile /etc/vormelak/system.ini");
    EXPECT_EQ(S.log[4], "PrfQueryProfileData 77 app key 65535");
}

// Without a handle there is nothing to write to or close, but the anchor block is still given
// back.
TEST_F(SysIniTest, AFileThatCannotBeOpenedGivesError) {
    S.openHandle = 0;
    const auto r = Call({"x.ini", "app", "key", "value"});
    EXPECT_EQ(r.code, VALID_ROUTINE);
    EXPECT_EQ(r.text, "ERROR:");
    EXPECT_EQ(S.log, (Log{"WinInitialize", "PrfQueryProfile 256 256", "PrfOpenProfile x.ini", "WinTerminate 5"}));
}

TEST_F(SysIniTest, FormsMakeTheirProfileCalls) {
    struct Case {
        std::vector<Arg> args;
        std::string call;
    };
    // "f" is neither a keyword nor a reported name, so each row opens it and works on handle 77.
    // An empty key reads the key with the empty name, but in the four-argument form it deletes the
    // whole application. The lengths 37 and 41 count the NULs: 31 characters up to the value, then
    // 4 or 8 bytes, then a space and a digit.
    const Case cases[] = {
        {{"f", "app", "key"}, "PrfQueryProfileData 77 app key 65535"},
        {{"f", "app", ""}, "PrfQueryProfileData 77 app  65535"},
        {{"f", "app", Omitted}, "PrfQueryProfileData 77 app  65535"},
        {{"f", "app", "ALL"}, "PrfQueryProfileData 77 app ALL 65535"},
        {{"f", "ALL", "key"}, "PrfQueryProfileData 77 ALL key 65535"},
        {{"f", "app", "key", "value"}, "PrfWriteProfileData 77 app key value 5"},
        {{"f", "app", "key", std::string("a\0b\0", 4)}, std::string("PrfWriteProfileData 77 app key a\0b\0 4", 37)},
        {{"f", "app", "key", std::string("DELETE:\0", 8)},
         std::string("PrfWriteProfileData 77 app key DELETE:\0 8", 41)},
        {{"f", "app", "key", "DELETE"}, "PrfWriteProfileData 77 app key DELETE 6"},
        {{"f", "app", "key", "delete:"}, "PrfWriteProfileData 77 app key null 0"},
        {{"f", "app", "key", ""}, "PrfWriteProfileData 77 app key null 0"},
        {{"f", "app", "key", Omitted}, "PrfWriteProfileData 77 app key null 0"},
        {{"f", "app"}, "PrfWriteProfileData 77 app null null 0"},
        {{"f", "app", "Delete:"}, "PrfWriteProfileData 77 app null null 0"},
        {{"f", "app", "DELETE:", "value"}, "PrfWriteProfileData 77 app null null 0"},
        {{"f", "app", "", "value"}, "PrfWriteProfileData 77 app null null 0"},
        {{"f", "app", Omitted, "value"}, "PrfWriteProfileData 77 app null null 0"},
        {{"f", "ALL:", "stem"}, "PrfQueryProfileData 77 null null 65535"},
        {{"f", "app", "all:", "stem"}, "PrfQueryProfileData 77 app null 65535"},
    };
    for (const Case& c : cases) {
        S.log.clear();
        // A single NUL serves both kinds of query: as a value it is one byte, as a listing it is
        // an empty list.
        S.data = std::string("\0", 1);
        const auto r = Call(c.args);
        EXPECT_EQ(r.code, VALID_ROUTINE);
        ASSERT_GE(S.log.size(), 5u);
        // Entries 0 to 2 are the anchor block, the names and the open. A query then allocates and
        // has its profile call at 4; a write has it at 3.
        const bool query = S.log[3] == "DosAllocMem 65535";
        EXPECT_EQ(S.log[query ? 4 : 3], c.call);
        // Deletions carry nulls too, so the text alone does not tell a listing; it must also be a
        // query.
        const bool listing = query && c.call.find(" null ") != std::string::npos;
        // A query logs 8 entries. A listing closes at 8 - 3 = 5 and frees at 7; a value frees at 5
        // and closes at 8 - 2 = 6. A write logs 6 and closes at 4.
        const std::size_t close = S.log.size() - (listing ? 3 : 2);  // a listing frees its buffer last
        EXPECT_EQ(S.log[close], "PrfCloseProfile 77");
        EXPECT_EQ(S.log[close + 1], "WinTerminate 5");
    }
}

TEST_F(SysIniTest, RefusalsGiveError) {
    S.dataOk = false;
    EXPECT_EQ(Call({"f", "app", "key"}).text, "ERROR:");
    // After a refused query the buffer is freed last, behind WinTerminate, unlike the successful
    // value query, which frees it before the close.
    EXPECT_EQ(S.log,
              (Log{"WinInitialize", "PrfQueryProfile 256 256", "PrfOpenProfile f", "DosAllocMem 65535",
                   "PrfQueryProfileData 77 app key 65535", "PrfCloseProfile 77", "WinTerminate 5", "DosFreeMem"}));
    S.writeOk = false;
    EXPECT_EQ(Call({"f", "app", "key", "v"}).text, "ERROR:");
    EXPECT_EQ(Call({"f", "app"}).text, "ERROR:");
    S.writeOk = true;
    EXPECT_EQ(Call({"f", "app", "key", "v"}).text, "");
}

// A value that fits is returned in the supplied buffer, and its trailing NUL counts as part of it.
TEST_F(SysIniTest, AValueIsReturnedWithItsNulsAndAnyLength) {
    S.data = std::string("ab\0", 3);
    auto r = Call({"USER", "app", "key"});
    EXPECT_EQ(r.text, std::string("ab\0", 3));
    EXPECT_FALSE(r.newBuffer);

    S.data = std::string(256, 'x');
    r = Call({"USER", "app", "key"}, 256);
    EXPECT_EQ(r.text, S.data);
    EXPECT_FALSE(r.newBuffer) << "exactly as long as the supplied buffer";

    // The largest value the query buffer can hold, and far beyond the 256 bytes supplied.
    S.data = std::string(65535, 'y');
    int before = S.memory.outstanding;
    r = Call({"USER", "app", "key"}, 256);
    EXPECT_EQ(r.text, S.data);
    EXPECT_TRUE(r.newBuffer);
    S.memory.outstanding = before;  // the result buffer went to the interpreter (freed by the caller)
}

// Nothing was allocated, so no DosFreeMem may follow, yet the profile is closed. The stem stays
// untouched, unlike after a refused listing, which sets element 0.
TEST_F(SysIniTest, NoQueryBufferGives2) {
    S.memory.fails = true;
    const auto r = Call({"f", "ALL:", "stem"});
    EXPECT_EQ(r.text, "2");
    EXPECT_EQ(S.log, (Log{"WinInitialize", "PrfQueryProfile 256 256", "PrfOpenProfile f", "DosAllocMem 65535",
                          "PrfCloseProfile 77", "WinTerminate 5"}));
    EXPECT_TRUE(fake::Rexx().assignments.empty());
}

TEST_F(SysIniTest, ALongValueWithoutMemoryGives2) {
    // 1000 bytes fit the query buffer but not the 256 of the result, which forces a second
    // allocation.
    S.data = std::string(1000, 'z');
    // The query buffer comes, the larger result buffer does not.
    Host.DosAllocMem = [](void** p, std::uint64_t size, std::uint32_t) -> APIRET {
        S.log.push_back("DosAllocMem " + std::to_string(size));
        if (size != 65535) return ERROR_NOT_ENOUGH_MEMORY;
        *p = new char[size];
        // This lambda replaces the shared allocation, so it has to log and count the block itself.
        S.memory.outstanding += 1;
        return NO_ERROR;
    };
    const auto r = Call({"USER", "app", "key"});
    EXPECT_EQ(r.code, VALID_ROUTINE);
    EXPECT_EQ(r.text, "2");
    EXPECT_EQ(S.log, (Log{"WinInitialize", "DosAllocMem 65535", "PrfQueryProfileData -1 app key 65535",
                          "DosAllocMem 1000", "DosFreeMem", "PrfCloseProfile -1", "WinTerminate 5"}));
}

TEST_F(SysIniTest, ListingAssignsTheStemAfterTheClose) {
    // Names end at a NUL and the list at an empty name. Here "one", "two\n" and "three\n\n" take
    // bytes 0 to 16, the NUL at 17 ends the list, and "garbage" is never read.
    S.data = std::string("one\0two\n\0three\n\n\0\0garbage\0", 26);
    const auto r = Call({"USER", "ALL:", "Ini"});
    EXPECT_EQ(r.code, VALID_ROUTINE);
    EXPECT_EQ(r.text, "");
    const auto& a = fake::Rexx().assignments;
    ASSERT_EQ(a.size(), 4u);
    // The stem is put in upper case and given its dot; "ini." below already has one and gets no
    // second. The count goes to element 0 after the names.
    EXPECT_EQ(a[0].name, "INI.1");
    EXPECT_EQ(a[0].value, "one");
    EXPECT_EQ(a[1].value, "two");
    EXPECT_EQ(a[2].value, "three\n") << "only one line feed is dropped";
    EXPECT_EQ(a[3].name, "INI.0");
    EXPECT_EQ(a[3].value, "3");
    EXPECT_EQ(S.log, (Log{"WinInitialize", "DosAllocMem 65535", "PrfQueryProfileData -1 null null 65535",
                          "PrfCloseProfile -1", "WinTerminate 5", "DosFreeMem"}));

    // Drops the four assignments above, so that the size checked next belongs to the second call
    // alone.
    fake::Rexx().Reset();
    S.data = std::string("\0", 1);
    EXPECT_EQ(Call({"USER", "app", "ALL:", "ini."}).text, "");
    ASSERT_EQ(fake::Rexx().assignments.size(), 1u);
    EXPECT_EQ(fake::Rexx().assignments[0].name, "INI.0");
    EXPECT_EQ(fake::Rexx().assignments[0].value, "0");
}

// Element 0 is set to 0 even though the query failed, so a script that loops up to the count does
// nothing.
TEST_F(SysIniTest, ARefusedListingSetsElementZero) {
    S.dataOk = false;
    const auto r = Call({"USER", "ALL:", "s"});
    EXPECT_EQ(r.text, "ERROR:");
    ASSERT_EQ(fake::Rexx().assignments.size(), 1u);
    EXPECT_EQ(fake::Rexx().assignments[0].name, "S.0");
    EXPECT_EQ(fake::Rexx().assignments[0].value, "0");
}

TEST_F(SysIniTest, ALongNameArrivesWhole) {
    const std::string name(5000, 'n');
    // The first NUL ends the name and the second ends the list, so one name and the count are
    // assigned.
    S.data = name + std::string("\0\0", 2);
    Call({"USER", "ALL:", "s"});
    ASSERT_EQ(fake::Rexx().assignments.size(), 2u);
    EXPECT_EQ(fake::Rexx().assignments[0].value, name);
}

TEST_F(SysIniTest, ARefusedElementReturns40AndReleasesAll) {
    S.data = std::string("a\0b\0c\0\0", 7);
    // The first assignment, S.1, is accepted and the second refused. The listing stops there, with
    // no count set, and still frees its buffer.
    fake::Rexx().RefuseFrom(2);
    const auto r = Call({"USER", "ALL:", "s"});
    EXPECT_EQ(r.code, INVALID_ROUTINE);
    ASSERT_EQ(fake::Rexx().assignments.size(), 1u);
    EXPECT_EQ(S.log.back(), "DosFreeMem");

    fake::Rexx().Reset();
    S.data = std::string("\0", 1);
    // An empty list makes just one assignment, the count, so refusing the first shows that a
    // refused element 0 also gives 40.
    fake::Rexx().RefuseFrom(1);
    EXPECT_EQ(Call({"USER", "ALL:", "s"}).code, INVALID_ROUTINE);
}

TEST_F(SysIniTest, AnAnchorBlockAlreadyThereIsNotTerminated) {
    S.anchorPresent = true;
    S.data = "v";
    Call({"USER", "app", "key"});
    // With a start position of 0, rfind can match only at the beginning of the line, which makes
    // this a prefix test.
    for (const std::string& line : S.log) EXPECT_EQ(line.rfind("WinTerminate", 0), std::string::npos);
}

}  // namespace
