// SPDX-License-Identifier: MIT
// The host's console on Linux over a fake terminal fed through the system-call
// table: what is written to the terminal, the modes it is put in and back, the
// position report, key reads that end by a key, a hang-up, a halt or a stop,
// screen reads from a virtual console and from tmux, and no terminal at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/console_ops.h"
#include "host/console_records.h"
#include "host/linux/base/signal_chain.h"
#include "host/linux/console/console.h"
#include "host/linux/console/terminal.h"
#include "host/linux/console/vio_text.h"
#include "support/fake_rexx.h"
#include "support/fake_terminal.h"
#include "support/scratch.h"

extern "C" RexxFunctionHandler SYSCLS, SYSCURPOS, SYSCURSTATE, SYSGETKEY, SYSTEXTSCREENREAD, SYSTEXTSCREENSIZE;

namespace {

using fake::AnswerWith;
using fake::Call;
using fake::EnvAs;
using fake::Event;
using fake::FakeTerminal;
using fake::T;
using fake::TerminalSwap;
using fake::Typed;
using linux_host::LinuxSystemCalls;
using linux_host::Sys;

bool SameMode(const struct termios& a, const struct termios& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A key read by SysGetKey without echo, as hex.
std::string Key() {
    const fake::CallResult r = Call(SYSGETKEY, {"NOECHO"});
    std::string hex;
    char b[3];
    for (unsigned char c : r.text) std::snprintf(b, sizeof b, "%02X", c), hex += b;
    return hex;
}

TEST(ConsoleHost, WithoutATerminalNothingWaitsAndTheDefaultsHold) {
    TerminalSwap swap;
    swap.terminal.present = false;
    EnvAs lines("LINES", nullptr), columns("COLUMNS", nullptr);
    EXPECT_EQ(Call(SYSCLS, {}).text, "0");
    EXPECT_EQ(Call(SYSCURPOS, {}).text, "0 0");
    EXPECT_EQ(Call(SYSCURPOS, {"3", "4"}).text, "0 0");
    EXPECT_EQ(Call(SYSCURSTATE, {"OFF"}).text, "0");
    EXPECT_FALSE(linux_host::CursorHiddenOnTerminal());
    EXPECT_EQ(Call(SYSTEXTSCREENSIZE, {}).text, "25 80");
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0"}).text, "");
    const fake::CallResult key = Call(SYSGETKEY, {});
    EXPECT_EQ(key.code, 0u);
    EXPECT_EQ(key.text, "");
    EXPECT_EQ(swap.terminal.polls, 0);
    EXPECT_TRUE(swap.terminal.written.empty());
    EXPECT_TRUE(swap.terminal.modes.empty());
    VIOCURSORINFO shape{};
    linux_host::VioGetCurType(&shape, 0);
    EXPECT_EQ(shape.attr, CURSOR_HIDDEN);  // host state, kept without a terminal
    Call(SYSCURSTATE, {"ON"});
}

TEST(ConsoleHost, ScreenSizeFromLinesAndColumnsOnlyWhenBothArePositiveNumbers) {
    TerminalSwap swap;
    swap.terminal.sizeKnown = false;  // a terminal that does not know its size counts the same
    struct Case {
        const char* lines;
        const char* columns;
        const char* size;
    };
    const Case cases[] = {
        {"40", "120", "40 120"},   {"1", "1", "1 1"},       {"65535", "7", "65535 7"}, {"40", nullptr, "25 80"},
        {nullptr, "120", "25 80"}, {"0", "120", "25 80"},   {"-5", "120", "25 80"},    {"40", "abc", "25 80"},
        {"40 ", "120", "25 80"},   {"+40", "120", "25 80"}, {"65536", "120", "25 80"}, {"", "", "25 80"},
    };
    for (const Case& c : cases) {
        EnvAs lines("LINES", c.lines), columns("COLUMNS", c.columns);
        EXPECT_EQ(Call(SYSTEXTSCREENSIZE, {}).text, c.size)
            << (c.lines ? c.lines : "-") << " " << (c.columns ? c.columns : "-");
    }
    swap.terminal.sizeKnown = true;
    EnvAs lines("LINES", "40"), columns("COLUMNS", "120");
    EXPECT_EQ(Call(SYSTEXTSCREENSIZE, {}).text, "30 100");  // the window's size comes first
}

TEST(ConsoleHost, TheModeRecordIsFilledAsFarAsItReaches) {
    TerminalSwap swap;
    VIOMODEINFO mode;
    std::memset(&mode, 0xAA, sizeof mode);
    mode.cb = 8;
    EXPECT_EQ(linux_host::VioGetMode(&mode, 0), NO_ERROR);
    EXPECT_EQ(mode.cb, 8);
    EXPECT_EQ(mode.row, 30);
    EXPECT_EQ(mode.col, 100);
    EXPECT_EQ(mode.hres, 0xAAAA);  // beyond cb: untouched
    mode.cb = 7;
    EXPECT_EQ(linux_host::VioGetMode(&mode, 0), ERROR_VIO_INVALID_LENGTH);
    mode.cb = sizeof mode;
    EXPECT_EQ(linux_host::VioGetMode(&mode, 1), ERROR_VIO_INVALID_HANDLE);
}

TEST(ConsoleHost, ClearAndMoveWriteTheStandardSequences) {
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    EXPECT_EQ(Call(SYSCLS, {}).text, "0");
    EXPECT_EQ(t.written, "\x1b[0m\x1b[H\x1b[2J\x1b[1;1H");
    t.written.clear();
    EXPECT_EQ(linux_host::VioSetCurPos(29, 99, 0), NO_ERROR);
    EXPECT_EQ(t.written, "\x1b[30;100H");
    t.written.clear();
    EXPECT_EQ(linux_host::VioSetCurPos(30, 0, 0), ERROR_VIO_ROW);
    EXPECT_EQ(linux_host::VioSetCurPos(0, 100, 0), ERROR_VIO_COL);
    EXPECT_EQ(t.written, "");
    t.sizeKnown = false;
    EXPECT_EQ(linux_host::VioSetCurPos(30, 0, 0), NO_ERROR);
    EXPECT_EQ(t.written, "\x1b[31;1H");
    t.sizeKnown = true;

    // Parts of the screen: rows scrolled down in a scrolling region, a
    // rectangle filled (the cursor saved and put back around both); a part of
    // rows cannot scroll on a terminal.
    struct Case {
        std::uint16_t top, left, bottom, right, lines;
        APIRET code;
        const char* written;
    };
    const Case cases[] = {
        {2, 0, 4, 0xFFFF, 1, NO_ERROR, "\0337\033[3;5r\033[3;1H\033[0m\033[1L\033[r\0338"},
        {1, 5, 2, 9, 5, NO_ERROR, "\0337\033[0m\033[2;6H\033[5X\033[3;6H\033[5X\0338"},
        {28, 90, 0xFFFF, 0xFFFF, 2, NO_ERROR, "\0337\033[0m\033[29;91H\033[K\033[30;91H\033[K\0338"},
        {1, 5, 2, 9, 1, ERROR_VIO_INVALID_PARMS, ""},
        {3, 0, 2, 9, 1, ERROR_VIO_ROW, ""},
        {0, 0, 0xFFFF, 0xFFFF, 0, NO_ERROR, ""},
    };
    const std::uint8_t cell[2] = {' ', 0x07};
    for (const Case& c : cases) {
        t.written.clear();
        EXPECT_EQ(linux_host::VioScrollDn(c.top, c.left, c.bottom, c.right, c.lines, cell, 0), c.code) << c.top;
        EXPECT_EQ(t.written, c.written) << c.top;
    }
    EXPECT_EQ(t.opens, t.closes);
}

TEST(ConsoleHost, CursorPositionFromTheReportInRawMode) {
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    AnswerWith(t, "\x1b[6;13R");
    EXPECT_EQ(Call(SYSCURPOS, {"10", "0"}).text, "5 12");
    EXPECT_EQ(t.written, "\x1b[6n\x1b[11;1H");
    ASSERT_EQ(t.modes.size(), 2u);
    EXPECT_EQ(t.modes[0].c_lflag & (ICANON | ECHO), 0u);
    EXPECT_TRUE(SameMode(t.modes[1], swap.original));
    EXPECT_EQ(t.opens, 2);
    EXPECT_EQ(t.closes, 2);
}

TEST(ConsoleHost, KeysTypedBeforeTheReportAreTheNextKeysRead) {
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    AnswerWith(t, "x\x1b[A\x1b[6;13Ry");
    EXPECT_EQ(Call(SYSCURPOS, {}).text, "5 12");
    const int polls = t.polls;
    EXPECT_EQ(Key(), "78");
    EXPECT_EQ(Key(), "E0");
    EXPECT_EQ(Key(), "48");
    EXPECT_EQ(t.polls, polls);  // what came before the report was kept
    // What came after it was left with the terminal, for whoever reads next.
    EXPECT_EQ(t.readable, "y");
    EXPECT_EQ(Key(), "79");
}

// What a child pushes into the terminal's input (TIOCSTI), sent to the parent.
int pushReport = -1;
decltype(Sys.ioctl) ioctlBefore = nullptr;
int ReportedIoctl(int fd, unsigned long request, void* argument) {
    if (request == TIOCSTI) [[maybe_unused]]
        const ssize_t n = ::write(pushReport, argument, 1);
    return ioctlBefore(fd, request, argument);
}

// Keys kept from before a report and never read are lost when the process
// exits: nothing is put into the terminal's input, not even at exit.
TEST(ConsoleHost, KeysTypedAheadAndNeverReadAreNeverPushedBack) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        TerminalSwap swap;
        AnswerWith(swap.terminal, "ls\r\x1b[6;13R");
        const bool asked = Call(SYSCURPOS, {}).text == "5 12";
        const VIOCURSORINFO hidden{14, 15, 1, CURSOR_HIDDEN};
        linux_host::VioSetCurType(&hidden, 0);  // the exit hook has the cursor to show
        pushReport = report[1];
        ioctlBefore = Sys.ioctl;
        Sys.ioctl = ReportedIoctl;
        std::exit(asked && linux_host::PendingInput().pending == "ls\r" ? 0 : 1);
    }
    close(report[1]);
    std::string pushed;
    char byte;
    while (read(report[0], &byte, 1) == 1) pushed += byte;
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the keys were kept";
    EXPECT_EQ(pushed, "");
}

