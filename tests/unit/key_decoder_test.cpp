// SPDX-License-Identifier: MIT
// The key decoder: every key in the form of every terminal it understands,
// sequences split between reads, the Escape wait, what it passes on as it
// came, and the sequences the terminal descriptions of the system list.
#include "host/linux/console/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/console_records.h"

namespace {

using linux_host::DecodedKey;
using linux_host::DecodeKey;

DecodedKey Decode(const std::string& bytes, bool waitRanOut = false) {
    return DecodeKey({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, waitRanOut);
}

// A PC code: the character (0x00 or 0xE0 for an extended key) and the scan code.
struct Code {
    int character;
    int scan;
    bool extended;
};
constexpr Code E0(int scan) { return {0xE0, scan, true}; }
constexpr Code X0(int scan) { return {0x00, scan, true}; }
constexpr Code Char(int c) { return {c, -1, false}; }  // scan code not looked at

std::string Hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, c >= 0x21 && c < 0x7F ? "%c" : "<%02X>", c);
        out += b;
    }
    return out;
}

// The whole of `bytes` is one key with `code`; every shorter piece of it waits
// for more, so a sequence split between two reads still comes whole.
void ExpectKey(const std::string& bytes, Code code, const std::string& where) {
    SCOPED_TRACE(where + " " + Hex(bytes));
    const DecodedKey d = Decode(bytes);
    ASSERT_TRUE(d.complete);
    EXPECT_EQ(d.consumed, bytes.size());
    EXPECT_EQ(d.character, code.character);
    if (code.scan >= 0) {
        EXPECT_EQ(d.scan, code.scan);
    }
    EXPECT_EQ(d.extended, code.extended);
    for (std::size_t cut = 1; cut < bytes.size(); ++cut)
        EXPECT_FALSE(Decode(bytes.substr(0, cut)).complete) << "after " << cut << " bytes";
    // A key typed right after it is left for the next call.
    const DecodedKey followed = Decode(bytes + "z");
    EXPECT_EQ(followed.consumed, bytes.size());
    EXPECT_EQ(followed.scan, d.scan);
}

struct Row {
    const char* bytes;
    Code code;
};

void ExpectRows(const std::vector<Row>& rows, const std::string& terminal) {
    for (const Row& r : rows) ExpectKey(r.bytes, r.code, terminal);
}

// The PC codes of the keys, by name.
const Code Up = E0(0x48), Down = E0(0x50), Left = E0(0x4B), Right = E0(0x4D), Home = E0(0x47), End = E0(0x4F),
           PageUp = E0(0x49), PageDown = E0(0x51), Insert = E0(0x52), Delete = E0(0x53);
Code F(int n) { return X0(n <= 10 ? 0x3A + n : 0x84 + (n - 10)); }
Code ShiftF(int n) { return X0(n <= 10 ? 0x53 + n : 0x86 + (n - 10)); }
Code CtrlF(int n) { return X0(n <= 10 ? 0x5D + n : 0x88 + (n - 10)); }
Code AltF(int n) { return X0(n <= 10 ? 0x67 + n : 0x8A + (n - 10)); }

TEST(KeyDecoder, FunctionKeyCodesAreThePcTable) {
    EXPECT_EQ(F(1).scan, 0x3B);
    EXPECT_EQ(F(10).scan, 0x44);
    EXPECT_EQ(F(11).scan, 0x85);
    EXPECT_EQ(F(12).scan, 0x86);
    EXPECT_EQ(ShiftF(1).scan, 0x54);
    EXPECT_EQ(ShiftF(10).scan, 0x5D);
    EXPECT_EQ(CtrlF(1).scan, 0x5E);
    EXPECT_EQ(CtrlF(10).scan, 0x67);
    EXPECT_EQ(AltF(1).scan, 0x68);
    EXPECT_EQ(AltF(10).scan, 0x71);
    EXPECT_EQ(ShiftF(11).scan, 0x87);
    EXPECT_EQ(ShiftF(12).scan, 0x88);
    EXPECT_EQ(CtrlF(11).scan, 0x89);
    EXPECT_EQ(CtrlF(12).scan, 0x8A);
    EXPECT_EQ(AltF(11).scan, 0x8B);
    EXPECT_EQ(AltF(12).scan, 0x8C);
}

