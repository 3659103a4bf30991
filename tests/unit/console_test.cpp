// SPDX-License-Identifier: MIT
// The six screen and keyboard functions over the fake console: argument
// tests, the host calls they make, their results, and the extended-key state
// of SysGetKey.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_ops.h"
#include "support/fake_console.h"

// The tests invoke each handler through Call and judge it by the return code, the result text and
// what the fake console recorded. Code 40 marks a refused argument list, and code 0 a call that
// ran, even where the host failed and only the text shows it. A ConsoleSwap comes before the calls
// it serves and puts a console with an empty call list in place; TheConsole then gives access to
// it. The SysGetKey tests also look at PendingKey, the state that outlives a single call.
extern "C" RexxFunctionHandler SYSCLS, SYSCURPOS, SYSCURSTATE, SYSGETKEY, SYSTEXTSCREENREAD, SYSTEXTSCREENSIZE;

namespace {

using fake::Arg;
using fake::Call;
using fake::ConsoleSwap;
using fake::TheConsole;

TEST(SysCls, ClearsTheWholeScreenAndHomesTheCursor) {
    ConsoleSwap swap;
    fake::Console& c = TheConsole();
    c.cursorRow = 7;
    c.cursorColumn = 9;
    // Even an omitted argument counts as an argument, so both forms are refused before the host is
    // touched.
    EXPECT_EQ(Call(SYSCLS, {"x"}).code, 40u);
    EXPECT_EQ(Call(SYSCLS, {fake::Omitted}).code, 40u);
    EXPECT_TRUE(c.calls.empty());
    // The fake screen starts full of x, so the blanks expected after the clear can only come from
    // the call.
    EXPECT_EQ(c.Row(0), std::string(80, 'x'));

    const fake::CallResult r = Call(SYSCLS, {});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.text, "0");
    // The order matters to this check: first a scroll with 65535 for the bottom row, right column
    // and line count, which blanks the whole screen using character 32 and attribute 7, then a
    // separate call to home the cursor, since scrolling does not move it.
    EXPECT_EQ(c.calls, (std::vector<std::string>{"VioScrollDn 0 0 65535 65535 65535 32 7 0", "VioSetCurPos 0 0 0"}));
    EXPECT_EQ(c.characters, std::vector<std::uint8_t>(25 * 80, ' '));
    EXPECT_EQ(c.attributes, std::vector<std::uint8_t>(25 * 80, 0x07));
    EXPECT_EQ(c.cursorRow, 0);
    EXPECT_EQ(c.cursorColumn, 0);
}

TEST(SysCurPos, GivesThePositionBeforeTheMove) {
    ConsoleSwap swap;
    fake::Console& c = TheConsole();
    c.cursorRow = 5;
    c.cursorColumn = 12;
    EXPECT_EQ(Call(SYSCURPOS, {}).text, "5 12");
    EXPECT_EQ(c.Count("VioSetCurPos"), 0);
    const fake::CallResult moved = Call(SYSCURPOS, {"10", "0"});
    EXPECT_EQ(moved.code, 0u);
    EXPECT_EQ(moved.text, "5 12");
    EXPECT_EQ(c.cursorRow, 10);
    EXPECT_EQ(c.cursorColumn, 0);
    // Leading zeros are accepted and read as decimal, so "007" is row 7. Column 79 is the last one
    // on an 80-column screen.
    EXPECT_EQ(Call(SYSCURPOS, {"007", "79"}).text, "10 0");
    EXPECT_EQ(Call(SYSCURPOS, {}).text, "7 79");
    // A row above the host's 16-bit range is past every screen, not wrapped
    // round to row 4464: the host refuses it and nothing moves.
    EXPECT_EQ(Call(SYSCURPOS, {"70000", "1"}).text, "7 79");
    // The row is capped at 65535 before the call, while the column goes through as given.
    EXPECT_EQ(c.calls.back(), "VioSetCurPos 65535 1 0");
    EXPECT_EQ(c.cursorRow, 7);
}

