// SPDX-License-Identifier: MIT
// SysGetEA and SysPutEA against a recording host: what they refuse before any
// host call, the lists they build and read, and what they release on each path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/ea_records.h"
#include "host/file_records.h"
#include "support/fake_rexx.h"

extern "C" RexxFunctionHandler SYSGETEA, SYSPUTEA;

namespace {

using namespace std::string_literals;

// What the host saw, and what it answers.
struct Recorder {
    // In call order, with the arguments of close and alloc written into the text, so one
    // comparison covers sequence and values.
    std::vector<std::string> calls;
    std::string openedName;
    std::uint32_t openFlags = 0, openMode = 0;
    APIRET openCode = NO_ERROR;
    APIRET allocCode = NO_ERROR;
    // The address last handed out, to be compared with what is freed.
    void* allocated = nullptr;
    std::vector<void*> freed;
    std::uint32_t level = 0, infoSize = 0;
    std::string sentList;       // the FEA2LIST bytes DosSetFileInfo received, by cbList
    bool sentNameList = false;  // DosSetFileInfo received a GEA2LIST pointer
    std::string askedList;      // the GEA2LIST bytes DosQueryFileInfo received, by cbList
    // The cbList found in the answer buffer before the answer is written: the room the caller says
    // it has.
    std::uint32_t presetRoom = 0;
    // Copied as it is, so it can also hold lists with a length and no entry.
    std::string answerList;  // bytes DosQueryFileInfo writes into the FEA2LIST
    APIRET infoCode = NO_ERROR;
};
Recorder rec;

APIRET Open(const char* name, HFILE* handle, std::uint32_t*, std::uint64_t, std::uint32_t, std::uint32_t flags,
            std::uint32_t mode, void*) {
    rec.calls.push_back("open");
    rec.openedName = name;
    rec.openFlags = flags;
    rec.openMode = mode;
    // Set only on success. The number comes back as "close 7", which shows that the opened handle
    // is the one closed.
    if (rec.openCode == NO_ERROR) *handle = 7;
    return rec.openCode;
}
APIRET Close(HFILE handle) {
    rec.calls.push_back("close " + std::to_string(handle));
    return NO_ERROR;
}
APIRET Alloc(void** address, std::uint64_t size, std::uint32_t flags) {
    // Recorded before the failure check, so a refused allocation still appears in the sequence.
    rec.calls.push_back("alloc " + std::to_string(size) + " " + std::to_string(flags));
    if (rec.allocCode != NO_ERROR) return rec.allocCode;
    // The real allocator is used because the code under test writes its lists into this memory.
    APIRET rc = LinuxHost.DosAllocMem(address, size, flags);
    rec.allocated = *address;
    return rc;
}
APIRET Free(void* address) {
    rec.calls.push_back("free");
    // The address is noted, then really released, to match the real allocation in Alloc.
    rec.freed.push_back(address);
    return LinuxHost.DosFreeMem(address);
}
APIRET Query(HFILE, std::uint32_t level, void* info, std::uint32_t size) {
    rec.calls.push_back("query");
    rec.level = level;
    rec.infoSize = size;
    auto* eaop = static_cast<EAOP2*>(info);
    // Copies as many bytes as the list claims in cbList, so a wrong length shows up as a wrong
    // byte string.
    rec.askedList.assign(reinterpret_cast<char*>(eaop->fpGEA2List), eaop->fpGEA2List->cbList);
    // Must be read before the copy below, which overwrites the same field.
    rec.presetRoom = eaop->fpFEA2List->cbList;
    // The answer is written even when an error code is returned, so a test can pair a good list
    // with a failure.
    std::memcpy(eaop->fpFEA2List, rec.answerList.data(), rec.answerList.size());
    return rec.infoCode;
}
APIRET Set(HFILE, std::uint32_t level, void* info, std::uint32_t size) {
    rec.calls.push_back("set");
    rec.level = level;
    rec.infoSize = size;
    auto* eaop = static_cast<EAOP2*>(info);
    // Only whether the pointer is null is recorded; the list behind it is not read.
    rec.sentNameList = eaop->fpGEA2List != nullptr;
    rec.sentList.assign(reinterpret_cast<char*>(eaop->fpFEA2List), eaop->fpFEA2List->cbList);
    return rec.infoCode;
}

// A little-endian byte image, as the lists lay out their fields.
std::string U32(std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string U16(std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }

// The FEA2LIST of one entry.
std::string FeaList(const std::string& name, const std::string& value) {
    // The 13 fixed bytes are 4 for the list length, 4 for the next-entry offset, 1 for flags, 1
    // for the name length, 2 for the value length and 1 for the zero after the name. FeaList("n",
    // "") is therefore 14 bytes long.
    return U32(static_cast<std::uint32_t>(13 + name.size() + value.size())) + U32(0) + "\0"s +
           std::string(1, static_cast<char>(name.size())) + U16(static_cast<std::uint16_t>(value.size())) + name +
           "\0"s + value;
}

class Attributes : public ::testing::Test {
  protected:
    // Built before SetUp runs, so it is in place when the entries are replaced.
    fake::HostSwap swap;
    void SetUp() override {
        fake::Rexx().Reset();
        // A fresh recorder answers NO_ERROR throughout, with an empty answer list.
        rec = Recorder{};
        Host.DosOpen = Open;
        Host.DosClose = Close;
        Host.DosAllocMem = Alloc;
        Host.DosFreeMem = Free;
        Host.DosQueryFileInfo = Query;
        Host.DosSetFileInfo = Set;
    }
};

// The name length is a single byte in the list, so 255 is the longest name it can describe.
const std::string Name255(255, 'n');
const std::string Name256(256, 'n');

TEST_F(Attributes, InvalidCallsAreRefusedBeforeAnyHostCall) {
    struct Case {
        RexxFunctionHandler* entry;
        std::vector<fake::Arg> args;
    };
    // 511 characters are the longest variable name accepted, 512 the first length refused.
    const std::string var511(511, 'v'), var512(512, 'v');
    const Case cases[] = {
        {SYSGETEA, {"f", "n"}},
        {SYSGETEA, {"f", "n", "v", "x"}},
        {SYSGETEA, {fake::Omitted, "n", "v"}},
        {SYSGETEA, {"", "n", "v"}},
        {SYSGETEA, {"f", fake::Omitted, "v"}},
        {SYSGETEA, {"f", "", "v"}},
        {SYSGETEA, {"f", "n", fake::Omitted}},
        {SYSGETEA, {"f", "n", ""}},
        {SYSGETEA, {"keep.txt\0.bak"s, "n", "v"}},
        {SYSGETEA, {"f", "n\0x"s, "v"}},
        {SYSGETEA, {"f", "n", "v\0x"s}},
        {SYSGETEA, {"f", Name256, "v"}},
        {SYSGETEA, {"f", "n", var512}},
        {SYSPUTEA, {"f", "n"}},
        {SYSPUTEA, {"f", "n", "v", "x"}},
        {SYSPUTEA, {fake::Omitted, "n", "v"}},
        {SYSPUTEA, {"", "n", "v"}},
        {SYSPUTEA, {"f", fake::Omitted, "v"}},
        {SYSPUTEA, {"f", "", "v"}},
        {SYSPUTEA, {"keep.txt\0.bak"s, "n", "v"}},
        {SYSPUTEA, {"f", "n\0x"s, "v"}},
        {SYSPUTEA, {"f", Name256, "v"}},
        // The value must fit the 65,536-byte list with the 13 bytes around it and its name.
        {SYSPUTEA, {"f", "n", std::string(65536 - 13 - 1 + 1, 'x')}},
        {SYSPUTEA, {"f", Name255, std::string(65536 - 13 - 255 + 1, 'x')}},
    };
    for (const Case& c : cases) {
        // Cleared per case, so a call left over from one case cannot be blamed on the next.
        rec.calls.clear();
        EXPECT_EQ(fake::Call(c.entry, c.args).code, 40u) << c.args.size();
        // A refused call must not even open the file.
        EXPECT_TRUE(rec.calls.empty());
    }
    EXPECT_TRUE(fake::Rexx().assignments.empty());

    // The largest of each reaches the host.
    rec.answerList = FeaList(Name255, "");
    // The limits from the inside: 13 + 1 + 65522 and 13 + 255 + 65268 both come to exactly 65536.
    // A zero byte is refused in names but is ordinary data in a value.
    const Case valid[] = {
        {SYSGETEA, {"f", Name255, var511}},
        {SYSPUTEA, {"f", "n", std::string(65536 - 13 - 1, 'x')}},
        {SYSPUTEA, {"f", Name255, std::string(65536 - 13 - 255, 'x')}},
        {SYSPUTEA, {"f", "n", fake::Omitted}},
        {SYSPUTEA, {"f", "n", "v\0x"s}},
    };
    for (const Case& c : valid) {
        rec.calls.clear();
        const auto r = fake::Call(c.entry, c.args);
        EXPECT_EQ(r.code, 0u);
        EXPECT_EQ(r.text, "0");
        // Guards against a 0 returned without asking the host.
        EXPECT_FALSE(rec.calls.empty());
    }
}

TEST_F(Attributes, PutSendsOneEntryWithTheValueUnchanged) {
    // The failure comes from the last host call that matters, so the test covers both the list
    // sent and the clean-up after an error.
    rec.infoCode = ERROR_DISK_FULL;
    // The s suffix keeps the zero bytes in the string; a plain literal would end at the first one.
    const std::string value = "\xfe\xff\x00\x01type\x00"s;
    const auto r = fake::Call(SYSPUTEA, {"C:\\data\\x.txt", "Mixed.Case", value});
    EXPECT_EQ(r.code, 0u);
    // A host error is a normal result, given as decimal text, while the function's own code stays
    // 0.
    EXPECT_EQ(r.text, "112");
    EXPECT_EQ(rec.openedName, "C:\\data\\x.txt");
    EXPECT_EQ(rec.openFlags, 0x0001u);
    // Writing and reading open the file with different modes: 0x6022 here, 0x6010 in the reading
    // test.
    EXPECT_EQ(rec.openMode, 0x6022u);
    EXPECT_EQ(rec.level, 2u);
    EXPECT_EQ(rec.infoSize, sizeof(EAOP2));
    EXPECT_FALSE(rec.sentNameList);
    EXPECT_EQ(rec.sentList, FeaList("Mixed.Case", value));
    // The handle is closed and the buffer freed although the set call failed.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"open", "alloc 65536 18", "set", "close 7", "free"}));
    EXPECT_EQ(rec.freed, std::vector<void*>{rec.allocated});

    // An omitted and an empty value both send cbValue 0, cbList 13 + cbName.
    for (const fake::Arg& empty : {fake::Omitted, fake::Arg("")}) {
        // Clears the disk-full answer from the first part.
        rec.infoCode = NO_ERROR;
        EXPECT_EQ(fake::Call(SYSPUTEA, {"f", "n", empty}).text, "0");
        EXPECT_EQ(rec.sentList, FeaList("n", ""));
        EXPECT_EQ(rec.sentList.size(), 14u);
    }
}

TEST_F(Attributes, GetAsksForTheNameAndAssignsTheUpperCasedVariable) {
    // The value holds a zero in the middle and one at the end; both must reach the variable.
    const std::string value = "a\0b\0"s;
    rec.answerList = FeaList("icon", value);
    const auto r = fake::Call(SYSGETEA, {"x.txt", "icon", "ea.Type"});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.text, "0");
    EXPECT_EQ(rec.openMode, 0x6010u);
    EXPECT_EQ(rec.openFlags, 0x0001u);
    EXPECT_EQ(rec.level, 3u);
    EXPECT_EQ(rec.infoSize, sizeof(EAOP2));
    // Length 14 = 4 + 4 + 1 for the name length + 5 for "icon" and its zero.
    EXPECT_EQ(rec.askedList, U32(14) + U32(0) + "\x04"s + "icon\0"s);
    EXPECT_EQ(rec.presetRoom, 65536u);  // the whole buffer
    ASSERT_EQ(fake::Rexx().assignments.size(), 1u);
    // The variable name is upper-cased, while the attribute name above was sent as given.
    EXPECT_EQ(fake::Rexx().assignments[0].name, "EA.TYPE");
    EXPECT_EQ(fake::Rexx().assignments[0].value, value);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"open", "alloc 65536 18", "query", "close 7", "free"}));
}