TEST(KeyDecoder, XtermNormalAndApplicationCursorMode) {
    ExpectRows(
        {{"\x1b[A", Up},        {"\x1b[B", Down},    {"\x1b[C", Right},   {"\x1b[D", Left},     {"\x1b[H", Home},
         {"\x1b[F", End},       {"\x1bOA", Up},      {"\x1bOB", Down},    {"\x1bOC", Right},    {"\x1bOD", Left},
         {"\x1bOH", Home},      {"\x1bOF", End},     {"\x1b[2~", Insert}, {"\x1b[3~", Delete},  {"\x1b[5~", PageUp},
         {"\x1b[6~", PageDown}, {"\x1bOP", F(1)},    {"\x1bOQ", F(2)},    {"\x1bOR", F(3)},     {"\x1bOS", F(4)},
         {"\x1b[15~", F(5)},    {"\x1b[17~", F(6)},  {"\x1b[18~", F(7)},  {"\x1b[19~", F(8)},   {"\x1b[20~", F(9)},
         {"\x1b[21~", F(10)},   {"\x1b[23~", F(11)}, {"\x1b[24~", F(12)}, {"\x1b[Z", X0(0x0F)}, {"\x1bOM", Char(0x0D)}},
        "xterm");
}

TEST(KeyDecoder, XtermModifiersTwoToEight) {
    // Ctrl with the cursor block: the PC's own codes.
    ExpectRows({{"\x1b[1;5D", E0(0x73)},
                {"\x1b[1;5C", E0(0x74)},
                {"\x1b[1;5H", E0(0x77)},
                {"\x1b[1;5F", E0(0x75)},
                {"\x1b[5;5~", E0(0x84)},
                {"\x1b[6;5~", E0(0x76)},
                {"\x1b[1;5A", E0(0x8D)},
                {"\x1b[1;5B", E0(0x91)},
                {"\x1b[2;5~", E0(0x92)},
                {"\x1b[3;5~", E0(0x93)}},
               "xterm ctrl");
    // Alt with the cursor block; Shift changes nothing there.
    ExpectRows({{"\x1b[1;3A", X0(0x98)},
                {"\x1b[1;3B", X0(0xA0)},
                {"\x1b[1;3D", X0(0x9B)},
                {"\x1b[1;3C", X0(0x9D)},
                {"\x1b[1;3H", X0(0x97)},
                {"\x1b[1;3F", X0(0x9F)},
                {"\x1b[5;3~", X0(0x99)},
                {"\x1b[6;3~", X0(0xA1)},
                {"\x1b[2;3~", X0(0xA2)},
                {"\x1b[3;3~", X0(0xA3)},
                {"\x1b[1;2A", Up},
                {"\x1b[1;2D", Left},
                {"\x1b[6;2~", PageDown}},
               "xterm alt, shift");
    // Every modifier form of F1 (SS3 keys take the CSI form with a modifier)
    // and of F5 and F12: Alt before Ctrl before Shift, as on a PC.
    const Code f1[] = {F(1), ShiftF(1), AltF(1), AltF(1), CtrlF(1), CtrlF(1), AltF(1), AltF(1)};
    const Code f5[] = {F(5), ShiftF(5), AltF(5), AltF(5), CtrlF(5), CtrlF(5), AltF(5), AltF(5)};
    const Code f12[] = {F(12), ShiftF(12), AltF(12), AltF(12), CtrlF(12), CtrlF(12), AltF(12), AltF(12)};
    for (int m = 1; m <= 8; ++m) {
        ExpectKey("\x1b[1;" + std::to_string(m) + "P", f1[m - 1], "xterm F1;" + std::to_string(m));
        ExpectKey("\x1b[15;" + std::to_string(m) + "~", f5[m - 1], "xterm F5;" + std::to_string(m));
        ExpectKey("\x1b[24;" + std::to_string(m) + "~", f12[m - 1], "xterm F12;" + std::to_string(m));
    }
    ExpectRows({{"\x1b[1;2Q", ShiftF(2)},
                {"\x1b[1;5R", CtrlF(3)},
                {"\x1b[1;3S", AltF(4)},
                {"\x1b[21;5~", CtrlF(10)},
                {"\x1b[23;2~", ShiftF(11)},
                {"\x1b[23;3~", AltF(11)},
                {"\x1b[1;2Z", X0(0x0F)}},
               "xterm F keys");
    // The older form with the modifier inside SS3.
    ExpectRows({{"\x1bO2P", ShiftF(1)}, {"\x1bO5A", E0(0x8D)}}, "xterm SS3 modifier");
}

