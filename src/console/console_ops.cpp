// SPDX-License-Identifier: MIT
#include "console/console_ops.h"

#include "host/console_records.h"

// Wraps the host's video and keyboard calls for the screen and key functions. Return codes are
// dropped except in the keystroke read, so the queries start from zeroed values.
PendingKeyRecord PendingKey = {0, 0};

void ClearScreen(const std::uint8_t cell[2]) {
    Host.VioScrollDn(0, 0, 0xFFFF, 0xFFFF, 0xFFFF, cell, 0);
    Host.VioSetCurPos(0, 0, 0);
}

void GetCursorPosition(std::uint16_t& row, std::uint16_t& column) {
    // Zeroed first, since SYSCURPOS passes uninitialised variables and a failed query goes
    // unnoticed.
    row = 0;
    column = 0;
    Host.VioGetCurPos(&row, &column, 0);
}

void SetCursorPosition(std::uint16_t row, std::uint16_t column) { Host.VioSetCurPos(row, column, 0); }

void SetCursorAttribute(std::uint16_t attr) {
    VIOCURSORINFO info{};
    // Read first, because the set call takes the whole record, size included.
    Host.VioGetCurType(&info, 0);
    info.attr = attr;
    Host.VioSetCurType(&info, 0);
}

std::uint16_t ReadScreenText(char* buffer, std::uint32_t size, std::uint16_t count, std::uint16_t row,
                             std::uint16_t column) {
    Host.VioReadCharStr(buffer, size, &count, row, column, 0);
    return count;
}

void GetScreenSize(std::uint16_t& rows, std::uint16_t& columns) {
    VIOMODEINFO mode{};
    mode.cb = sizeof mode;
    Host.VioGetMode(&mode, 0);
    rows = mode.row;
    columns = mode.col;
}

bool ReadKeystroke(std::uint8_t& character, PendingKeyRecord& pending) {
    KBDKEYINFO key{};
    if (Host.KbdCharIn(&key, IO_WAIT, 0) != NO_ERROR) return false;
    character = key.chChar;
    // Both tests matter: 0xE0 without the status bit is an ordinary character. F1 gives 0x00 now
    // and leaves scan code 0x3B pending.
    if ((key.fbStatus & KBDTRF_EXTENDED_CODE) != 0 && (key.chChar == 0x00 || key.chChar == 0xE0)) {
        // Stored before the flag, so whoever takes the flag finds the character ready.
        pending.character = key.chScan;
        pending.flag = 1;
    } else {
        pending.flag = 0;
    }
    return true;
}

void EchoCharacter(std::uint8_t character) {
    const char byte = static_cast<char>(character);
    Host.VioWrtTTY(&byte, 1, 0);
}
