// SPDX-License-Identifier: MIT
// A fake console for the unit tests, swapped in through the host table: a
// screen of cells (one byte each, with an attribute), a cursor and its shape,
// a queue of keystrokes, and a log of the video and keyboard calls.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "support/fake_rexx.h"
#include "host/console_records.h"

namespace fake {

struct Console {
    std::uint16_t rows = 25;
    std::uint16_t columns = 80;
    std::vector<std::uint8_t> characters;  // rows * columns
    std::vector<std::uint8_t> attributes;
    std::uint16_t cursorRow = 0;
    std::uint16_t cursorColumn = 0;
    VIOCURSORINFO shape{14, 15, 1, CURSOR_VISIBLE};
    std::deque<KBDKEYINFO> keys;  // a key with fbStatus 0xFF stands for a failed read
    std::string echoed;           // what VioWrtTTY was given
    std::vector<std::string> calls;
    // What the last screen read was asked for: cells, buffer size, place.
    std::uint16_t readCount = 0;
    std::uint32_t readSize = 0;

    // The bytes a terminal would send, as keystrokes (through the host's decoder).
    void Type(const std::string& bytes);
    void Press(std::uint8_t character, std::uint8_t scan, std::uint8_t status);
    void FailRead();
    void Put(std::uint16_t row, std::uint16_t column, const std::string& text);
    std::string Row(std::uint16_t row) const;
    int Count(const std::string& call) const;
};

Console& TheConsole();

// The fake console in place of the host's Vio and Kbd entries for the life of
// the object, on a blank screen of `rows` by `columns` (cells of 'x', attribute
// 0x1E, so that clearing shows); PendingKey starts empty.
struct ConsoleSwap : HostSwap {
    explicit ConsoleSwap(std::uint16_t rows = 25, std::uint16_t columns = 80);
};

}  // namespace fake
