// SPDX-License-Identifier: MIT
// The screen and cursor of the controlling terminal: clearing and scrolling,
// the cursor's position and shape, the display mode and teletype output.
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
APIRET VioGetMode(VIOMODEINFO* info, HVIO handle);
APIRET VioWrtTTY(const char* text, std::uint16_t length, HVIO handle);

// How long the position report is waited for.
constexpr int PositionReportMilliseconds = 200;

}  // namespace linux_host