TEST(KeyDecoder, Vt220LinuxConsoleAndRxvt) {
    ExpectRows({{"\x1b[1~", Home},
                {"\x1b[4~", End},
                {"\x1b[2~", Insert},
                {"\x1b[3~", Delete},
                {"\x1b[5~", PageUp},
                {"\x1b[6~", PageDown},
                {"\x1b[17~", F(6)},
                {"\x1b[24~", F(12)}},
               "vt220");
    ExpectRows({{"\x1b[[A", F(1)},
                {"\x1b[[B", F(2)},
                {"\x1b[[C", F(3)},
                {"\x1b[[D", F(4)},
                {"\x1b[[E", F(5)},
                {"\x1b\t", X0(0xA5)},  // Shift-Tab sends what Alt-Tab sends
                {"\x1b[25~", ShiftF(3)},
                {"\x1b[26~", ShiftF(4)},
                {"\x1b[28~", ShiftF(5)},
                {"\x1b[29~", ShiftF(6)},
                {"\x1b[31~", ShiftF(7)},
                {"\x1b[32~", ShiftF(8)},
                {"\x1b[33~", ShiftF(9)},
                {"\x1b[34~", ShiftF(10)}},
               "linux");
    ExpectRows({{"\x1b[7~", Home},      {"\x1b[8~", End},        {"\x1b[11~", F(1)},       {"\x1b[12~", F(2)},
                {"\x1b[13~", F(3)},     {"\x1b[14~", F(4)},      {"\x1b[a", Up},           {"\x1b[d", Left},
                {"\x1b[7$", Home},      {"\x1b[3$", Delete},     {"\x1b[23$", ShiftF(11)}, {"\x1b[24$", ShiftF(12)},
                {"\x1b[11^", CtrlF(1)}, {"\x1b[21^", CtrlF(10)}, {"\x1b[24^", CtrlF(12)},  {"\x1b[23@", CtrlF(11)},
                {"\x1b[25^", CtrlF(3)}, {"\x1bOd", E0(0x73)},    {"\x1bOc", E0(0x74)},     {"\x1bOa", E0(0x8D)},
                {"\x1bOb", E0(0x91)},   {"\x1b[7^", E0(0x77)},   {"\x1b[8^", E0(0x75)},    {"\x1b[5^", E0(0x84)}},
               "rxvt");
}

TEST(KeyDecoder, PlainKeysAndAlt) {
    ExpectRows({{"a", Char('a')},
                {"Z", Char('Z')},
                {"\r", Char(0x0D)},
                {"\n", Char(0x0A)},
                {"\t", Char(0x09)},
                {"\x7f", Char(0x08)},
                {"\x08", Char(0x08)},
                {" ", Char(' ')},
                {"\x03", Char(0x03)},
                {"\x1b"
                 "a",
                 X0(0x1E)},
                {"\x1bq", X0(0x10)},
                {"\x1bx", X0(0x2D)},
                {"\x1bM", X0(0x32)},
                {"\x1b"
                 "1",
                 X0(0x78)},
                {"\x1b"
                 "9",
                 X0(0x80)},
                {"\x1b"
                 "0",
                 X0(0x81)},
                {"\x1b\t", X0(0xA5)},
                {"\x1b\r", X0(0x1C)},
                {"\x1b\x7f", X0(0x0E)},
                {"\x1b\x08", X0(0x0E)}},
               "plain");
    // Alt with any key is the Alt state.
    for (const char* alt : {"\x1b"
                            "a",
                            "\x1b\t", "\x1b\r", "\x1b\x7f"})
        EXPECT_EQ(Decode(alt).shift, KBDSTF_ALT) << Hex(alt);
    EXPECT_EQ(Decode(std::string(1, '\0')).character, 0x00);
    EXPECT_FALSE(Decode(std::string(1, '\0')).extended);
    EXPECT_EQ(Decode("a").scan, 0x1E);
    EXPECT_EQ(Decode("\r").scan, 0x1C);
}

