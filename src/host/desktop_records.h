// SPDX-License-Identifier: MIT
// Host records and constants of the desktop shell's object services.
#pragma once

#include <cstdint>

#include "host/host.h"

// HOBJECT (host.h): an object of the shell; 0 is no object.

// Creation flags of WinCreateObject: what happens when the object exists.
constexpr std::uint32_t CO_FAILIFEXISTS = 0;
constexpr std::uint32_t CO_REPLACEIFEXISTS = 1;
constexpr std::uint32_t CO_UPDATEIFEXISTS = 2;

// ICONINFO formats: the icon is read from the file pszFileName names.
constexpr std::uint32_t ICON_FILE = 1;

// An icon for WinSetFileIcon. Laid out for this host: the pointers are as
// wide as the machine's, so cb is the size of this record.
struct ICONINFO {
    std::uint32_t cb;
    std::uint32_t fFormat;
    const char* pszFileName;
    std::uint32_t hmod;
    std::uint32_t resid;
    std::uint32_t cbIconData;
    const void* pIconData;
};

// One class as WinEnumObjectClasses delivers them: all records in one buffer,
// the first at its start, chained by pNext (null after the last); the texts
// lie in the same buffer.
struct OBJCLASS {
    OBJCLASS* pNext;
    const char* pszClassName;
    const char* pszModName;
};
