// SPDX-License-Identifier: MIT
// Reading the characters the screen shows: inside tmux from the script's own
// pane, on a Linux virtual console from its screen device (the entry is in
// console.h).
#pragma once

#include <cstdint>
#include <vector>

#include "host/console_records.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

// The screen of a Linux virtual console: its size and one Unicode character
// per cell, row after row (as /dev/vcsuN gives them).
struct VirtualScreen {
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    std::vector<std::uint32_t> cells;
};

// The raw source of a virtual console's screen: /dev/vcsaN for its size,
// /dev/vcsuN for its characters (false when it cannot be read).
bool ReadVirtualConsole(int number, VirtualScreen& screen);

// What the screen read uses: ReadVirtualConsole, unless a test put another
// source here.
extern bool (*VirtualConsoleSource)(int number, VirtualScreen& screen);

// How long tmux may take to answer.
constexpr int TmuxMilliseconds = 1000;

}  // namespace linux_host