// An invalid call asks the console nothing, not even where the cursor is.
TEST(SysCurPos, InvalidCallsMakeNoConsoleCall) {
    // Both arguments must be present and consist of digits alone: signs, blanks, points and empty
    // strings are refused. The ten-digit 1234567890 would fit in 32 bits, so it is refused for its
    // length and not for overflow.
    const std::vector<std::vector<Arg>> invalid = {
        {"1"},       {"1", "2", "3"},      {"-1", "0"},          {"0", "-1"},  {"", "0"},
        {"0", ""},   {fake::Omitted, "0"}, {"0", fake::Omitted}, {"1a", "0"},  {"0", " 1"},
        {"1 ", "0"}, {"1234567890", "0"},  {"+1", "0"},          {"1.0", "0"},
    };
    for (const std::vector<Arg>& args : invalid) {
        ConsoleSwap swap;
        TheConsole().cursorRow = 3;
        EXPECT_EQ(Call(SYSCURPOS, args).code, 40u) << args.size();
        // The streamed message is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(TheConsole().calls.empty()) << TheConsole().calls.front();
        EXPECT_EQ(TheConsole().cursorRow, 3);
    }
}

TEST(SysCurState, ChangesOnlyTheAttributeOfTheShape) {
    ConsoleSwap swap;
    fake::Console& c = TheConsole();
    // Three different non-zero values make a lost or swapped field show up after the shape is
    // written back.
    c.shape = {3, 7, 2, 0};
    EXPECT_EQ(Call(SYSCURSTATE, {"off"}).text, "0");
    EXPECT_EQ(c.shape.yStart, 3);
    EXPECT_EQ(c.shape.cEnd, 7);
    EXPECT_EQ(c.shape.cx, 2);
    // An attribute of 0xFFFF hides the cursor.
    EXPECT_EQ(c.shape.attr, 0xFFFF);
    EXPECT_EQ(Call(SYSCURSTATE, {"ON"}).text, "0");
    EXPECT_EQ(c.shape.attr, 0);
    EXPECT_EQ(c.shape.yStart, 3);
    EXPECT_EQ(Call(SYSCURSTATE, {"Off"}).code, 0u);
    // Setting the type replaces the whole shape, so each call has to read the current one first to
    // keep its other fields.
    EXPECT_EQ(c.calls, (std::vector<std::string>{"VioGetCurType 0", "VioSetCurType 0", "VioGetCurType 0",
                                                 "VioSetCurType 0", "VioGetCurType 0", "VioSetCurType 0"}));

    // The word must match in full apart from case: a prefix, a longer word or a blank on either
    // side is refused, and so is a byte above 127 in place of the O.
    for (const std::vector<Arg>& args : std::vector<std::vector<Arg>>{
             {}, {"ON", "OFF"}, {"ONE"}, {" ON"}, {"ON "}, {"O"}, {""}, {fake::Omitted}, {"\xd6N"}}) {
        ConsoleSwap again;
        EXPECT_EQ(Call(SYSCURSTATE, args).code, 40u);
        EXPECT_TRUE(TheConsole().calls.empty());
    }
}

TEST(SysGetKey, APlainKeyWithAndWithoutEcho) {
    ConsoleSwap swap;
    fake::Console& c = TheConsole();
    c.Type("abcde");
    EXPECT_EQ(Call(SYSGETKEY, {}).text, "a");
    EXPECT_EQ(Call(SYSGETKEY, {"ECHO"}).text, "b");
    EXPECT_EQ(Call(SYSGETKEY, {fake::Omitted}).text, "c");  // no string: the default, echo
    EXPECT_EQ(c.echoed, "abc");
    EXPECT_EQ(Call(SYSGETKEY, {"noecho"}).text, "d");
    EXPECT_EQ(Call(SYSGETKEY, {"NoEcho"}).text, "e");
    EXPECT_EQ(c.echoed, "abc");
    EXPECT_EQ(c.calls.front(), "KbdCharIn 0 0");
}

TEST(SysGetKey, AnExtendedKeyTakesTwoCalls) {
    ConsoleSwap swap;
    fake::Console& c = TheConsole();
    // Three keys are queued: up arrow, F1 and q. The first two give two bytes each, 0xE0 0x48 and
    // 0x00 0x3B, so five calls need only three reads.
    c.Type("\x1b[A\x1bOPq");
    EXPECT_EQ(Call(SYSGETKEY, {"NOECHO"}).text, "\xe0");
    EXPECT_EQ(c.Count("KbdCharIn"), 1);
    EXPECT_EQ(Call(SYSGETKEY, {"NOECHO"}).text, "\x48");
    EXPECT_EQ(c.Count("KbdCharIn"), 1);  // the second half came without a read
    // F1 with echo: both halves are echoed, each by the call that returns it.
    EXPECT_EQ(Call(SYSGETKEY, {}).text, std::string(1, '\0'));
    EXPECT_EQ(Call(SYSGETKEY, {"NOECHO"}).text, "\x3b");
    // Echo is decided by the call that returns the byte, not by the one that read the key: the
    // first half of F1 was echoed, the second was fetched with NOECHO and was not.
    EXPECT_EQ(c.echoed, std::string(1, '\0'));
    EXPECT_EQ(Call(SYSGETKEY, {}).text, "q");
    EXPECT_EQ(c.Count("KbdCharIn"), 3);
}