TEST(ConsoleHost, AReportThatComesLateIsNeverReadAsKeys) {
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    t.events = {{Event::Timeout, ""}};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(SYSCURPOS, {}).text, "0 0");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    EXPECT_EQ(linux_host::PendingInput().unansweredReports, 1u);
    t.events = {Typed("\x1b[6;13"), Typed("Rq")};  // the late report, split, then a key
    EXPECT_EQ(Key(), "71");
    EXPECT_EQ(linux_host::PendingInput().unansweredReports, 0u);

    // A call after one that gave up skips the report that answers the earlier one.
    t.events = {{Event::Timeout, ""}};
    EXPECT_EQ(Call(SYSCURPOS, {}).text, "0 0");
    AnswerWith(t, "\x1b[1;1R\x1b[4;5R");
    EXPECT_EQ(Call(SYSCURPOS, {}).text, "3 4");
    EXPECT_EQ(linux_host::PendingInput().unansweredReports, 0u);
    // Without a report outstanding, the same bytes are a key (Ctrl-F3 on xterm).
    t.events = {Typed("\x1b[1;5R")};
    EXPECT_EQ(Key(), "00");
    EXPECT_EQ(Key(), "60");
}

TEST(ConsoleHost, KeyReadsPutTheTerminalBackOnEveryWayOut) {
    struct Case {
        const char* what;
        std::vector<Event> events;
        const char* key;  // hex, "" for a failed read
        int polls;
    };
    const std::vector<Case> cases = {
        {"a key", {Typed("k")}, "6B", 1},
        {"a key after other signals", {{Event::Signal, ""}, {Event::Signal, ""}, Typed("k")}, "6B", 3},
        {"a hang-up", {{Event::HangUp, ""}}, "", 1},
        {"EIO", {{Event::Eio, ""}}, "", 1},
        {"a hang-up seen by poll", {{Event::PollHangUp, ""}}, "", 1},
        {"nothing ever", {}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalSwap swap;
        FakeTerminal& t = swap.terminal;
        t.events.assign(c.events.begin(), c.events.end());
        EXPECT_EQ(Key(), c.key);
        EXPECT_EQ(t.polls, c.polls);
        ASSERT_EQ(t.modes.size(), 2u);
        const struct termios& raw = t.modes[0];
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ECHONL | IEXTEN), 0u);
        EXPECT_EQ(raw.c_lflag & ISIG, tcflag_t{ISIG});  // Ctrl-C and Ctrl-Z still signal
        EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP), 0u);
        EXPECT_EQ(raw.c_iflag & (BRKINT | IUTF8), tcflag_t{BRKINT | IUTF8});
        EXPECT_EQ(raw.c_oflag, swap.original.c_oflag);
        EXPECT_EQ(raw.c_cc[VMIN], 1);
        EXPECT_EQ(raw.c_cc[VTIME], 0);
        EXPECT_TRUE(SameMode(t.mode, swap.original));
        EXPECT_EQ(t.opens, 1);
        EXPECT_EQ(t.closes, 1);
    }
}

