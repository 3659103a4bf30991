// SPDX-License-Identifier: MIT
// The console family's host entries: the screen and cursor of the controlling
// terminal, clearing and scrolling, the display mode and teletype output
// (vio_screen); the characters the screen shows (vio_text); keystrokes,
// decoded into PC keyboard codes (kbd_keys).
#pragma once

#include <cstdint>

#include "host/console_records.h"

namespace linux_host {

APIRET VioScrollDn(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                   std::uint16_t lines, const std::uint8_t* cell, HVIO handle);
APIRET VioSetCurPos(std::uint16_t row, std::uint16_t column, HVIO handle);
APIRET VioGetCurPos(std::uint16_t* row, std::uint16_t* column, HVIO handle);
APIRET VioGetCurType(VIOCURSORINFO* info, HVIO handle);
APIRET VioSetCurType(const VIOCURSORINFO* info, HVIO handle);
APIRET VioReadCharStr(char* buffer, std::uint32_t size, std::uint16_t* count, std::uint16_t row, std::uint16_t column,
                      HVIO handle);
APIRET VioGetMode(VIOMODEINFO* info, HVIO handle);
APIRET VioWrtTTY(const char* text, std::uint16_t length, HVIO handle);
APIRET KbdCharIn(KBDKEYINFO* key, std::uint16_t wait, HKBD handle);

}  // namespace linux_host