TEST_F(Attributes, GetResultsByWhatTheHostAnswers) {
    struct Case {
        std::string list;
        APIRET code;
        const char* text;
        bool assigned;
    };
    // A list of length 4 or 0 has no entry, and the result is then 282 even beside another error
    // code. With an entry in the list the host's own code decides: 254 in the fourth case. A
    // variable is assigned only when the result is 0.
    const Case cases[] = {
        {FeaList("n", ""), NO_ERROR, "0", true},  // absent or empty: the empty string
        {U32(4), NO_ERROR, "282", false},         // no entry: no attributes kept here
        {U32(0), NO_ERROR, "282", false},          {FeaList("n", "v"), ERROR_INVALID_EA_NAME, "254", false},
        {U32(4), ERROR_GEN_FAILURE, "282", false},
    };
    for (const Case& c : cases) {
        fake::Rexx().Reset();
        // For a bare length only the first four bytes of the buffer are overwritten; the rest
        // stays as the caller left it.
        rec.answerList = c.list;
        rec.infoCode = c.code;
        rec.calls.clear();
        const auto r = fake::Call(SYSGETEA, {"f", "n", "v"});
        EXPECT_EQ(r.code, 0u);
        EXPECT_EQ(r.text, c.text);
        // A failed read must leave the variable untouched.
        EXPECT_EQ(fake::Rexx().assignments.size(), c.assigned ? 1u : 0u) << c.text;
        EXPECT_EQ(rec.calls.back(), "free");
    }
}