void Ignore(int) {}

// A signal's action for a scope, put back afterwards.
struct SignalAs {
    int signal;
    struct sigaction before {};
    SignalAs(int s, void (*handler)(int)) : signal(s) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &before);
    }
    ~SignalAs() { sigaction(signal, &before, nullptr); }
    SignalAs(const SignalAs&) = delete;
    SignalAs& operator=(const SignalAs&) = delete;
};

// A report a query gave up on while it was coming (the wait ran out, or a
// halt ended it) is never read as keys: its rest is taken out when it comes,
// and when a byte shows the rest was lost, its first bytes go.
TEST(ConsoleHost, NoPartOfAReportIsEverAKey) {
    SignalAs interpreter(SIGINT, Ignore);
    struct Case {
        const char* what;
        std::vector<Event> query;  // what the terminal does while the query waits
        std::vector<Event> later;  // and afterwards
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"the wait ran out, the rest comes later",
         {Typed("ab\x1b[45;"), {Event::Timeout, ""}},
         {Typed("9Rk")},
         {"61", "62", "6B"}},
        {"the rest comes in two parts",
         {Typed("\x1b[4"), {Event::Timeout, ""}},
         {Typed("5;9"), Typed("R"), Typed("k")},
         {"6B"}},
        {"a halt, the rest comes later", {Typed("\x1b[45;"), {Event::Halt, ""}}, {Typed("9Rk")}, {"6B"}},
        {"a halt as the rest came", {Typed("\x1b[45;"), {Event::Halt, "9R"}}, {Typed("k")}, {"6B"}},
        {"the rest was lost", {Typed("x\x1b[45;"), {Event::Timeout, ""}}, {Typed("q")}, {"78", "71"}},
        {"the rest was lost, a key sequence follows",
         {Typed("\x1b[45;"), {Event::Timeout, ""}},
         {Typed("\x1b[A")},
         {"E0", "48"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalSwap swap;
        FakeTerminal& t = swap.terminal;
        t.events.assign(c.query.begin(), c.query.end());
        EXPECT_EQ(Call(SYSCURPOS, {}).text, "0 0");
        EXPECT_EQ(linux_host::PendingInput().pending.find('\x1b'), std::string::npos)
            << "no part of it is kept as keys";
        t.events.assign(c.later.begin(), c.later.end());
        for (const std::string& key : c.keys) EXPECT_EQ(Key(), key);
        EXPECT_EQ(linux_host::PendingInput().unansweredReports, 0u);
        EXPECT_EQ(linux_host::PendingInput().reportBegun, "");
    }

    // A late report begun at the front of a key read whose rest takes longer
    // than the Escape wait: set aside, and the read goes on.
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    t.events = {{Event::Timeout, ""}};
    EXPECT_EQ(Call(SYSCURPOS, {}).text, "0 0");
    t.events = {Typed("\x1b[45;"), {Event::Timeout, ""}, Typed("9R"), Typed("k")};
    EXPECT_EQ(Key(), "6B");
    EXPECT_EQ(linux_host::PendingInput().unansweredReports, 0u);
}

// Kept keys serve the next key read only while no halt came since, as the
// terminal drops typed-ahead input on Ctrl-C; a keystroke begun when a halt
// ends a read goes whole, with the rest the terminal already has.
TEST(ConsoleHost, KeysKeptAreDroppedOnAHalt) {
    SignalAs interpreter(SIGINT, Ignore);
    {
        SCOPED_TRACE("a halt between the query and the key read");
        TerminalSwap swap;
        FakeTerminal& t = swap.terminal;
        AnswerWith(t, "ls\x1b[6;13R");
        EXPECT_EQ(Call(SYSCURPOS, {}).text, "5 12");
        ::raise(SIGINT);
        t.answer = nullptr;
        t.events = {Typed("q")};
        EXPECT_EQ(Key(), "71");
    }
    {
        SCOPED_TRACE("a halt during the query");
        TerminalSwap swap;
        FakeTerminal& t = swap.terminal;
        t.events = {Typed("ls"), {Event::Halt, ""}};
        EXPECT_EQ(Call(SYSCURPOS, {}).text, "0 0");
        t.events = {Typed("\x1b[3;3Rq")};  // the report, late, then a key
        EXPECT_EQ(Key(), "71");
    }
    {
        SCOPED_TRACE("a halt with a key sequence begun");
        TerminalSwap swap;
        FakeTerminal& t = swap.terminal;
        t.events = {Typed("\x1b["), {Event::Halt, "A"}};
        EXPECT_EQ(Key(), "");
        t.events = {Typed("q")};
        EXPECT_EQ(Key(), "71") << "no stray rest of the Up key";
    }
}

// Enter typed while the terminal was in its normal mode (before the raw read
// began, or while a read was stopped by Ctrl-Z) was turned into LF by icrnl
// and reads as Enter; a LF that comes once raw is Ctrl-J.
TEST(ConsoleHost, EnterTypedAheadReadsAsEnter) {
    SignalAs job(SIGTSTP, SIG_DFL);
    struct Case {
        const char* what;
        const char* typedBefore;
        std::vector<Event> events;
        bool icrnl;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"Enter typed before", "\n", {}, true, {"0D"}},
        {"a line typed before", "a\nb", {}, true, {"61", "0D", "62"}},
        {"Ctrl-J once raw", "", {Typed("\n")}, true, {"0A"}},
        {"typed before and after", "\n", {Typed("\n")}, true, {"0D", "0A"}},
        {"a terminal without icrnl", "\n", {}, false, {"0A"}},
        {"typed while stopped", "", {{Event::Stop, "\n"}}, true, {"0D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalSwap swap;
        FakeTerminal& t = swap.terminal;
        if (!c.icrnl) t.mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
        t.readable = c.typedBefore;
        t.events.assign(c.events.begin(), c.events.end());
        for (const std::string& key : c.keys) EXPECT_EQ(Key(), key);
    }
    // Typed before a position query: kept, and read as Enter.
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    t.readable = "\n";
    AnswerWith(t, "\x1b[6;13R");
    EXPECT_EQ(Call(SYSCURPOS, {}).text, "5 12");
    EXPECT_EQ(Key(), "0D");
}

constexpr char AltModeOn[] = "\x1b[?1036s\x1b[?1036h";
constexpr char AltModeBack[] = "\x1b[?1036r";

// What a key read wrote besides asking for Alt as a prefix.
std::string WithoutAltMode(std::string written) {
    for (const std::string mode : {AltModeOn, AltModeBack})
        for (std::size_t at; (at = written.find(mode)) != std::string::npos;) written.erase(at, mode.size());
    return written;
}

// Each read from the terminal asks for Alt as an ESC prefix, saving the mode
// before and putting it back after, on every way out; a key already read
// writes nothing.
TEST(ConsoleHost, AKeyReadAsksForAltAsAPrefixAndPutsTheModeBack) {
    SignalAs interpreter(SIGINT, Ignore);
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    const std::string around = std::string(AltModeOn) + AltModeBack;
    t.events = {
        Typed("\x1b"
              "a"
              "b")};
    EXPECT_EQ(Key(), "00");
    EXPECT_EQ(t.written, around);
    EXPECT_EQ(Key(), "1E");
    EXPECT_EQ(Key(), "62");  // still with the terminal: read as the first
    EXPECT_EQ(t.written, around + around);
    t.written.clear();
    linux_host::PendingInput().pending = "c";  // kept by a position query
    EXPECT_EQ(Key(), "63");
    EXPECT_EQ(t.written, "");
    const Event::Kind ends[] = {Event::Halt, Event::HangUp, Event::Eio};
    for (Event::Kind end : ends) {
        t.written.clear();
        t.events = {{end, ""}};
        EXPECT_EQ(Key(), "");
        EXPECT_EQ(t.written, around) << end;
    }
}

TEST(ConsoleHost, AHaltSignalEndsTheRead) {
    SignalAs interpreter(SIGINT, Ignore);  // stands for the interpreter's handler
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    t.events = {{Event::Halt, ""}};
    KBDKEYINFO key{};
    EXPECT_EQ(linux_host::KbdCharIn(&key, IO_WAIT, 0), ERROR_INTERRUPT);
    EXPECT_TRUE(SameMode(t.mode, swap.original));
    EXPECT_EQ(t.closes, 1);
    t.events = {{Event::Halt, ""}, Typed("k")};
    EXPECT_EQ(Key(), "");
    EXPECT_EQ(Key(), "6B");  // the next read waits afresh
}

TEST(ConsoleHost, CtrlZPutsTheTerminalBackForTheStopAndTheReadGoesOn) {
    SignalAs job(SIGTSTP, SIG_DFL);  // as in a shell's job
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    const VIOCURSORINFO hidden{14, 15, 1, CURSOR_HIDDEN};
    linux_host::VioSetCurType(&hidden, 0);
    t.written.clear();
    t.events = {{Event::Stop, ""}, Typed("k")};
    EXPECT_EQ(Key(), "6B");
    EXPECT_EQ(t.stops, 1);
    ASSERT_EQ(t.modes.size(), 4u);
    EXPECT_FALSE(SameMode(t.modes[0], swap.original));  // raw
    EXPECT_TRUE(SameMode(t.modes[1], swap.original));   // as it was, for the stop
    EXPECT_TRUE(SameMode(t.modes[2], t.modes[0]));      // raw again after fg
    EXPECT_TRUE(SameMode(t.modes[3], swap.original));
    EXPECT_EQ(WithoutAltMode(t.written), "\x1b[?25h\x1b[?25l");  // the hidden cursor shown while stopped
    // Mode 1036 is put back for the stop too, and asked for again after fg.
    EXPECT_EQ(t.written,
              "\x1b[?1036s\x1b[?1036h"
              "\x1b[?25h\x1b[?1036r"
              "\x1b[?25l\x1b[?1036s\x1b[?1036h"
              "\x1b[?1036r");
    struct sigaction now {};
    sigaction(SIGTSTP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);  // the stop handler is gone again
    const VIOCURSORINFO shown{14, 15, 1, CURSOR_VISIBLE};
    linux_host::VioSetCurType(&shown, 0);
}

// A signal other than a halt or a stop, raised at the first wait of a read.
int raisedAtWait = 0;
decltype(Sys.poll) pollBefore = nullptr;
int RaiseAtFirstWait(struct pollfd* fds, nfds_t n, int timeout) {
    if (const int signal = raisedAtWait; signal != 0) {
        raisedAtWait = 0;
        ::raise(signal);
    }
    return pollBefore(fds, n, timeout);
}

volatile sig_atomic_t otherHandled = 0;
void CountOther(int) { otherHandled = otherHandled + 1; }

// The interpreter's handler of a signal that would otherwise end the process
// runs with the terminal and the cursor as they were, and the read goes on in
// raw mode with the cursor hidden; afterwards the actions are as before.
TEST(ConsoleHost, OtherSignalsFindTheTerminalAsItWasAndPassOn) {
    SignalAs interpreter(SIGUSR1, CountOther);
    SignalAs quit(SIGQUIT, SIG_DFL);
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    const VIOCURSORINFO hidden{14, 15, 1, CURSOR_HIDDEN};
    linux_host::VioSetCurType(&hidden, 0);
    t.written.clear();
    otherHandled = 0;
    pollBefore = Sys.poll;
    Sys.poll = RaiseAtFirstWait;
    raisedAtWait = SIGUSR1;
    t.events = {Typed("k")};
    EXPECT_EQ(Key(), "6B");
    Sys.poll = pollBefore;
    EXPECT_EQ(otherHandled, 1);
    ASSERT_EQ(t.modes.size(), 4u);
    EXPECT_FALSE(SameMode(t.modes[0], swap.original));  // raw
    EXPECT_TRUE(SameMode(t.modes[1], swap.original));   // as it was, for the handler
    EXPECT_TRUE(SameMode(t.modes[2], t.modes[0]));      // raw again after it
    EXPECT_TRUE(SameMode(t.modes[3], swap.original));
    // Mode 1036 and the cursor as they were for the handler, then taken again.
    EXPECT_EQ(t.written,
              "\x1b[?1036s\x1b[?1036h"
              "\x1b[?1036r\x1b[?25h"
              "\x1b[?1036s\x1b[?1036h\x1b[?25l"
              "\x1b[?1036r");
    const VIOCURSORINFO shown{14, 15, 1, CURSOR_VISIBLE};
    linux_host::VioSetCurType(&shown, 0);
    struct sigaction now {};
    sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_handler, CountOther) << "the interpreter's handler is back in place";
    sigaction(SIGQUIT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// What the terminal was set to and shown in a child, sent to the parent as it
// happens: r raw, o as it was, s the cursor shown.
int childReport = -1;
decltype(Sys.tcsetattr) setBefore = nullptr;
decltype(Sys.write) writeBefore = nullptr;
struct termios childOriginal {};
void Report(char what) { [[maybe_unused]] const ssize_t n = ::write(childReport, &what, 1); }
int ReportedMode(int fd, int when, const struct termios* mode) {
    Report(SameMode(*mode, childOriginal) ? 'o' : 'r');
    return setBefore(fd, when, mode);
}
ssize_t ReportedWrite(int fd, const void* bytes, std::size_t count) {
    if (fd == FakeTerminal::Fd && std::string(static_cast<const char*>(bytes), count) == "\x1b[?25h") Report('s');
    return writeBefore(fd, bytes, count);
}

// A second copy's guard of SIGQUIT: the same chain with a handler and state
// of its own, reporting its own work (b).
void SecondGuard(int signal, siginfo_t* info, void* context);
void MakeSecondGuard(const struct sigaction& next, struct sigaction& ours) {
    ours.sa_flags = next.sa_flags & SA_RESTART;
    ours.sa_mask = next.sa_mask;
}
linux_host::SignalChain secondGuard{.signal = SIGQUIT, .ours = SecondGuard, .make = MakeSecondGuard};
void SecondGuard(int signal, siginfo_t* info, void* context) {
    const linux_host::ChainPass pass = linux_host::EnterChain(secondGuard);
    if (pass.role == linux_host::ChainPass::First) Report('b');
    if (pass.to != nullptr && linux_host::IsDefault(*pass.to)) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    } else if (pass.to != nullptr && !linux_host::IsIgnored(*pass.to)) {
        linux_host::CallHandler(*pass.to, signal, info, context);
    }
    linux_host::LeaveChain(secondGuard, pass);
}

// A key read in a child, the cursor hidden, and `signal` (whose action is the
// default one) at its first wait: how the child ended, and what it reported.
// With `secondCopy`, the second copy's guard went in front of the first's and
// the first's in front of it again.
struct Ended {
    int status;
    std::string reported;
};
Ended SignalDuringARead(int signal, bool secondCopy) {
    int report[2];
    if (pipe(report) != 0) return {-1, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        ::signal(signal, SIG_DFL);
        TerminalSwap swap;
        childReport = report[1];
        childOriginal = swap.original;
        const VIOCURSORINFO hidden{14, 15, 1, CURSOR_HIDDEN}, shown{14, 15, 1, CURSOR_VISIBLE};
        linux_host::VioSetCurType(&hidden, 0);
        if (secondCopy) {
            linux_host::TakeFront(secondGuard);     // the second's in front of the first's
            linux_host::VioSetCurType(&shown, 0);   // the first's stays behind it
            linux_host::VioSetCurType(&hidden, 0);  // and goes in front again
        }
        setBefore = Sys.tcsetattr;
        Sys.tcsetattr = ReportedMode;
        writeBefore = Sys.write;
        Sys.write = ReportedWrite;
        pollBefore = Sys.poll;
        Sys.poll = RaiseAtFirstWait;
        raisedAtWait = signal;
        swap.terminal.events = {Typed("k")};
        KBDKEYINFO key{};
        linux_host::KbdCharIn(&key, IO_WAIT, 0);
        _exit(0);  // not reached
    }
    close(report[1]);
    Ended ended{0, ""};
    char byte;
    while (read(report[0], &byte, 1) == 1) ended.reported += byte;
    close(report[0]);
    if (waitpid(child, &ended.status, 0) != child) ended.status = -1;
    return ended;
}

// A signal whose default action ends the process still ends it, with the
// terminal and the cursor put back first.
TEST(ConsoleHost, ASignalThatEndsTheProcessPutsTheTerminalBackFirst) {
    for (int signal : {SIGQUIT, SIGUSR2, SIGALRM, SIGPIPE, SIGRTMIN}) {
        const Ended ended = SignalDuringARead(signal, false);
        EXPECT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == signal) << signal;
        EXPECT_EQ(ended.reported, "ros") << signal;
    }
}

// Two copies' guards, each gone in front of the other in turn: the terminal
// is put back once, each guard runs once and the default action ends the
// process, with no loop.
TEST(ConsoleHost, TwoCopiesGuardsEndTheProcessOnceWithTheTerminalBack) {
    const Ended ended = SignalDuringARead(SIGQUIT, true);
    EXPECT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == SIGQUIT) << ended.status;
    EXPECT_EQ(ended.reported, "rosb");
}

