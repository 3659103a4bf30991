// SPDX-License-Identifier: MIT
// The frame: case tables, whole numbers, the formatter, stems, results,
// registration and the anchor block.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "frame/contract.h"
#include "frame/format.h"
#include "frame/stem.h"
#include "frame/text.h"
#include "support/fake_rexx.h"

// Checks the helpers that the functions share: case folding, number parsing, the text formatter,
// the naming of stem variables, results longer than the supplied buffer, and the registration of
// the function table. Pure helpers are fed tables of inputs and expected outputs. Stem and
// registration tests go through the fake interpreter, reset before each of them, and compare what
// it recorded. The last tests swap host calls to force a failed allocation and an anchor block
// that already exists.
extern "C" RexxFunctionHandler SYSLOADFUNCS, SYSDROPFUNCS;

namespace {

// Fills the buffer with a visible letter, so a missing terminator would show as trailing Zs. The
// first byte is cleared because an empty format writes nothing, not even a NUL.
std::string Format(const char* format, std::initializer_list<FormatValue> values) {
    char out[256];
    std::memset(out, 'Z', sizeof out);
    out[0] = 0;
    FormatString(out, format, values);
    return out;
}

TEST(CaseTables, OnlyAsciiLettersFold) {
    EXPECT_EQ(UpperTable['q'], 'Q');
    // Apart from Q and 5, these are the neighbours of the letter ranges: 0x40 and "[" around the
    // capitals, 0x60 and "{" around the small letters. A bound that is off by one would fold one
    // of them.
    for (int c : {int('Q'), int('5'), int('{'), 0x60, 0x40, int('[')}) {
        EXPECT_EQ(UpperTable[c], c);
        EXPECT_EQ(LowerTable[c], c == 'Q' ? 'q' : c);
    }
    for (int c = 0x80; c < 0x100; ++c) {
        EXPECT_EQ(UpperTable[c], c);
        EXPECT_EQ(LowerTable[c], c);
    }
    EXPECT_EQ(LowerTable['Z'], 'z');
    char text[] = "ab\xe9z9";
    // The result points just past the converted bytes, so callers can go on appending there. The
    // byte E9 passes through unchanged.
    EXPECT_EQ(UpperCaseInPlace(text, 4), text + 4);
    EXPECT_STREQ(text, "AB\xe9Z9");
}

// When one text is the start of the other, the shorter sorts first, and a trailing blank counts as
// a character. Bytes above 0x7F are not folded, so E9 and C9 differ.
TEST(CompareNoCase, Cases) {
    EXPECT_EQ(CompareNoCase("on", "ON"), 0);
    EXPECT_LT(CompareNoCase("ON", "ON "), 0);
    EXPECT_GT(CompareNoCase("ONE", "ON"), 0);
    EXPECT_EQ(CompareNoCase("", ""), 0);
    EXPECT_NE(CompareNoCase("\xe9", "e"), 0);
    EXPECT_NE(CompareNoCase("\xe9", "\xc9"), 0);
}

// At most nine digits are taken, and leading zeros count: "0000000001" has ten and is refused
// although its value is 1. Nine digits always fit 32 bits, so no overflow can arise. A minus sign
// is the one extra character allowed; plus signs, blanks, points and exponents are refused.
TEST(ParseWholeNumber, AcceptsAndRefuses) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    const Case cases[] = {
        {"123", true, 123},
        {"007", true, 7},
        {"-5", true, -5},
        {"-0", true, 0},
        {"999999999", true, 999999999},
        {"-999999999", true, -999999999},
        {"1000000000", false, 0},
        {"0000000001", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
    };
    for (const Case& c : cases) {
        // A marker value: a refused text must leave the caller's variable untouched.
        std::int32_t value = 4711;
        EXPECT_EQ(ParseWholeNumber(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 4711) << c.text;
    }
}

TEST(Formatter, DirectiveTable) {
    struct Row {
        const char* format;
        std::vector<FormatValue> values;
        const char* output;
    };
    // The rules differ from printf. Precision on a number places a decimal point: 12345 with
    // "%.2u" gives "123.45", and 5 gives "0.05". Zero fill goes after the sign, and with left
    // alignment it goes on the right, so "%-05d" turns 42 into "42000". Hex digits are capitals in
    // either case, "%b" is binary, and "%c" keeps the low byte, so 0x141 prints A. A star takes
    // its width or precision from the values before the one it shapes. Width never cuts a longer
    // number.
    const std::vector<Row> rows = {
        {"%05d", {-42}, "-0042"},
        {"%5d", {-42}, "  -42"},
        {"%-5d", {42}, "42   "},
        {"%-05d", {42}, "42000"},
        {"%2d", {5}, " 5"},
        {"%02d", {5}, "05"},
        {"%2d", {123}, "123"},
        {"%d", {INT32_MIN}, "-2147483648"},
        {"%u", {INT32_MIN}, "2147483648"},
        {"%x", {255}, "FF"},
        {"%X", {0xabcdu}, "ABCD"},
        {"%b", {5}, "101"},
        {"%o", {8}, "10"},
        {"%c", {0x141}, "A"},
        {"%.2d", {5}, "0.05"},
        {"%.2u", {12345}, "123.45"},
        {"%.2d", {0}, "0.00"},
        {"%.0d", {7}, "7."},
        {"%6.2d", {-5}, " -0.05"},
        {"%06.2d", {-5}, "-00.05"},
        {"%-13s", {"elevenchars"}, "elevenchars  "},
        {"%3s", {""}, "   "},
        {"%lu.%02lu", {20, 30}, "20.30"},
        {"%lu.%02lu", {2, 1}, "2.01"},
        {"%0-5d", {42}, "5d"},  // the - is taken as the conversion; 5d is literal
        {"%*d|%-*s|", {4, 7, 3, "ab"}, "   7|ab |"},
        {"%.*s", {3, "abcdef"}, "abc"},
        {"%.3s", {"abcdef"}, "abc"},
        {"%10lu", {Count64(5368709120ull)}, "5368709120"},
        {"%12lu|", {Count64(123456789012345ull)}, "123456789012345|"},
        {"%-12lu|", {Count64(4294967296ull)}, "4294967296  |"},
        {"%c: %s\\x.", {'C', "dir"}, "C: dir\\x."},
        {"%s%s", {"a", "b"}, "ab"},
    };
    for (const Row& row : rows) {
        char out[256];
        out[0] = 0;
        char* cursor = out;
        // This sink appends each piece and terminates the text again after it. It gets the address
        // of the cursor, so that the position survives from one piece to the next.
        FormatEngine(
            [](void* c, const char* t, std::size_t n) {
                auto** cursor = static_cast<char**>(c);
                std::memcpy(*cursor, t, n);
                *cursor += n;
                **cursor = 0;
            },
            &cursor, row.format, row.values);
        EXPECT_STREQ(out, row.output) << row.format;
    }
}

// Shows how output is cut into pieces: literal text and digits arrive as whole runs, while fill
// comes in single characters. A sink therefore has to accept several calls for one directive.
TEST(Formatter, FillReachesSinkOneCharacterAtATime) {
    std::vector<std::string> pieces;
    const FormatValue values[] = {42};
    FormatEngine(
        [](void* c, const char* t, std::size_t n) { static_cast<std::vector<std::string>*>(c)->emplace_back(t, n); },
        &pieces, "ab%04dcd", values);
    EXPECT_EQ(pieces, (std::vector<std::string>{"ab", "0", "0", "42", "cd"}));
}

// A text directive whose value is missing or no text prints nothing, and its
// precision reads nothing: the fuzzer found the empty text stood in for it
// with the precision's length read past its end.
TEST(Formatter, PrecisionOnAMissingTextReadsNothing) {
    EXPECT_EQ(Format("%.300s|", {42}), "|");
    EXPECT_EQ(Format("[%.5s]", {}), "[]");
    // The wide number is no text, so nothing of it is printed, yet the field width still gives
    // four blanks.
    EXPECT_EQ(Format("%4.9s|", {Count64(7)}), "    |");
    EXPECT_EQ(Format("%.2s%.1s", {"abc"}), "ab");
}

TEST(Formatter, EmptyFormatLeavesDestination) {
    char out[8] = "keep";
    FormatString(out, "");
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(Format("literal only", {}), "literal only");
}

// A negative base means a signed reading: 0xFFFFFFFF is "-1" in base -10 but "FFFFFFFF" in base
// 16. The function returns the length without the NUL.
TEST(NumberToText, Cases) {
    struct Case {
        std::uint32_t value;
        int base;
        const char* text;
    };
    const Case cases[] = {
        {0, 10, "0"},
        {0xFFFFFFFFu, -10, "-1"},
        {0xFFFFFFFFu, 16, "FFFFFFFF"},
        {0x80000000u, -2, "-10000000000000000000000000000000"},
        {255, 2, "11111111"},
        {35, 16, "23"},
    };
    for (const Case& c : cases) {
        // Room for the longest case: a sign, 32 binary digits and the NUL.
        char out[34];
        EXPECT_EQ(NumberToText(c.value, out, c.base), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(out, c.text);
    }
}

class WithFakeRexx : public ::testing::Test {
  protected:
    void SetUp() override { fake::Rexx().Reset(); }
};

using Registration = WithFakeRexx;

TEST_F(Registration, LoadRegistersAllNamesInTableOrder) {
    const auto r = fake::Call(SYSLOADFUNCS, {});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.text, "");
    ASSERT_EQ(fake::Rexx().registered.size(), 31u);
    for (std::size_t i = 0; i < 31; ++i) {
        const char* name = FunctionTable[i].registeredName;
        // Each record joins the registered name, the library and the entry point; the same
        // mixed-case name serves as both the first and the last.
        EXPECT_EQ(fake::Rexx().registered[i], std::string(name) + "|VORMELAK|" + name);
    }
    EXPECT_EQ(fake::Rexx().registered[1], "SysCurpos|VORMELAK|SysCurpos");
    // Twice is harmless.
    EXPECT_EQ(fake::Call(SYSLOADFUNCS, {}).code, 0u);
}

// The entry name must be the registered name in capitals. The ordinals have to lie from 1 to 31
// without repeats, and those bounds are asserted before the value indexes the array.
TEST_F(Registration, TableRowsMatchEntryNamesAndOrdinals) {
    unsigned seen[32] = {};
    for (const FunctionEntry& f : FunctionTable) {
        std::string upper = f.registeredName;
        UpperCaseInPlace(upper.data(), upper.size());
        EXPECT_EQ(upper, f.entryName);
        ASSERT_GE(f.ordinal, 1u);
        ASSERT_LE(f.ordinal, 31u);
        EXPECT_EQ(seen[f.ordinal]++, 0u) << f.ordinal;
    }
    EXPECT_EQ(FunctionTable[9].ordinal, 22u);  // SysGetEA
}

TEST_F(Registration, LoadWithArgumentIsInvalidAndEmpty) {
    const auto r = fake::Call(SYSLOADFUNCS, {std::string("1")});
    EXPECT_EQ(r.code, 40u);
    EXPECT_EQ(r.text, "");
    EXPECT_TRUE(fake::Rexx().registered.empty());
}

// A refused call changes nothing: no function is withdrawn and the result keeps its supplied
// length. A valid call withdraws the names in table order.
TEST_F(Registration, DropWithdrawsAllAndIgnoresArgumentsOnlyWhenValid) {
    auto r = fake::Call(SYSDROPFUNCS, {std::string("x")});
    EXPECT_EQ(r.code, 40u);
    EXPECT_EQ(r.text.size(), 256u);  // the result is left as supplied
    EXPECT_TRUE(fake::Rexx().deregistered.empty());
    r = fake::Call(SYSDROPFUNCS, {});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.text, "");
    ASSERT_EQ(fake::Rexx().deregistered.size(), 31u);
    for (std::size_t i = 0; i < 31; ++i) EXPECT_EQ(fake::Rexx().deregistered[i], FunctionTable[i].registeredName);
}

using Stems = WithFakeRexx;

// Borrows the pointer without copying, so the text must outlive the argument. The length stops at
// the first NUL; tests with embedded NULs build their own.
RXSTRING Arg(const char* text) { return {std::strlen(text), const_cast<char*>(text)}; }

// The three spellings must lead to the same stem: capitals, and a dot added when the name does not
// end in one. Ten elements take the index from one digit to two, and the shorter "0" of the count
// must then leave no old digit behind. A dot inside a name does not stand in for the final one, so
// "a.b" gives "A.B.1". Values are passed by length and may hold a NUL.
TEST_F(Stems, NamingRule) {
    for (const char* name : {"files", "Files", "FILES."}) {
        fake::Rexx().Reset();
        char area[260];
        StemName stem;
        ASSERT_TRUE(PrepareStemName(stem, area, sizeof area, Arg(name)));
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(AssignStemElement(stem, "v", 1));
        ASSERT_TRUE(AssignStemCount(stem));
        const auto& a = fake::Rexx().assignments;
        ASSERT_EQ(a.size(), 11u);
        EXPECT_EQ(a[0].name, "FILES.1");
        EXPECT_EQ(a[8].name, "FILES.9");
        EXPECT_EQ(a[9].name, "FILES.10");
        EXPECT_EQ(a[10].name, "FILES.0");
        EXPECT_EQ(a[10].value, "10");
    }
    char area[260];
    StemName stem;
    ASSERT_TRUE(PrepareStemName(stem, area, sizeof area, Arg("a.b")));
    ASSERT_TRUE(AssignStemElement(stem, "x\0y", 3));
    EXPECT_EQ(fake::Rexx().assignments.back().name, "A.B.1");
    EXPECT_EQ(fake::Rexx().assignments.back().value, std::string("x\0y", 3));
}

TEST_F(Stems, EmptyListAssignsOnlyCountZero) {
    char area[260];
    StemName stem;
    ASSERT_TRUE(PrepareStemName(stem, area, sizeof area, Arg("s")));
    ASSERT_TRUE(AssignStemCount(stem));
    ASSERT_EQ(fake::Rexx().assignments.size(), 1u);
    EXPECT_EQ(fake::Rexx().assignments[0].name, "S.0");
    EXPECT_EQ(fake::Rexx().assignments[0].value, "0");
}

TEST_F(Stems, RefusalAtFiveKeepsOneToFourAndOldCount) {
    fake::Rexx().variables["S.0"] = "old";
    fake::Rexx().RefuseFrom(5);
    char area[260];
    StemName stem;
    ASSERT_TRUE(PrepareStemName(stem, area, sizeof area, Arg("s")));
    int assigned = 0;
    while (AssignStemElement(stem, "v", 1)) ++assigned;
    EXPECT_EQ(assigned, 4);
    // Four new elements plus the count that was there before.
    EXPECT_EQ(fake::Rexx().variables.size(), 5u);
    EXPECT_EQ(fake::Rexx().variables["S.4"], "v");
    EXPECT_EQ(fake::Rexx().variables["S.0"], "old");
}

TEST_F(Stems, NameTooLongForTheAreaIsRefusedBeforeAssigning) {
    // 260 bytes hold the name, '.', ten digits and the NUL: 248 characters at most.
    std::string fits(248, 'a'), tooLong(249, 'a');
    char area[260];
    StemName stem;
    EXPECT_TRUE(PrepareStemName(stem, area, sizeof area, Arg(fits.c_str())));
    EXPECT_FALSE(PrepareStemName(stem, area, sizeof area, Arg(tooLong.c_str())));
    EXPECT_TRUE(fake::Rexx().assignments.empty());
}

// The length covers the NUL. Such a name is refused while it is being prepared, before the
// variable pool is called at all.
TEST_F(Stems, NameWithANulIsRefusedBeforeAssigning) {
    char area[512];
    StemName stem;
    const RXSTRING withNul{4, const_cast<char*>("st\0x")};
    EXPECT_FALSE(PrepareStemName(stem, area, sizeof area, withNul));
    EXPECT_FALSE(PrepareVariableName(stem, area, sizeof area, withNul));
    EXPECT_EQ(fake::Rexx().poolCalls, 0);
}

// Unlike a stem, a plain variable name gets no final dot; an inner dot is kept and the whole name
// is put in capitals.
TEST_F(Stems, PlainVariableIsUpperCasedWhole) {
    char area[512];
    StemName name;
    ASSERT_TRUE(PrepareVariableName(name, area, sizeof area, Arg("my.var")));
    EXPECT_TRUE(SetRexxVariable(name.area, name.length, "1", 1));
    EXPECT_EQ(fake::Rexx().assignments[0].name, "MY.VAR");
    fake::Rexx().RefuseFrom(1);
    EXPECT_FALSE(SetRexxVariable(name.area, name.length, "1", 1));
}

TEST(Arguments, NameIsWhole) {
    RXSTRING omitted{0, nullptr};
    char withNul[] = "keep.txt\0.bak";
    // Thirteen bytes reach past the NUL at index 8, so the name would be cut short if read as a C
    // string. The same bytes with length 8 stop in front of it and are accepted.
    RXSTRING inner{13, withNul};
    RXSTRING whole{8, withNul};
    EXPECT_TRUE(NameIsWhole(omitted));
    EXPECT_FALSE(NameIsWhole(inner));
    EXPECT_TRUE(NameIsWhole(whole));
    EXPECT_STREQ(ArgText(omitted), "");
}

// SetLongResult over a swapped allocator.
int allocations = 0;
std::uint64_t requested = 0;
// Leaves the caller's pointer alone and records the size asked for.
APIRET FailingAlloc(void**, std::uint64_t size, std::uint32_t) {
    ++allocations;
    requested = size;
    return ERROR_NOT_ENOUGH_MEMORY;
}

// A result that fits, down to the last byte, stays in the supplied buffer. One byte more goes to a
// block from the host, which the receiver has to free. If that allocation fails, the supplied
// buffer is kept and holds the text "2".
TEST(LongResult, ExactFitNewBufferAndFailure) {
    std::vector<char> buffer(16);
    std::string bytes(16, 'x');
    RXSTRING result{16, buffer.data()};
    SetLongResult(&result, 16, bytes.data(), 16);
    EXPECT_EQ(result.strptr, buffer.data());
    EXPECT_EQ(result.strlength, 16u);

    bytes.push_back('\0');  // 17 bytes, a NUL among them
    result = {16, buffer.data()};
    SetLongResult(&result, 16, bytes.data(), 17);
    ASSERT_NE(result.strptr, buffer.data());
    EXPECT_EQ(result.strlength, 17u);
    EXPECT_EQ(std::string(result.strptr, 17), bytes);
    Host.DosFreeMem(result.strptr);

    fake::HostSwap swap;
    Host.DosAllocMem = FailingAlloc;
    result = {16, buffer.data()};
    SetLongResult(&result, 16, bytes.data(), 17);
    EXPECT_EQ(allocations, 1);
    EXPECT_EQ(requested, 17u);  // exactly the result's length
    EXPECT_EQ(result.strptr, buffer.data());
    EXPECT_EQ(std::string(result.strptr, result.strlength), "2");
}

int terminates = 0;
HAB NoNewAnchor(std::uint32_t) { return 0; }
HAB DesktopAnchor(HWND) { return 77; }
bool CountTerminate(HAB) {
    ++terminates;
    return true;
}

// A block is terminated on release just when this acquisition created it. If no new one can be
// made, the existing block of the desktop is borrowed, with the handle 77 here, and must survive
// the release because others still use it.
TEST(AnchorBlock, CreatedOnlyWhenNewAndTerminatedOnlyThen) {
    const AnchorBlock mine = AcquireAnchorBlock();
    EXPECT_TRUE(mine.created);
    EXPECT_NE(mine.handle, 0u);
    ReleaseAnchorBlock(mine);

    fake::HostSwap swap;
    Host.WinInitialize = NoNewAnchor;
    Host.WinQueryAnchorBlock = DesktopAnchor;
    Host.WinTerminate = CountTerminate;
    const AnchorBlock found = AcquireAnchorBlock();
    EXPECT_FALSE(found.created);
    EXPECT_EQ(found.handle, 77u);
    ReleaseAnchorBlock(found);
    EXPECT_EQ(terminates, 0);
}

}  // namespace