TEST(KeyDecoder, EscapeWaitsForTheNextByte) {
    EXPECT_FALSE(Decode("\x1b").complete);
    const DecodedKey escape = Decode("\x1b", true);
    EXPECT_TRUE(escape.complete);
    EXPECT_EQ(escape.character, 0x1B);
    EXPECT_FALSE(escape.extended);
    EXPECT_EQ(escape.consumed, 1u);
    // ESC O alone, once the wait ran out, is Alt with O.
    EXPECT_FALSE(Decode("\x1bO").complete);
    const DecodedKey altO = Decode("\x1bO", true);
    EXPECT_EQ(altO.character, 0x00);
    EXPECT_EQ(altO.scan, 0x18);
    EXPECT_EQ(altO.consumed, 2u);
    // A key right after another in the same read is left for the next call.
    EXPECT_EQ(Decode("\x1b[Ax").consumed, 3u);
    EXPECT_EQ(Decode("\x1b\x1b[A", false).consumed, 1u);
}

// Each key of `bytes` in turn, as a series of calls would read them.
std::vector<int> Characters(std::string bytes, bool waitRanOut) {
    std::vector<int> out;
    while (!bytes.empty()) {
        const DecodedKey d = Decode(bytes, waitRanOut);
        if (!d.complete) break;
        out.push_back(d.extended ? 0x100 + d.scan : d.character);
        bytes.erase(0, d.consumed);
    }
    return out;
}

TEST(KeyDecoder, WhatIsNotUnderstoodComesByteByByte) {
    using V = std::vector<int>;
    EXPECT_EQ(Characters("\x1b[99~", false), (V{0x1B, '[', '9', '9', '~'}));
    EXPECT_EQ(Characters("\x1b[1;9A", false), (V{0x1B, '[', '1', ';', '9', 'A'}));
    EXPECT_EQ(Characters("\x1b[200~", false), (V{0x1B, '[', '2', '0', '0', '~'}));
    EXPECT_EQ(Characters("\x1b[?1;2c", false), (V{0x1B, '[', '?', '1', ';', '2', 'c'}));
    EXPECT_EQ(Characters("\x1b,", false), (V{0x1B, ','}));
    EXPECT_EQ(Characters("\x1b[[x", false), (V{0x1B, '[', '[', 'x'}));
    EXPECT_EQ(Characters("\x1b\x1b[A", false), (V{0x1B, 0x148}));
    // A sequence begun, then the wait ran out.
    EXPECT_EQ(Characters("\x1b[", true), (V{0x1B, '['}));
    EXPECT_EQ(Characters("\x1b[1;5", true), (V{0x1B, '[', '1', ';', '5'}));
    EXPECT_EQ(Characters("\x1bO5", true), (V{0x1B, 'O', '5'}));
    // A run that never ends is not waited for without bound.
    EXPECT_TRUE(Decode("\x1b[" + std::string(40, '1')).complete);
    // The bytes of a UTF-8 character one by one; 0xE0 alone is no extended key.
    EXPECT_EQ(Characters("\xc3\xa9", false), (V{0xC3, 0xA9}));
    EXPECT_EQ(Characters("\xe0\xa4\x85", false), (V{0xE0, 0xA4, 0x85}));
}

TEST(KeyDecoder, AnyInputGivesAKeyOnceTheWaitRanOut) {
    // Every one- and two-byte input, and ESC with every pair after it.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string two{static_cast<char>(a), static_cast<char>(b)};
            const DecodedKey d = Decode(two, true);
            ASSERT_TRUE(d.complete) << Hex(two);
            ASSERT_GE(d.consumed, 1u);
            ASSERT_LE(d.consumed, 2u);
            const std::string three = "\x1b" + two;
            const DecodedKey e = Decode(three, true);
            ASSERT_TRUE(e.complete) << Hex(three);
            ASSERT_LE(e.consumed, 3u);
        }
    }
}

