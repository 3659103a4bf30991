// SPDX-License-Identifier: MIT
// The seven desktop functions against a scripted shell: their argument tests,
// the calls they make in order, the anchor block around them, their results,
// and the clean-up of SysQueryClassList.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frame/contract.h"
#include "host/desktop_records.h"
#include "support/fake_rexx.h"
#include "support/scripted_host.h"

// These declarations need the same C linkage as the definitions, or the names would not link. The
// tests take the addresses and hand them to fake::Call.
extern "C" RexxFunctionHandler SYSSETICON, SYSREGISTEROBJECTCLASS, SYSDEREGISTEROBJECTCLASS, SYSCREATEOBJECT,
    SYSQUERYCLASSLIST, SYSDESTROYOBJECT, SYSSETOBJECTDATA;

namespace {

using fake::Arg;
using fake::Omitted;
using Log = std::vector<std::string>;

// What the scripted shell answers. The services read these fields at the moment they are called,
// so a test can change one between two calls without installing anything again.
struct Script : fake::ScriptedHost {
    bool answer = true;  // what the BOOL services give
    HOBJECT created = 7;
    // Differs from created, so a logged 11 shows that the handle came from WinQueryObject.
    HOBJECT found = 11;
    std::vector<std::pair<std::string, std::string>> classes = {{"Application", "VORMELAK"}, {"Link", "VORMELAK"}};
    // sizeFails makes the first WinEnumObjectClasses call fail, the one without a buffer;
    // listFails makes the second fail, the one that fills it.
    bool sizeFails = false, listFails = false;
};
// Has static storage because the capture-free lambdas in Install reach it by name and the fixture
// takes it as a template argument.
Script S;

// Writes a null pointer as "null", so the log tells it from an empty string, which adds nothing.
std::string Text(const char* p) { return p == nullptr ? "null" : p; }
// Takes the length from the caller instead of looking for a NUL, so setup strings with a NUL
// inside are logged whole.
std::string Bytes(const char* p, std::size_t n) { return p == nullptr ? "null" : std::string(p, n); }

// Bytes the class list needs: one record per class plus both strings with their NULs. The default
// classes need 2 records and (11 + 8 + 2) + (4 + 8 + 2) = 35 bytes of text. It follows S.classes,
// so compute it after changing them.
std::uint32_t ListSize() {
    std::uint32_t size = 0;
    for (const auto& [name, module] : S.classes)
        size += static_cast<std::uint32_t>(sizeof(OBJCLASS) + name.size() + module.size() + 2);
    return size;
}

// Each service logs its name and arguments before it answers, so refused calls show in the log as
// well. The expected logs in the tests depend on the exact wording and blanks used here.
void Install() {
    Host.WinSetFileIcon = [](const char* file, const ICONINFO* icon) {
        // The three numeric fields are logged as one sum to keep the entry short: the expected 0
        // turns into something else as soon as one of them is set.
        S.log.push_back("WinSetFileIcon " + Text(file) + " " + Text(icon->pszFileName) + " " +
                        std::to_string(icon->cb) + " " + std::to_string(icon->fFormat) + " " +
                        std::to_string(icon->hmod + icon->resid + icon->cbIconData) +
                        (icon->pIconData == nullptr ? " null" : " data"));
        return S.answer;
    };
    Host.WinRegisterObjectClass = [](const char* c, const char* m) {
        S.log.push_back("WinRegisterObjectClass " + Text(c) + " " + Text(m));
        return S.answer;
    };
    Host.WinDeregisterObjectClass = [](const char* c) {
        S.log.push_back("WinDeregisterObjectClass " + Text(c));
        return S.answer;
    };
    // Separates the arguments with '|' so that titles and setup strings with blanks stay readable,
    // and logs them in the service's own order, with the setup string before the location.
    Host.WinCreateObject = [](const char* c, const char* t, const char* setup, std::size_t n, const char* l,
                              std::uint32_t flags) -> HOBJECT {
        S.log.push_back("WinCreateObject " + Text(c) + "|" + Text(t) + "|" + Bytes(setup, n) + "|" + Text(l) + "|" +
                        std::to_string(flags));
        return S.created;
    };
    Host.WinQueryObject = [](const char* id) -> HOBJECT {
        S.log.push_back("WinQueryObject " + Text(id));
        return S.found;
    };
    Host.WinSetObjectData = [](HOBJECT h, const char* setup, std::size_t n) {
        S.log.push_back("WinSetObjectData " + std::to_string(h) + " " + Bytes(setup, n));
        return S.answer;
    };
    Host.WinDestroyObject = [](HOBJECT h) {
        S.log.push_back("WinDestroyObject " + std::to_string(h));
        return S.answer;
    };
    // Works in two steps, like the service it stands in for: a null buffer asks for the size, a
    // second call with a buffer fills it. The incoming size is logged only in the second step,
    // where it has a meaning.
    Host.WinEnumObjectClasses = [](OBJCLASS* buffer, std::uint32_t* size) {
        S.log.push_back(std::string("WinEnumObjectClasses ") + (buffer == nullptr ? "null" : std::to_string(*size)));
        if (buffer == nullptr) {
            if (S.sizeFails) return false;
            *size = ListSize();
            return true;
        }
        // A buffer smaller than the list is refused before anything is written, so the copies
        // below stay within the size the caller stated.
        if (S.listFails || *size < ListSize()) return false;
        // The strings start right behind the last record. All pointers set below lead into the
        // caller's buffer, so they are valid only until it is freed.
        char* text = reinterpret_cast<char*>(buffer + S.classes.size());
        for (std::size_t i = 0; i < S.classes.size(); ++i) {
            // The last record ends the chain with a null pointer.
            buffer[i].pNext = i + 1 < S.classes.size() ? &buffer[i + 1] : nullptr;
            std::strcpy(text, S.classes[i].first.c_str());
            buffer[i].pszClassName = text;
            // Steps over the string and its NUL: after "Link" the module name starts 5 bytes
            // further on.
            text += S.classes[i].first.size() + 1;
            std::strcpy(text, S.classes[i].second.c_str());
            buffer[i].pszModName = text;
            text += S.classes[i].second.size() + 1;
        }
        return true;
    };
}

class DesktopFunctions : public fake::ScriptedHostTest<S, Install> {};

// Every function once, with arguments that make a valid call.
struct ValidCall {
    const char* name;
    RexxFunctionHandler* entry;
    std::vector<Arg> args;
};
// Shared by the tests of results and of the anchor block. A new desktop function needs a line here
// to be covered by both.
const ValidCall ValidCalls[] = {
    {"SysSetIcon", SYSSETICON, {"/d/x.desktop", "/i/x.png"}},
    {"SysRegisterObjectClass", SYSREGISTEROBJECTCLASS, {"MyClass", "mymod"}},
    {"SysDeregisterObjectClass", SYSDEREGISTEROBJECTCLASS, {"MyClass"}},
    {"SysCreateObject", SYSCREATEOBJECT, {"Application", "Ed", "<DESKTOP>", "Exec=nano;", "U"}},
    {"SysQueryClassList", SYSQUERYCLASSLIST, {"list."}},
    {"SysDestroyObject", SYSDESTROYOBJECT, {"<ED>"}},
    {"SysSetObjectData", SYSSETOBJECTDATA, {"<ED>", "Comment=c;"}},
};

// An invalid call must be refused before WinInitialize, so the log has to stay empty, and it must
// leave the REXX variables alone.
TEST_F(DesktopFunctions, InvalidCallsReturn40BeforeAnyHostCall) {
    const std::string nul("a\0b", 3);
    struct Case {
        RexxFunctionHandler* entry;
        std::vector<Arg> args;
    };
    // An omitted required argument is refused like an empty one. SysDestroyObject has no such case
    // because it accepts both. For the option of SysCreateObject the two differ: "" is refused
    // here, while leaving it out selects the default. " F" fails because the leading blank is not
    // skipped.
    const Case cases[] = {
        {SYSSETICON, {"f"}},
        {SYSSETICON, {"f", "i", "x"}},
        {SYSSETICON, {"", "i"}},
        {SYSSETICON, {"f", Omitted}},
        {SYSSETICON, {nul, "i"}},
        {SYSSETICON, {"f", nul}},
        {SYSREGISTEROBJECTCLASS, {"c"}},
        {SYSREGISTEROBJECTCLASS, {"c", ""}},
        {SYSREGISTEROBJECTCLASS, {Omitted, "m"}},
        {SYSREGISTEROBJECTCLASS, {nul, "m"}},
        {SYSDEREGISTEROBJECTCLASS, {}},
        {SYSDEREGISTEROBJECTCLASS, {"c", "m"}},
        {SYSDEREGISTEROBJECTCLASS, {""}},
        {SYSDEREGISTEROBJECTCLASS, {nul}},
        {SYSCREATEOBJECT, {"Application", "t"}},
        {SYSCREATEOBJECT, {"Application", "t", "<DESKTOP>", "", "F", "x"}},
        {SYSCREATEOBJECT, {"Application", "", "<DESKTOP>"}},
        {SYSCREATEOBJECT, {"", "t", "<DESKTOP>"}},
        {SYSCREATEOBJECT, {"Application", "t", Omitted}},
        {SYSCREATEOBJECT, {"Application", "t", "<DESKTOP>", "", ""}},
        {SYSCREATEOBJECT, {"Application", "t", "<DESKTOP>", "", "X"}},
        {SYSCREATEOBJECT, {"Application", "t", "<DESKTOP>", "", " F"}},
        {SYSCREATEOBJECT, {nul, "t", "<DESKTOP>"}},
        {SYSCREATEOBJECT, {"Application", nul, "<DESKTOP>"}},
        {SYSCREATEOBJECT, {"Application", "t", nul}},
        {SYSQUERYCLASSLIST, {}},
        {SYSQUERYCLASSLIST, {"list", "x"}},
        {SYSQUERYCLASSLIST, {""}},
        {SYSQUERYCLASSLIST, {Omitted}},
        {SYSQUERYCLASSLIST, {std::string("li\0st", 5)}},
        {SYSQUERYCLASSLIST, {std::string(241, 's')}},  // no room for the ".", index and NUL in 252 bytes
        {SYSDESTROYOBJECT, {}},
        {SYSDESTROYOBJECT, {"<A>", "<B>"}},
        {SYSDESTROYOBJECT, {nul}},
        {SYSSETOBJECTDATA, {"<A>"}},
        {SYSSETOBJECTDATA, {"", "x=1"}},
        {SYSSETOBJECTDATA, {Omitted, "x=1"}},
        {SYSSETOBJECTDATA, {"<A>", "x=1", "y"}},
        {SYSSETOBJECTDATA, {nul, "x=1"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        S.log.clear();
        EXPECT_EQ(fake::Call(cases[i].entry, cases[i].args).code, INVALID_ROUTINE) << "case " << i;
        // The message is built only when the check fails, that is when the log has an entry, so
        // front() is not reached on an empty log.
        EXPECT_TRUE(S.log.empty()) << "case " << i << ": " << S.log.front();
    }
    EXPECT_TRUE(fake::Rexx().assignments.empty());
}

// REXX callers give the location before the setup string, the shell takes them the other way
// round. The option counts by its first letter in either case: R gives 1, U gives 2, F or no
// option gives 0.
TEST_F(DesktopFunctions, CreateObjectHandsItsArgumentsOnInTheShellsOrder) {
    struct Case {
        std::vector<Arg> args;
        std::string call;
    };
    // An omitted setup string shows as nothing between the bars, not as "null": the shell gets an
    // empty string, not a null pointer. The last case states its lengths, 8 and 22, because a
    // plain literal would end at the NUL.
    const Case cases[] = {
        {{"Application", "Ed", "<DESKTOP>"}, "Application|Ed||<DESKTOP>|0"},
        {{"Application", "Ed", "<DESKTOP>", "Exec=nano;"}, "Application|Ed|Exec=nano;|<DESKTOP>|0"},
        {{"Application", "Ed", "/tmp", Omitted}, "Application|Ed||/tmp|0"},
        {{"Application", "Ed", "/tmp", "", "r"}, "Application|Ed||/tmp|1"},
        {{"Application", "Ed", "/tmp", "", "Replace"}, "Application|Ed||/tmp|1"},
        {{"Application", "Ed", "/tmp", "", "u"}, "Application|Ed||/tmp|2"},
        {{"Application", "Ed", "/tmp", "", "Update"}, "Application|Ed||/tmp|2"},
        {{"Application", "Ed", "/tmp", "", "Fail"}, "Application|Ed||/tmp|0"},
        {{"Application", "Ed", "/tmp", "", "f"}, "Application|Ed||/tmp|0"},
        {{"Application", "Ed", "/tmp", "x=1", Omitted}, "Application|Ed|x=1|/tmp|0"},  // no string: the default
        // The setup string reaches the shell whole, a NUL in it too.
        {{"Link", "L", "/tmp", std::string("URL=a\0b;", 8), "F"}, std::string("Link|L|URL=a\0b;|/tmp|0", 22)},
    };
    for (const Case& c : cases) {
        S.log.clear();
        const auto r = fake::Call(SYSCREATEOBJECT, c.args);
        EXPECT_EQ(r.code, VALID_ROUTINE);
        EXPECT_EQ(S.log, (Log{"WinInitialize", "WinCreateObject " + c.call, "WinTerminate 5"}));
    }
}

// A refusal by the shell is still a valid call: the return code stays VALID_ROUTINE and only the
// result string turns to "0".
TEST_F(DesktopFunctions, ResultsFollowTheShellsAnswers) {
    for (const bool answer : {true, false}) {
        S.answer = answer;
        // SysCreateObject answers with a handle instead of a BOOL. The handle 7 must come out as
        // "1", not as "7".
        S.created = answer ? 7 : 0;
        const std::string expected = answer ? "1" : "0";
        for (const ValidCall& c : ValidCalls) {
            // Its result is the number of classes, not 1 or 0; it has tests of its own below.
            if (c.entry == SYSQUERYCLASSLIST) continue;
            const auto r = fake::Call(c.entry, c.args);
            EXPECT_EQ(r.code, VALID_ROUTINE) << c.name;
            EXPECT_EQ(r.text, expected) << c.name;
        }
    }
}

TEST_F(DesktopFunctions, SetIconDescribesTheIconFile) {
    fake::Call(SYSSETICON, {"/d/x.desktop", "/i/x.png"});
    // Entry 0 is WinInitialize, so the call itself is entry 1. The record must carry its own size,
    // and the fields that do not belong to an icon file must be zero or null.
    EXPECT_EQ(S.log[1], "WinSetFileIcon /d/x.desktop /i/x.png " + std::to_string(sizeof(ICONINFO)) + " 1 0 null");
}

// The identifier is looked up first, and a handle of 0 ends the work with "0". The anchor block is
// still given back on this path.
TEST_F(DesktopFunctions, SetObjectDataOfAnUnknownObjectMakesNoSetCall) {
    S.found = 0;
    const auto r = fake::Call(SYSSETOBJECTDATA, {"<NONE>", "Comment=c;"});
    EXPECT_EQ(r.text, "0");
    EXPECT_EQ(S.log, (Log{"WinInitialize", "WinQueryObject <NONE>", "WinTerminate 5"}));

    S.found = 11;
    S.log.clear();
    fake::Call(SYSSETOBJECTDATA, {"<ED>", Omitted});  // an omitted setup string is the empty one
    // The blank after 11 is followed by nothing, which shows a setup string of length 0.
    EXPECT_EQ(S.log, (Log{"WinInitialize", "WinQueryObject <ED>", "WinSetObjectData 11 ", "WinTerminate 5"}));
}

// Unlike SysSetObjectData, a handle of 0 does not stop this function: it goes on to
// WinDestroyObject, and the shell's answer becomes the result. An empty and an omitted identifier
// are both looked up as the empty string.
TEST_F(DesktopFunctions, DestroyObjectPassesWhateverHandleWasFound) {
    for (const Arg& id : {Arg(""), Omitted}) {
        S.found = 0;
        S.answer = false;
        S.log.clear();
        const auto r = fake::Call(SYSDESTROYOBJECT, {id});
        EXPECT_EQ(r.code, VALID_ROUTINE);
        EXPECT_EQ(r.text, "0");
        EXPECT_EQ(S.log, (Log{"WinInitialize", "WinQueryObject ", "WinDestroyObject 0", "WinTerminate 5"}));
    }
    S.found = 11;
    S.answer = true;
    S.log.clear();
    EXPECT_EQ(fake::Call(SYSDESTROYOBJECT, {"<ED>"}).text, "1");
    EXPECT_EQ(S.log, (Log{"WinInitialize", "WinQueryObject <ED>", "WinDestroyObject 11", "WinTerminate 5"}));
}

// WinInitialize is tried first in both cases. If an anchor block is already present, the function
// asks for it with WinQueryAnchorBlock and must not end it, since it belongs to whoever made it.
// Otherwise the function ends its own block, exactly once.
TEST_F(DesktopFunctions, AnAnchorBlockAlreadyHeldIsUsedAndNotEnded) {
    for (const bool present : {false, true}) {
        S.anchorPresent = present;
        for (const ValidCall& c : ValidCalls) {
            S.log.clear();
            EXPECT_EQ(fake::Call(c.entry, c.args).code, VALID_ROUTINE) << c.name;
            // Stops the test here if the log is too short, because entry 1 is read below.
            ASSERT_GE(S.log.size(), 2u);
            EXPECT_EQ(S.log[0], "WinInitialize") << c.name;
            const int terminates = static_cast<int>(std::count(S.log.begin(), S.log.end(), "WinTerminate 5"));
            if (present) {
                EXPECT_EQ(S.log[1], "WinQueryAnchorBlock") << c.name;
                EXPECT_EQ(terminates, 0) << c.name;
            } else {
                EXPECT_EQ(std::count(S.log.begin(), S.log.end(), "WinQueryAnchorBlock"), 0) << c.name;
                EXPECT_EQ(S.log.back(), "WinTerminate 5") << c.name;  // the anchor block is given back last
                EXPECT_EQ(terminates, 1) << c.name;
            }
        }
    }
}

// All three spellings lead to the same variables: the stem is put in upper case and gets a '.'
// only if it has none. The entries are set first and the count in LIST.0 last, so three classes
// make four assignments.
TEST_F(DesktopFunctions, QueryClassListFillsTheStem) {
    S.classes.push_back({"MyClass", "mymod"});
    for (const std::string stem : {"list", "List.", "LIST"}) {
        // The count of 4 assignments below is meant for one call, so each stem starts from an
        // empty record.
        fake::Rexx().Reset();
        S.log.clear();
        const auto r = fake::Call(SYSQUERYCLASSLIST, {stem});
        EXPECT_EQ(r.code, VALID_ROUTINE);
        EXPECT_EQ(r.text, "3");
        const auto& a = fake::Rexx().assignments;
        ASSERT_EQ(a.size(), 4u);
        EXPECT_EQ(a[0].name, "LIST.1");
        EXPECT_EQ(a[0].value, "Application VORMELAK");
        EXPECT_EQ(a[1].value, "Link VORMELAK");
        EXPECT_EQ(a[2].value, "MyClass mymod");
        EXPECT_EQ(a[3].name, "LIST.0");
        EXPECT_EQ(a[3].value, "3");
        // With "MyClass" and "mymod" added, the text takes 35 + 7 + 5 + 2 = 49 bytes, next to
        // three records.
        const std::string size = std::to_string(ListSize());
        // The size from the first call must be the size allocated and the size passed to the
        // second. The buffer is freed before the anchor block ends.
        EXPECT_EQ(S.log, (Log{"WinInitialize", "WinEnumObjectClasses null", "DosAllocMem " + size,
                              "WinEnumObjectClasses " + size, "DosFreeMem", "WinTerminate 5"}));
    }
}

TEST_F(DesktopFunctions, ARefusedStemIs40AfterTheBufferAndTheAnchorBlock) {
    fake::Rexx().RefuseFrom(2);  // LIST.1 is set, LIST.2 refused
    const auto r = fake::Call(SYSQUERYCLASSLIST, {"list"});
    EXPECT_EQ(r.code, INVALID_ROUTINE);
    ASSERT_EQ(fake::Rexx().assignments.size(), 1u);
    EXPECT_EQ(fake::Rexx().assignments[0].name, "LIST.1");
    EXPECT_EQ(fake::Rexx().variables.count("LIST.0"), 0u);
    ASSERT_GE(S.log.size(), 2u);
    EXPECT_EQ(S.log[S.log.size() - 2], "DosFreeMem");
    EXPECT_EQ(S.log.back(), "WinTerminate 5");

    // The count's own answer is not looked at.
    fake::Rexx().Reset();
    // Refuses by name, so both entries are accepted and the count alone fails.
    fake::Rexx().refuse = [](const std::string& name) { return name == "LIST.0"; };
    EXPECT_EQ(fake::Call(SYSQUERYCLASSLIST, {"list"}).code, VALID_ROUTINE);
}

// Lets the three steps fail in turn: asking for the size, allocating, filling. Each gives "0" with
// a valid return code, and each undoes only what was done before it.
TEST_F(DesktopFunctions, QueryClassListFailures) {
    S.sizeFails = true;
    auto r = fake::Call(SYSQUERYCLASSLIST, {"list"});
    EXPECT_EQ(r.text, "0");
    EXPECT_EQ(S.log, (Log{"WinInitialize", "WinEnumObjectClasses null", "WinTerminate 5"}));

    S = Script{};
    // The assignment above replaced the whole script, so the memory calls must be pointed at S.log
    // again to show up in it.
    S.memory.log = &S.log;
    S.memory.fails = true;
    r = fake::Call(SYSQUERYCLASSLIST, {"list"});
    EXPECT_EQ(r.text, "0");
    EXPECT_EQ(S.log.back(), "WinTerminate 5");
    // Nothing was allocated, so nothing may be freed.
    EXPECT_EQ(std::count(S.log.begin(), S.log.end(), "DosFreeMem"), 0);

    S = Script{};
    S.memory.log = &S.log;
    S.listFails = true;
    r = fake::Call(SYSQUERYCLASSLIST, {"list"});
    EXPECT_EQ(r.text, "0");
    ASSERT_GE(S.log.size(), 2u);
    // This time the buffer exists when the second call fails, so it must be freed, and before the
    // anchor block ends.
    EXPECT_EQ(S.log[S.log.size() - 2], "DosFreeMem");
    EXPECT_EQ(S.log.back(), "WinTerminate 5");
    // A failed query does not set LIST.0 to 0 either; the stem is left untouched.
    EXPECT_TRUE(fake::Rexx().assignments.empty());
}

// The value is cut without an error, and the entry still counts. The class name and the blank take
// 301 bytes, which leaves 198 of the module name's 300: 499 bytes in all, or 500 with a closing
// NUL.
TEST_F(DesktopFunctions, AnEntryTooLongForItsBufferIsCut) {
    S.classes = {{std::string(300, 'c'), std::string(300, 'm')}};
    const auto r = fake::Call(SYSQUERYCLASSLIST, {"list"});
    EXPECT_EQ(r.text, "1");
    const std::string& value = fake::Rexx().assignments[0].value;
    EXPECT_EQ(value, std::string(300, 'c') + " " + std::string(198, 'm'));
}

}  // namespace