TEST(ConsoleHost, EscapeAloneOnlyOnceTheWaitRanOut) {
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    t.events = {Typed("\x1b"), {Event::Timeout, ""}};
    EXPECT_EQ(Key(), "1B");
    EXPECT_EQ(t.timeouts, (std::vector<int>{-1, 50}));
    t.events = {Typed("\x1b"), Typed("[A")};  // a sequence in two reads
    EXPECT_EQ(Key(), "E0");
    EXPECT_EQ(Key(), "48");
    t.events = {Typed("\x1b["), {Event::Timeout, ""}};
    EXPECT_EQ(Key(), "1B");
    const int polls = t.polls;
    EXPECT_EQ(Key(), "5B");
    EXPECT_EQ(t.polls, polls);
    t.events = {Typed("\xc3\xa9")};
    EXPECT_EQ(Key(), "C3");
    EXPECT_EQ(Key(), "A9");
}

TEST(ConsoleHost, EchoIsATeletype) {
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    std::string all, shown;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
        if ((b >= 0x20 && b != 0x7F) || b == '\r' || b == '\n' || b == '\b' || b == '\t' || b == '\a')
            shown.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(linux_host::VioWrtTTY(all.data(), static_cast<std::uint16_t>(all.size()), 0), NO_ERROR);
    EXPECT_EQ(t.written, shown);
    t.written.clear();
    t.events = {Typed("a\x1b\x1b[1;5P")};
    EXPECT_EQ(Call(SYSGETKEY, {}).text, "a");
    EXPECT_EQ(Call(SYSGETKEY, {}).text, "\x1b");
    EXPECT_EQ(Call(SYSGETKEY, {}).text, std::string(1, '\0'));
    EXPECT_EQ(Call(SYSGETKEY, {}).text, "\x5e");
    EXPECT_EQ(WithoutAltMode(t.written), "a^");  // ESC and NUL never reach the terminal
}