TEST(SysGetKey, PendingKeyStates) {
    struct Case {
        const char* what;
        std::uint8_t character, scan, status;
        std::string first;
        bool holding;
    };
    // A second half is held only if the character is 0xE0 or 0x00 and bit 0x02 of the status is
    // set. For example, 0xE0 with scan 0x4B and status 0x42 gives 0xE0 and then 0x4B, whereas
    // status 0x40 gives 0xE0 and then the next key.
    const Case cases[] = {
        {"0xE0 with the extended bit", 0xE0, 0x4B, 0x42, "\xe0", true},
        {"0x00 with the extended bit", 0x00, 0x86, 0x42, std::string(1, '\0'), true},
        {"0xE0 without the extended bit", 0xE0, 0x00, 0x40, "\xe0", false},
        {"0x00 without the extended bit", 0x00, 0x00, 0x40, std::string(1, '\0'), false},
        {"the extended bit with another character", 'a', 0x1E, 0x42, "a", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ConsoleSwap swap;
        fake::Console& c = TheConsole();
        c.Press(k.character, k.scan, k.status);
        // The extra key tells the two outcomes apart: z arrives on the second call only if nothing
        // was held.
        c.Type("z");
        const fake::CallResult first = Call(SYSGETKEY, {"NOECHO"});
        EXPECT_EQ(first.text, k.first);
        EXPECT_EQ(first.text.size(), 1u);
        EXPECT_EQ(PendingKey.flag != 0, k.holding);
        EXPECT_EQ(Call(SYSGETKEY, {"NOECHO"}).text, k.holding ? std::string(1, static_cast<char>(k.scan)) : "z");
        EXPECT_EQ(PendingKey.flag, 0u);
    }
}

TEST(SysGetKey, AnInvalidCallOrAnotherFunctionLeavesTheSecondHalfPending) {
    ConsoleSwap swap;
    fake::Console& c = TheConsole();
    c.Type("\x1b[1;5D");
    EXPECT_EQ(Call(SYSGETKEY, {"NOECHO"}).text, "\xe0");
    // The arguments are checked before the held byte is used; otherwise a refused call would
    // swallow it and the program would never see the rest of the key.
    EXPECT_EQ(Call(SYSGETKEY, {"QUIET"}).code, 40u);
    EXPECT_EQ(Call(SYSGETKEY, {""}).code, 40u);
    EXPECT_EQ(Call(SYSGETKEY, {"ECHO", "NOECHO"}).code, 40u);
    EXPECT_EQ(Call(SYSGETKEY, {"ECHO "}).code, 40u);
    Call(SYSCURPOS, {});
    Call(SYSTEXTSCREENSIZE, {});
    EXPECT_NE(PendingKey.flag, 0u);
    EXPECT_TRUE(c.echoed.empty());
    EXPECT_EQ(Call(SYSGETKEY, {}).text, "\x73");
    EXPECT_EQ(c.echoed, "\x73");
    EXPECT_EQ(c.Count("KbdCharIn"), 1);
}

TEST(SysGetKey, AFailedReadGivesTheEmptyString) {
    ConsoleSwap swap;
    fake::Console& c = TheConsole();
    c.FailRead();
    const fake::CallResult r = Call(SYSGETKEY, {});
    EXPECT_EQ(r.code, 0u);
    // An empty text differs from a key whose character is 0, which gives a text of length one.
    EXPECT_EQ(r.text, "");
    EXPECT_TRUE(c.echoed.empty());
    EXPECT_EQ(PendingKey.flag, 0u);
}

TEST(SysTextScreenRead, ReadsCellsAcrossRowEnds) {
    ConsoleSwap swap;
    fake::Console& c = TheConsole();
    c.Put(0, 76, "abcd");
    c.Put(1, 0, "efgh");
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "76", "8"}).text, "abcdefgh");
    EXPECT_EQ(c.calls.back(), "VioReadCharStr 0 76 0");
    EXPECT_EQ(c.readCount, 8);
    EXPECT_EQ(c.readSize, 8000u);
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"1", "0", "2"}).text, "ef");
    // From column 78 only two cells of the last row remain, so the result is shorter than the ten
    // asked for.
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"24", "78", "10"}).text, "xx");  // the screen ends there
    // Length 0, and places past the screen or the host's range: nothing.
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0", "0"}).text, "");
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"25", "0"}).text, "");
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "80"}).text, "");
    // Places beyond 16 bits must be answered without a read. Cut down to 16 bits, row 65536 would
    // become 0 and return the top row.
    const int reads = c.Count("VioReadCharStr");
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"65536", "0"}).text, "");
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "70000"}).text, "");
    EXPECT_EQ(c.Count("VioReadCharStr"), reads);
}

