// SPDX-License-Identifier: MIT
// Host records and constants of the single file and directory requests.
#pragma once

#include <cstdint>

#include "host/host.h"

constexpr APIRET ERROR_ENVVAR_NOT_FOUND = 204;

// DosSearchPath control bits.
constexpr std::uint32_t DSP_IMPLIEDCUR = 1;    // the current directory first
constexpr std::uint32_t DSP_PATHREF = 2;       // the path argument names an environment variable
constexpr std::uint32_t DSP_IGNORENETERR = 4;  // entries that cannot be reached are passed over

struct DATETIME {
    std::uint8_t hours;
    std::uint8_t minutes;
    std::uint8_t seconds;
    std::uint8_t hundredths;
    std::uint8_t day;
    std::uint8_t month;
    std::uint16_t year;
    std::int16_t timezone;  // minutes west of UTC
    std::uint8_t weekday;   // 0 is Sunday
};