TEST(ConsoleHost, TheCursorShapeIsHostState) {
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    const VIOCURSORINFO hidden{3, 7, 2, CURSOR_HIDDEN};
    EXPECT_EQ(linux_host::VioSetCurType(&hidden, 0), NO_ERROR);
    EXPECT_EQ(t.written, "\x1b[?25l");
    EXPECT_TRUE(linux_host::CursorHiddenOnTerminal());
    VIOCURSORINFO back{};
    linux_host::VioGetCurType(&back, 0);
    EXPECT_EQ(back.yStart, 3);
    EXPECT_EQ(back.cEnd, 7);
    EXPECT_EQ(back.cx, 2);
    EXPECT_EQ(Call(SYSCURSTATE, {"on"}).text, "0");
    EXPECT_EQ(t.written, "\x1b[?25l\x1b[?25h");
    EXPECT_FALSE(linux_host::CursorHiddenOnTerminal());
    linux_host::VioGetCurType(&back, 0);
    EXPECT_EQ(back.yStart, 3);
    EXPECT_EQ(back.attr, CURSOR_VISIBLE);
}

// A virtual console of 3 rows of 4 cells: a wide character with its second
// half, a blank cell, a control character shown as a blank.
bool FeedVirtualConsole(int number, linux_host::VirtualScreen& screen) {
    if (number != 3) return false;
    screen.rows = 3;
    screen.columns = 4;
    screen.cells = {'a', 'b', U'\u00e9', ' ', U'\u6f22', 0xFFFFFFFF, 'c', 0, 0x1B, 'd', 'e', 'f'};
    return true;
}