TEST(SysTextScreenRead, LongReadsGetANewBufferOfTheirLength) {
    // The screen has 10000 cells, so it is the 8000-cell limit and not the end of the screen that
    // stops the reads below.
    ConsoleSwap swap(100, 100);
    fake::Console& c = TheConsole();
    c.Put(0, 0, "start");
    // Without a length: the 8000 cells of the read buffer.
    const fake::CallResult all = Call(SYSTEXTSCREENREAD, {"0", "0"});
    EXPECT_EQ(all.text.size(), 8000u);
    EXPECT_EQ(all.text.substr(0, 5), "start");
    EXPECT_TRUE(all.newBuffer);
    // A length above 8000, also above 65535, reads 8000 cells.
    for (const char* length : {"8001", "65536", "999999999"}) {
        EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0", length}).text.size(), 8000u) << length;
        EXPECT_EQ(c.readCount, 8000);
    }
    // The supplied buffer holds up to its own length; one byte more gets a new one.
    const fake::CallResult fits = Call(SYSTEXTSCREENREAD, {"0", "0", "256"}, 256);
    EXPECT_EQ(fits.text.size(), 256u);
    EXPECT_FALSE(fits.newBuffer);
    const fake::CallResult over = Call(SYSTEXTSCREENREAD, {"0", "0", "257"}, 256);
    EXPECT_EQ(over.text.size(), 257u);
    EXPECT_TRUE(over.newBuffer);
    // A length of 300 needs a new buffer, so the refused allocation is reached. The call still
    // returns code 0 and reports the failure through the text "2".
    Host.DosAllocMem = [](void**, std::uint64_t, std::uint32_t) -> APIRET { return ERROR_NOT_ENOUGH_MEMORY; };
    const fake::CallResult refused = Call(SYSTEXTSCREENREAD, {"0", "0", "300"});
    EXPECT_EQ(refused.code, 0u);
    EXPECT_EQ(refused.text, "2");
}

TEST(SysTextScreenRead, InvalidCalls) {
    // The length may be left off, but a third argument that is omitted or empty is refused. Ten
    // digits are too many here, while the nine of 999999999 are accepted and capped.
    const std::vector<std::vector<Arg>> invalid = {
        {"0"},
        {"0", "0", "1", "1"},
        {"0", "0", fake::Omitted},
        {"0", "0", ""},
        {"", "0"},
        {"0", fake::Omitted},
        {"-1", "0"},
        {"0", "-1"},
        {"0", "0", "-1"},
        {"x", "0"},
        {"0", "0", "1e3"},
        {"0", "0", "1000000000"},
        {},
    };
    for (const std::vector<Arg>& args : invalid) {
        ConsoleSwap swap;
        EXPECT_EQ(Call(SYSTEXTSCREENREAD, args).code, 40u) << args.size();
        EXPECT_TRUE(TheConsole().calls.empty());
    }
}

TEST(SysTextScreenSize, RowsThenColumns) {
    // An unusual size with different numbers shows that the values come from the host and in which
    // order.
    ConsoleSwap swap(30, 100);
    EXPECT_EQ(Call(SYSTEXTSCREENSIZE, {}).text, "30 100");
    EXPECT_EQ(TheConsole().calls, std::vector<std::string>{"VioGetMode 34 0"});
    EXPECT_EQ(Call(SYSTEXTSCREENSIZE, {"1"}).code, 40u);
    EXPECT_EQ(Call(SYSTEXTSCREENSIZE, {fake::Omitted}).code, 40u);
    ConsoleSwap standard;
    EXPECT_EQ(Call(SYSTEXTSCREENSIZE, {}).text, "25 80");
}

}  // namespace
