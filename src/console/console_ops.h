// SPDX-License-Identifier: MIT
// The console operations the screen and keyboard functions are built on: each
// is one or two calls of the host's video or keyboard services, with handle 0.
// Only the keystroke read looks at what the host answered.
#pragma once

#include <atomic>
#include <cstdint>

// The second half of an extended keystroke, waiting for the next SysGetKey.
// Once per process; both fields are 0 when the library is loaded.
struct PendingKeyRecord {
    std::atomic<std::uint32_t> flag;  // nonzero: a character is pending
    std::atomic<std::uint8_t> character;
};
extern PendingKeyRecord PendingKey;

// The whole screen becomes `cell` (character, attribute); the cursor goes home.
void ClearScreen(const std::uint8_t cell[2]);
void GetCursorPosition(std::uint16_t& row, std::uint16_t& column);
void SetCursorPosition(std::uint16_t row, std::uint16_t column);
// Replaces the attribute of the cursor shape (0 shows, 0xFFFF hides), keeping
// its size and width.
void SetCursorAttribute(std::uint16_t attr);
// Reads `count` cells from row, column into `buffer` of `size` bytes; gives the
// number of bytes placed.
std::uint16_t ReadScreenText(char* buffer, std::uint32_t size, std::uint16_t count, std::uint16_t row,
                             std::uint16_t column);
void GetScreenSize(std::uint16_t& rows, std::uint16_t& columns);
// Reads one keystroke into `character`; false when the read failed. The scan
// code of an extended key is left in `pending`, which is cleared otherwise.
bool ReadKeystroke(std::uint8_t& character, PendingKeyRecord& pending);
void EchoCharacter(std::uint8_t character);