TEST(ConsoleHost, ScreenReadsOnAVirtualConsole) {
    TerminalSwap swap;
    FakeTerminal& t = swap.terminal;
    t.device = makedev(4, 3);
    linux_host::VirtualConsoleSource = FeedVirtualConsole;
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0"}).text,
              "ab\xc3\xa9 \xe6\xbc\xa2"
              "c  def");
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "2", "3"}).text, "\xc3\xa9 \xe6\xbc\xa2");
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"1", "1", "2"}).text, "c");  // the second half gives nothing
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"3", "0"}).text, "");
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "4"}).text, "");
    // Whole characters only, never beyond the buffer.
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    std::uint16_t count = 3;
    EXPECT_EQ(linux_host::VioReadCharStr(buffer, 3, &count, 0, 2, 0), NO_ERROR);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::string(buffer, 4), "\xc3\xa9 #");
    count = 3;
    linux_host::VioReadCharStr(buffer, 1, &count, 0, 2, 0);
    EXPECT_EQ(count, 0);
    // A terminal that is no virtual console, and one the screen device refuses.
    t.device = makedev(136, 7);
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0"}).text, "");
    t.device = makedev(4, 5);
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0"}).text, "");
    EXPECT_EQ(t.opens, t.closes);
}

// A tmux that answers as a pane on /dev/null would, logging how it was
// called; its behaviour makes it fail, hang or name another terminal. Each
// has a server of its own.
struct FakeTmux {
    scratch::TempDir dir;
    std::string log = dir.path + "/calls";
    std::optional<EnvAs> path, server, pane, logVariable;
    explicit FakeTmux(const std::string& behaviour) {
        const std::string script = dir.path + "/tmux";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "echo \"$@\" >> \"$FAKE_TMUX_LOG\"\n"
                              << "case " << behaviour << " in\n"
                              << "  fail) exit 1 ;;\n"
                              << "  hang) exec sleep 10 ;;\n"
                              << "  closes) exec >&-; exec sleep 30 ;;\n"
                              << "  leaves) exec >&-; sleep 30 & echo $! > \"$FAKE_TMUX_LOG.child\"; wait; exit 0 ;;\n"
                              << "  other) echo /dev/zero; exit 0 ;;\n"
                              << "esac\n"
                              << "case \"$1\" in\n"
                              << "  display-message) echo /dev/null ;;\n"
                              << "  capture-pane) printf 'h\\303\\251llo\\n\\346\\274\\242\\345\\255\\227x\\n' ;;\n"
                              << "esac\n";
        chmod(script.c_str(), 0755);
        const char* was = std::getenv("PATH");
        path.emplace("PATH", (dir.path + ":" + (was ? was : "/usr/bin:/bin")).c_str());
        server.emplace("TMUX", (dir.path + "/socket,1,0").c_str());
        pane.emplace("TMUX_PANE", "%3");
        logVariable.emplace("FAKE_TMUX_LOG", log.c_str());
    }
    std::string Calls() const {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

constexpr char AskPane[] = "display-message -p -t %3 #{pane_tty}\n";
constexpr char Capture[] = "capture-pane -p -t %3\n";

// The controlling terminal is /dev/null's device, 3 rows of 10 columns.
void OnDevNull(FakeTerminal& t) {
    struct stat st {};
    stat("/dev/null", &st);
    t.device = st.st_rdev;
    t.size = {3, 10, 0, 0};
}

TEST(ConsoleHost, ScreenReadsInsideTmux) {
    TerminalSwap swap;
    OnDevNull(swap.terminal);
    FakeTmux tmux("answer");
    // Rows padded to the pane's width; a wide character takes two cells.
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0", "30"}).text,
              "h\xc3\xa9llo     \xe6\xbc\xa2\xe5\xad\x97x     " + std::string(10, ' '));
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "8", "4"}).text, "  \xe6\xbc\xa2");
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"1", "1", "3"}).text, "\xe5\xad\x97");
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"3", "0"}).text, "");
    // The pane's terminal is asked once; the pane keeps it.
    EXPECT_EQ(tmux.Calls(), std::string(AskPane) + Capture + Capture + Capture + Capture);
    int status;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);  // every child reaped
}

