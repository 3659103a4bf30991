// SPDX-License-Identifier: MIT
// Host records and constants of the profile services.
#pragma once

#include <cstdint>

#include "host/host.h"

constexpr HINI HINI_PROFILE = 0;  // the user and the system profile together
constexpr HINI HINI_USERPROFILE = -1;
constexpr HINI HINI_SYSTEMPROFILE = -2;

// What PrfQueryProfile fills.
struct PRFPROFILE {
    std::uint32_t cchUserName;  // in: size of pszUserName
    char* pszUserName;          // out: the user profile's file name, NUL-terminated
    std::uint32_t cchSysName;   // in: size of pszSysName
    char* pszSysName;           // out: the system profile's file name
};
