// SPDX-License-Identifier: MIT
// Host records and constants of the console: the video (Vio) and keyboard
// (Kbd) services. Rows, columns and counts are 16-bit, as the host passes them;
// handle 0 is the default handle, the only one there is.
#pragma once

#include <cstdint>

#include "host/host.h"

constexpr APIRET ERROR_INTERRUPT = 95;
constexpr APIRET ERROR_NOT_SUPPORTED = 50;
constexpr APIRET ERROR_VIO_ROW = 358;
constexpr APIRET ERROR_VIO_COL = 359;
constexpr APIRET ERROR_KBD_INVALID_IOWAIT = 376;
constexpr APIRET ERROR_VIO_INVALID_PARMS = 421;
constexpr APIRET ERROR_VIO_INVALID_HANDLE = 436;
constexpr APIRET ERROR_VIO_INVALID_LENGTH = 438;
constexpr APIRET ERROR_KBD_INVALID_HANDLE = 439;

// The cursor shape. attr 0 shows the cursor, 0xFFFF hides it.
struct VIOCURSORINFO {
    std::uint16_t yStart;
    std::uint16_t cEnd;
    std::uint16_t cx;
    std::uint16_t attr;
};

constexpr std::uint16_t CURSOR_VISIBLE = 0;
constexpr std::uint16_t CURSOR_HIDDEN = 0xFFFF;

// The display mode. `cb` is set to the record's length before a query; the
// host fills the fields that fit in it.
#pragma pack(push, 1)
struct VIOMODEINFO {
    std::uint16_t cb;
    std::uint8_t fbType;
    std::uint8_t color;
    std::uint16_t col;  // text columns
    std::uint16_t row;  // text rows
    std::uint16_t hres;
    std::uint16_t vres;
    std::uint8_t fmt_ID;
    std::uint8_t attrib;
    std::uint32_t buf_addr;
    std::uint32_t buf_length;
    std::uint32_t full_length;
    std::uint32_t partial_length;
    std::uint32_t ext_data_addr;
};
#pragma pack(pop)
static_assert(sizeof(VIOMODEINFO) == 34, "the mode record is 34 bytes");

constexpr std::uint8_t VGMT_OTHER = 0x01;  // a colour display
constexpr std::uint8_t COLORS_16 = 4;      // colour bits: 16 colours

// One keystroke.
struct KBDKEYINFO {
    std::uint8_t chChar;  // the character; 0x00 or 0xE0 before an extended key's scan code
    std::uint8_t chScan;  // the PC scan code
    std::uint8_t fbStatus;
    std::uint8_t bNlsShift;
    std::uint16_t fsState;  // shift keys held
    std::uint32_t time;     // milliseconds
};

// fbStatus bits.
constexpr std::uint8_t KBDTRF_EXTENDED_CODE = 0x02;
constexpr std::uint8_t KBDTRF_FINAL_CHAR_IN = 0x40;

// fsState bits.
constexpr std::uint16_t KBDSTF_LEFTSHIFT = 0x0002;
constexpr std::uint16_t KBDSTF_CONTROL = 0x0004;
constexpr std::uint16_t KBDSTF_ALT = 0x0008;

// KbdCharIn wait flags.
constexpr std::uint16_t IO_WAIT = 0;
constexpr std::uint16_t IO_NOWAIT = 1;