TEST(ConsoleHost, TmuxIsAskedOnlyAboutTheScriptsOwnPane) {
    struct Case {
        const char* behaviour;
        const char* pane;
        std::string calls;
    };
    const Case cases[] = {
        {"other", "%3", AskPane}, {"fail", "%3", AskPane}, {"answer", "%3;kill-server", ""},
        {"answer", "main", ""},   {"answer", "%", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.behaviour) + " " + c.pane);
        TerminalSwap swap;
        OnDevNull(swap.terminal);
        FakeTmux tmux(c.behaviour);
        EnvAs pane("TMUX_PANE", c.pane);
        EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0"}).text, "");
        EXPECT_EQ(tmux.Calls(), c.calls);
    }
    TerminalSwap swap;
    OnDevNull(swap.terminal);
    FakeTmux tmux("answer");
    {
        EnvAs server("TMUX", nullptr);
        EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0"}).text, "");
        EXPECT_EQ(tmux.Calls(), "");
    }
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0", "1"}).text, "h");
    // Another controlling terminal is asked about again.
    swap.terminal.device = makedev(136, 9);
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0"}).text, "");
    EXPECT_EQ(tmux.Calls(), std::string(AskPane) + Capture + AskPane);
    EnvAs path("PATH", "/nonexistent");  // no tmux at all
    OnDevNull(swap.terminal);
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0"}).text, "");
}