TEST_F(Attributes, RefusedVariableNameReturns40AfterTheBufferIsReleased) {
    rec.answerList = FeaList("n", "value");
    // Refuses variable assignments from the first one on.
    fake::Rexx().RefuseFrom(1);
    const auto r = fake::Call(SYSGETEA, {"f", "n", "bad name"});
    EXPECT_EQ(r.code, 40u);
    // One attempt only: a refused name is not tried again.
    EXPECT_EQ(fake::Rexx().poolCalls, 1);
    // The same sequence as a successful read, so the refusal skips no clean-up.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"open", "alloc 65536 18", "query", "close 7", "free"}));
    EXPECT_EQ(rec.freed, std::vector<void*>{rec.allocated});
}

TEST_F(Attributes, FailedOpenAndFailedAllocation) {
    for (RexxFunctionHandler* entry : {SYSGETEA, SYSPUTEA}) {
        // A new recorder for each half, because the codes set for one failure would spoil the
        // next.
        rec = Recorder{};
        rec.openCode = ERROR_SHARING_VIOLATION;
        auto r = fake::Call(entry, {"f", "n", "v"});
        EXPECT_EQ(r.code, 0u);
        EXPECT_EQ(r.text, "32");
        // Nothing was opened, so there is nothing to close and no buffer is asked for.
        EXPECT_EQ(rec.calls, std::vector<std::string>{"open"});

        rec = Recorder{};
        rec.allocCode = ERROR_NOT_ENOUGH_MEMORY;
        r = fake::Call(entry, {"f", "n", "v"});
        EXPECT_EQ(r.code, 0u);
        EXPECT_EQ(r.text, "2");
        // The open file is closed, but there is no free, since no buffer was obtained.
        EXPECT_EQ(rec.calls, (std::vector<std::string>{"open", "alloc 65536 18", "close 7"}));
    }
    EXPECT_TRUE(fake::Rexx().assignments.empty());
}

}  // namespace
