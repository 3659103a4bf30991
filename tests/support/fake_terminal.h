// SPDX-License-Identifier: MIT
// A fake terminal for the unit tests of the host's console, fed through the
// system-call table: /dev/tty opens as a descriptor of its own, whose reads,
// writes, polls, modes and window size the test scripts, and whose every
// write and mode is recorded. What `readable` holds before a read began is
// what was typed before it (FIONREAD counts it).
#pragma once

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_rexx.h"

namespace fake {

// An environment variable as the test needs it, put back as it was afterwards.
struct EnvAs {
    std::string name;
    std::optional<std::string> saved;
    EnvAs(const std::string& n, const char* value) : name(n) {
        if (const char* was = std::getenv(n.c_str())) saved = was;
        if (value != nullptr) setenv(n.c_str(), value, 1);
        else unsetenv(n.c_str());
    }
    ~EnvAs() {
        if (saved) setenv(name.c_str(), saved->c_str(), 1);
        else unsetenv(name.c_str());
    }
    EnvAs(const EnvAs&) = delete;
    EnvAs& operator=(const EnvAs&) = delete;
};

// What the terminal does at each poll of the key read.
struct Event {
    enum Kind { Bytes, Timeout, HangUp, Eio, PollHangUp, Halt, Stop, Signal } kind;
    std::string bytes;
};
Event Typed(const std::string& bytes);

struct FakeTerminal {
    static constexpr int Fd = 917;
    bool present = true;
    struct termios mode {};
    std::vector<struct termios> modes;  // every mode set
    std::string written;
    std::string readable;
    bool hungUp = false, eio = false;
    std::deque<Event> events;
    std::function<void(const std::string&)> answer;  // sees every write
    struct winsize size {
        30, 100, 0, 0
    };
    bool sizeKnown = true;
    dev_t device = makedev(136, 7);
    std::string pushed;  // bytes pushed into the input (TIOCSTI): the library never does
    int opens = 0, closes = 0, polls = 0, stops = 0;
    std::vector<int> timeouts;
};
extern FakeTerminal* T;

// The terminal in place of /dev/tty for the life of the object; the host's
// console state starts afresh, with no tmux around.
struct TerminalSwap : HostSwap {
    FakeTerminal terminal;
    struct termios original {};
    EnvAs tmux{"TMUX", nullptr}, pane{"TMUX_PANE", nullptr};
    TerminalSwap();
    ~TerminalSwap();
};

// The terminal answers each position request with `report`.
void AnswerWith(FakeTerminal& t, const std::string& report);

}  // namespace fake