TEST(KeyDecoder, ModifiersReachTheShiftState) {
    EXPECT_EQ(Decode("\x1b[1;5D").shift, KBDSTF_CONTROL);
    EXPECT_EQ(Decode("\x1b[1;4P").shift, KBDSTF_LEFTSHIFT | KBDSTF_ALT);
    EXPECT_EQ(Decode("\x1bx").shift, KBDSTF_ALT);
    EXPECT_EQ(Decode("\x1b[A").shift, 0);
}

TEST(KeyDecoder, PositionReports) {
    using linux_host::ParsePositionReport;
    using linux_host::PositionReport;
    auto parse = [](const std::string& s) {
        return ParsePositionReport({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    };
    const PositionReport r = parse("\x1b[6;13Rx");
    EXPECT_EQ(r.state, PositionReport::Found);
    EXPECT_EQ(r.row, 5);
    EXPECT_EQ(r.column, 12);
    EXPECT_EQ(r.length, 7u);
    EXPECT_EQ(parse("\x1b[1;1R").row, 0);
    EXPECT_EQ(parse("\x1b[99999;1R").row, 65535);
    for (const char* partial : {"\x1b", "\x1b[", "\x1b[6", "\x1b[6;", "\x1b[6;13"})
        EXPECT_EQ(parse(partial).state, PositionReport::Partial) << Hex(partial);
    for (const char* none : {"x", "\x1b[A", "\x1b[;1R", "\x1b[1;R", "\x1b[1R", "\x1b[123456;1R", "\x1bO"})
        EXPECT_EQ(parse(none).state, PositionReport::None) << Hex(none);
}

// The sequences the system's terminal descriptions list, decoded to the keys
// those descriptions name. infocmp writes \E for ESC and ^X for controls.
std::string Unescape(const std::string& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '^' && i + 1 < v.size()) {
            out.push_back(v[i + 1] == '?' ? '\x7f' : static_cast<char>(v[i + 1] & 0x1F));
            ++i;
        } else if (v[i] == '\\' && i + 1 < v.size()) {
            const char c = v[++i];
            if (c == 'E' || c == 'e') out.push_back('\x1b');
            else if (c >= '0' && c <= '7') {
                int value = 0, digits = 0;
                while (digits < 3 && i < v.size() && v[i] >= '0' && v[i] <= '7')
                    value = value * 8 + (v[i++] - '0'), ++digits;
                --i;
                out.push_back(value == 0 ? '\x80' : static_cast<char>(value));
            } else {
                const std::map<char, char> named{{'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                                 {'b', '\b'}, {'f', '\f'}, {'s', ' '}};
                out.push_back(named.count(c) ? named.at(c) : c);
            }
        } else {
            out.push_back(v[i]);
        }
    }
    return out;
}

std::map<std::string, std::string> KeyCapabilities(const std::string& terminal) {
    std::map<std::string, std::string> caps;
    FILE* p = popen(("infocmp -1 -x " + terminal + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) return caps;
    char line[1024];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ',')) s.pop_back();
        const std::size_t start = s.find_first_not_of(" \t"), eq = s.find('=');
        if (start == std::string::npos || eq == std::string::npos || s[start] != 'k') continue;
        caps[s.substr(start, eq - start)] = Unescape(s.substr(eq + 1));
    }
    pclose(p);
    return caps;
}