TEST(ConsoleHost, ATmuxThatDoesNotAnswerIsGivenUpAfterASecondAndReaped) {
    TerminalSwap swap;
    OnDevNull(swap.terminal);
    FakeTmux tmux("hang");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0"}).text, "");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    int status;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A tmux that closes its output at once and goes on running is bounded all the
// same: killed and reaped within the bound, with what it started.
TEST(ConsoleHost, ATmuxThatClosesItsOutputEarlyIsStillBoundedAndKilled) {
    for (const char* behaviour : {"closes", "leaves"}) {
        SCOPED_TRACE(behaviour);
        TerminalSwap swap;
        OnDevNull(swap.terminal);
        FakeTmux tmux(behaviour);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Call(SYSTEXTSCREENREAD, {"0", "0"}).text, "");
        // Far below the 30 s the child would run; the bound itself is a second.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        int status;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        if (std::string(behaviour) != "leaves") continue;
        // What the child left running was in its process group, and is killed.
        std::ifstream in(tmux.log + ".child");
        pid_t left = 0;
        ASSERT_TRUE(in >> left);
        const std::string stat = "/proc/" + std::to_string(left) + "/stat";
        bool gone = false;
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !gone && std::chrono::steady_clock::now() < until;) {
            std::ifstream state(stat);
            std::string pid, name, letter;
            gone = !(state >> pid >> name >> letter) || letter == "Z";
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone) << "the grandchild " << left << " still runs";
    }
}

// A halt signal during the wait for tmux ends the wait at once: the child is
// killed and reaped, and nothing more is waited for.
int (*pollThrough)(struct pollfd*, nfds_t, int) = nullptr;
int pollsAfterHalt = -1;
int HaltingPoll(struct pollfd* fds, nfds_t count, int timeout) {
    if (pollsAfterHalt >= 0) {
        pollsAfterHalt += 1;
    } else if (count == 2) {  // the wait on tmux's output and the halt descriptor
        pollsAfterHalt = 0;
        ::raise(SIGINT);
    }
    return pollThrough(fds, count, timeout);
}

TEST(ConsoleHost, AHaltEndsTheWaitForTmux) {
    SignalAs interpreter(SIGINT, Ignore);  // stands for the interpreter's handler
    TerminalSwap swap;
    OnDevNull(swap.terminal);
    FakeTmux tmux("hang");
    pollThrough = linux_host::Sys.poll;
    pollsAfterHalt = -1;
    linux_host::Sys.poll = HaltingPoll;
    const std::string text = Call(SYSTEXTSCREENREAD, {"0", "0"}).text;
    linux_host::Sys.poll = pollThrough;
    EXPECT_EQ(text, "");
    EXPECT_EQ(pollsAfterHalt, 0) << "no wait after the halt";
    int status;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
