// SPDX-License-Identifier: MIT
// Host records and constants of the extended-attribute services: the lists
// DosQueryFileInfo (FIL_QUERYEASFROMLIST) reads by and DosSetFileInfo
// (FIL_QUERYEASIZE, the level that sets) writes from. The lists are byte
// layouts in a caller's buffer, so the records are packed; entries of a list
// follow one another at their oNextEntryOffset (0 ends the list).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

constexpr APIRET ERROR_EA_LIST_INCONSISTENT = 255;

#pragma pack(push, 1)

// One attribute name asked for.
struct GEA2 {
    std::uint32_t oNextEntryOffset;
    std::uint8_t cbName;  // without the NUL
    char szName[1];       // cbName bytes and a NUL
};

struct GEA2LIST {
    std::uint32_t cbList;  // bytes of the whole list
    GEA2 list[1];
};

// One attribute with its value; the value's bytes follow the name's NUL.
struct FEA2 {
    std::uint32_t oNextEntryOffset;
    std::uint8_t fEA;
    std::uint8_t cbName;  // without the NUL
    std::uint16_t cbValue;
    char szName[1];  // cbName bytes and a NUL, then cbValue bytes
};

struct FEA2LIST {
    std::uint32_t cbList;  // bytes of the whole list; on a query, the room there is
    FEA2 list[1];
};

#pragma pack(pop)

static_assert(offsetof(GEA2LIST, list) + offsetof(GEA2, szName) == 9);
static_assert(offsetof(FEA2LIST, list) + offsetof(FEA2, szName) == 12);

// The request of both levels: the names to read (null when setting), the list
// read into or set from, and where the host found a fault in it.
struct EAOP2 {
    GEA2LIST* fpGEA2List;
    FEA2LIST* fpFEA2List;
    std::uint32_t oError;
};

// The bytes of a list up to the name of its first entry's value: cbList (4),
// then the entry's oNextEntryOffset, fEA, cbName, cbValue (8) and the name's NUL.
constexpr std::uint32_t FEA2LIST_OVERHEAD = 13;
constexpr std::uint32_t GEA2LIST_OVERHEAD = 10;

// The longest attribute name the lists can carry (cbName is one byte).
constexpr std::size_t EA_NAME_MAX = 255;

// The address of an entry's value: directly after the name's NUL.
inline char* FeaValue(FEA2* entry) { return entry->szName + entry->cbName + 1; }
