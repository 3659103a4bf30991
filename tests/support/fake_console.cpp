// SPDX-License-Identifier: MIT
#include "support/fake_console.h"

#include <cstring>

#include "console/console_ops.h"
#include "host/linux/console/key_decoder.h"

namespace fake {

namespace {

// Stands in for the Vio and Kbd host entries with functions that work on one shared console held
// in memory. ConsoleSwap resets that console and points the host table at the functions; from then
// on each entry logs its name and numbers in `calls`, then reads or changes the cells, the cursor
// or its shape. Keystrokes are queued by Type, Press and FailRead, and CharIn takes them from the
// front, one per call. A test must construct the swap before it queues keys or puts text, since
// the constructor discards both.
constexpr std::uint8_t FailedRead = 0xFF;

Console& C() { return TheConsole(); }

// Cells lie row by row: with 80 columns, row 2, column 5 is cell 165. The range is not checked
// here, so both numbers must be bounded beforehand.
std::size_t At(std::uint16_t row, std::uint16_t column) { return std::size_t{row} * C().columns + column; }

APIRET ScrollDn(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right, std::uint16_t lines,
                const std::uint8_t* cell, HVIO handle) {
    Console& c = C();
    c.calls.push_back("VioScrollDn " + std::to_string(top) + " " + std::to_string(left) + " " + std::to_string(bottom) +
                      " " + std::to_string(right) + " " + std::to_string(lines) + " " + std::to_string(cell[0]) + " " +
                      std::to_string(cell[1]) + " " + std::to_string(handle));
    // An edge beyond the screen is cut to it: on 25 by 80, a bottom of 65535 becomes 24. This
    // comes before the check below, so a top of 30 is refused even with such a bottom.
    if (bottom >= c.rows) bottom = c.rows - 1;
    if (right >= c.columns) right = c.columns - 1;
    if (top > bottom || left > right) return ERROR_VIO_ROW;
    // From the bottom up, because each row is copied from one above it that must not be
    // overwritten yet. With top 2, bottom 5 and one line, row 5 takes 4, 4 takes 3, 3 takes 2, and
    // row 2 is filled. The signed counter lets the loop end when top is 0.
    for (int r = bottom; r >= top; --r) {
        for (int col = left; col <= right; ++col) {
            const int from = r - lines;
            const bool fill = from < top;
            c.characters[At(r, col)] = fill ? cell[0] : c.characters[At(from, col)];
            c.attributes[At(r, col)] = fill ? cell[1] : c.attributes[At(from, col)];
        }
    }
    return NO_ERROR;
}

APIRET SetCurPos(std::uint16_t row, std::uint16_t column, HVIO handle) {
    Console& c = C();
    c.calls.push_back("VioSetCurPos " + std::to_string(row) + " " + std::to_string(column) + " " +
                      std::to_string(handle));
    // A refused position is in the log all the same, and the cursor stays where it was.
    if (row >= c.rows) return ERROR_VIO_ROW;
    if (column >= c.columns) return ERROR_VIO_COL;
    c.cursorRow = row;
    c.cursorColumn = column;
    return NO_ERROR;
}

APIRET GetCurPos(std::uint16_t* row, std::uint16_t* column, HVIO handle) {
    C().calls.push_back("VioGetCurPos " + std::to_string(handle));
    *row = C().cursorRow;
    *column = C().cursorColumn;
    return NO_ERROR;
}

APIRET GetCurType(VIOCURSORINFO* info, HVIO handle) {
    C().calls.push_back("VioGetCurType " + std::to_string(handle));
    *info = C().shape;
    return NO_ERROR;
}

APIRET SetCurType(const VIOCURSORINFO* info, HVIO handle) {
    C().calls.push_back("VioSetCurType " + std::to_string(handle));
    C().shape = *info;
    return NO_ERROR;
}

APIRET ReadCharStr(char* buffer, std::uint32_t size, std::uint16_t* count, std::uint16_t row, std::uint16_t column,
                   HVIO handle) {
    Console& c = C();
    c.calls.push_back("VioReadCharStr " + std::to_string(row) + " " + std::to_string(column) + " " +
                      std::to_string(handle));
    // Kept before any check or cut, so a test sees what was asked for even when the read fails or
    // comes back shorter.
    c.readCount = *count;
    c.readSize = size;
    if (row >= c.rows || column >= c.columns) {
        *count = 0;
        return ERROR_VIO_ROW;
    }
    // A read runs on over row ends, up to the end of the screen: from row 24, column 70 of 25 by
    // 80 only 10 cells are left, so a count of 80 gives 10. The buffer size limits it further.
    std::size_t n = c.characters.size() - At(row, column);
    if (n > *count) n = *count;
    if (n > size) n = size;
    std::memcpy(buffer, c.characters.data() + At(row, column), n);
    *count = static_cast<std::uint16_t>(n);
    return NO_ERROR;
}

APIRET GetMode(VIOMODEINFO* info, HVIO handle) {
    C().calls.push_back("VioGetMode " + std::to_string(info->cb) + " " + std::to_string(handle));
    info->row = C().rows;
    info->col = C().columns;
    return NO_ERROR;
}

APIRET WrtTTY(const char* text, std::uint16_t length, HVIO handle) {
    C().calls.push_back("VioWrtTTY " + std::to_string(length) + " " + std::to_string(handle));
    C().echoed.append(text, length);
    return NO_ERROR;
}

APIRET CharIn(KBDKEYINFO* key, std::uint16_t wait, HKBD handle) {
    Console& c = C();
    c.calls.push_back("KbdCharIn " + std::to_string(wait) + " " + std::to_string(handle));
    if (c.keys.empty()) return ERROR_KBD_INVALID_HANDLE;  // never blocks
    const KBDKEYINFO next = c.keys.front();
    c.keys.pop_front();
    // The marker has already left the queue, so one failed read uses up one entry and the next
    // call gets the key behind it. The caller's record is not touched.
    if (next.fbStatus == FailedRead) return ERROR_INTERRUPT;
    *key = next;
    return NO_ERROR;
}

}  // namespace

Console& TheConsole() {
    static Console console;
    return console;
}

void Console::Type(const std::string& bytes) {
    std::size_t at = 0;
    // One decoded key may take several bytes, so the step is what the decoder consumed; the loop
    // ends only if that is at least 1 each time.
    while (at < bytes.size()) {
        const linux_host::DecodedKey d =
            linux_host::DecodeKey({reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, bytes.size() - at}, true);
        KBDKEYINFO key{};
        key.chChar = d.character;
        key.chScan = d.scan;
        key.fbStatus = KBDTRF_FINAL_CHAR_IN | (d.extended ? KBDTRF_EXTENDED_CODE : 0);
        key.fsState = d.shift;
        keys.push_back(key);
        at += d.consumed;
    }
}

void Console::Press(std::uint8_t character, std::uint8_t scan, std::uint8_t status) {
    KBDKEYINFO key{};
    key.chChar = character;
    key.chScan = scan;
    key.fbStatus = status;
    keys.push_back(key);
}

void Console::FailRead() { Press(0, 0, FailedRead); }

void Console::Put(std::uint16_t row, std::uint16_t column, const std::string& text) {
    // Only characters change, not attributes. Text longer than the row runs into the next one, and
    // it must end within the screen.
    std::memcpy(characters.data() + At(row, column), text.data(), text.size());
}

std::string Console::Row(std::uint16_t row) const {
    return std::string(reinterpret_cast<const char*>(characters.data()) + std::size_t{row} * columns, columns);
}

int Console::Count(const std::string& call) const {
    int n = 0;
    // Matches by prefix: "VioSetCurPos" counts every such call, but "VioSetCurPos 1" counts row 10
    // as well as row 1.
    for (const std::string& c : calls) n += c.rfind(call, 0) == 0;
    return n;
}

ConsoleSwap::ConsoleSwap(std::uint16_t rows, std::uint16_t columns) {
    Console& c = TheConsole();
    c = Console{};
    c.rows = rows;
    c.columns = columns;
    c.characters.assign(std::size_t{rows} * columns, 'x');
    c.attributes.assign(std::size_t{rows} * columns, 0x1E);
    // PendingKey is not part of what HostSwap saves, so a key left by an earlier test is dropped
    // here.
    PendingKey.flag = 0;
    PendingKey.character = 0;
    Host.VioScrollDn = ScrollDn;
    Host.VioSetCurPos = SetCurPos;
    Host.VioGetCurPos = GetCurPos;
    Host.VioGetCurType = GetCurType;
    Host.VioSetCurType = SetCurType;
    Host.VioReadCharStr = ReadCharStr;
    Host.VioGetMode = GetMode;
    Host.VioWrtTTY = WrtTTY;
    Host.KbdCharIn = CharIn;
}

}  // namespace fake