// What each capability names. The cursor block with the xterm suffixes (none
// is Shift, 3 Alt, 4 Shift-Alt, 5 Ctrl, 6 Ctrl-Shift, 7 Ctrl-Alt).
std::map<std::string, Code> Expected(const std::string& terminal) {
    std::map<std::string, Code> e = {
        {"kcuu1", Up},       {"kcud1", Down},    {"kcub1", Left},      {"kcuf1", Right},  {"khome", Home},
        {"kend", End},       {"kpp", PageUp},    {"knp", PageDown},    {"kich1", Insert}, {"kdch1", Delete},
        {"kbs", Char(0x08)}, {"kcbt", X0(0x0F)}, {"kent", Char(0x0D)},
    };
    for (int n = 1; n <= 12; ++n) e["kf" + std::to_string(n)] = F(n);
    struct Block {
        const char* name;
        Code plain;
        int ctrl, alt;
    };
    const Block block[] = {{"kUP", Up, 0x8D, 0x98},      {"kDN", Down, 0x91, 0xA0},      {"kLFT", Left, 0x73, 0x9B},
                           {"kRIT", Right, 0x74, 0x9D},  {"kHOM", Home, 0x77, 0x97},     {"kEND", End, 0x75, 0x9F},
                           {"kPRV", PageUp, 0x84, 0x99}, {"kNXT", PageDown, 0x76, 0xA1}, {"kIC", Insert, 0x92, 0xA2},
                           {"kDC", Delete, 0x93, 0xA3}};
    for (const Block& b : block) {
        const std::string n = b.name;
        e[n] = b.plain;
        e[n + "3"] = e[n + "4"] = e[n + "7"] = X0(b.alt);
        e[n + "5"] = e[n + "6"] = E0(b.ctrl);
    }
    if (terminal == "rxvt") {
        // rxvt sends for Ctrl-Shift with the cursor keys what xterm's
        // application cursor mode sends for the keys alone; they read as that.
        for (const char* n : {"kUP6", "kDN6", "kLFT6", "kRIT6"}) e.erase(n);
        for (int n = 3; n <= 10; ++n) e["kf" + std::to_string(n + 10)] = ShiftF(n);
        e["kf21"] = ShiftF(11);
        e["kf22"] = ShiftF(12);
        for (int n = 1; n <= 12; ++n) e["kf" + std::to_string(n + 22)] = CtrlF(n);
        for (int n = 3; n <= 10; ++n) e["kf" + std::to_string(n + 32)] = CtrlF(n);  // Ctrl-Shift
        e["kf43"] = CtrlF(11);
        e["kf44"] = CtrlF(12);
    } else if (terminal == "linux" || terminal == "vt220") {
        // The Linux console's Shift-Tab is ESC Tab, what Alt-Tab sends with
        // Alt as a prefix: it reads as Alt-Tab. Its second form is Shift-Tab.
        if (terminal == "linux") e["kcbt"] = X0(0xA5), e["kcbt2"] = X0(0x0F);
        // F13 to F20 of a VT220 keyboard: a PC sends them as Shift-F3 to Shift-F10.
        for (int n = 3; n <= 10; ++n) e["kf" + std::to_string(n + 10)] = ShiftF(n);
    } else {
        // xterm's numbering: Shift, Ctrl, Ctrl-Shift, Alt and Alt-Shift in blocks of 12.
        for (int n = 1; n <= 12; ++n) {
            e["kf" + std::to_string(n + 12)] = ShiftF(n);
            e["kf" + std::to_string(n + 24)] = CtrlF(n);
            e["kf" + std::to_string(n + 36)] = CtrlF(n);
            e["kf" + std::to_string(n + 48)] = AltF(n);
            if (n <= 3) e["kf" + std::to_string(n + 60)] = AltF(n);
        }
    }
    return e;
}

TEST(KeyDecoder, TheTerminalDescriptionsOfTheSystem) {
    for (const char* terminal : {"xterm", "vt220", "linux", "rxvt", "screen", "tmux"}) {
        const std::map<std::string, std::string> caps = KeyCapabilities(terminal);
        ASSERT_FALSE(caps.empty()) << "infocmp knows no " << terminal;
        const std::map<std::string, Code> expected = Expected(terminal);
        int checked = 0;
        for (const auto& [name, bytes] : caps) {
            const auto want = expected.find(name);
            if (want == expected.end()) continue;
            ExpectKey(bytes, want->second, std::string(terminal) + " " + name);
            ++checked;
        }
        // At least the cursor keys, the page keys, Insert, Delete and F1 to F12 (a
        // VT220 has no F5, Home or End).
        EXPECT_GE(checked, 18) << terminal;
    }
}

}  // namespace
