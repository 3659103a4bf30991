// SPDX-License-Identifier: MIT
// The key decoder: terminal input to the codes of a PC keyboard.
//
// A pure function over the bytes the terminal has sent so far. Cursor and
// function keys arrive as escape sequences (xterm in normal and application
// cursor mode, with the ;2 to ;8 modifier forms; VT220 ESC [ n ~; the Linux
// console's ESC [ [ A to E; rxvt's ESC [ 7 ~ and its $ ^ @ modifier forms) and
// become an extended key: 0xE0 or 0x00 with the PC scan code. Whether more
// bytes came within the Escape wait is an input of the decoder, so it needs no
// clock: a lone ESC is the Escape key only once the wait ran out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace linux_host {

// How long a begun escape sequence waits for its next byte.
constexpr int EscapeWaitMilliseconds = 50;

struct DecodedKey {
    bool complete;           // false: the input begins a sequence that more bytes may finish
    std::uint8_t character;  // 0x00 or 0xE0 for an extended key
    std::uint8_t scan;       // the PC scan code (0 where a key has none)
    bool extended;           // the character is the prefix of an extended key
    std::uint16_t shift;     // KBDSTF bits of the modifiers the sequence named
    std::size_t consumed;    // bytes of the input the key took
};

// The first keystroke of `input`. `waitRanOut`: no more bytes came within the
// Escape wait, so whatever has begun is all there is; the result is then always
// complete for non-empty input. A sequence that is not understood gives its
// first byte as a plain character; the bytes after it follow as they came.
// Bytes of a UTF-8 character come one by one.
DecodedKey DecodeKey(std::span<const std::uint8_t> input, bool waitRanOut);

// A cursor position report, ESC [ row ; column R (1-based), at the start of
// the input: found (with its 0-based position and length), begun but not
// finished, or none.
struct PositionReport {
    enum State : std::uint8_t { None, Partial, Found };
    State state;
    std::uint16_t row;
    std::uint16_t column;
    std::size_t length;
};
PositionReport ParsePositionReport(std::span<const std::uint8_t> input);

}  // namespace linux_host
