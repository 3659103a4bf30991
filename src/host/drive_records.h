// SPDX-License-Identifier: MIT
// Host records and constants of the drive queries, laid out for this host:
// byte counts are 64-bit and a volume label may be as long as Linux allows.
#pragma once

#include <cstdint>

#include "host/host.h"

constexpr APIRET ERROR_INVALID_LEVEL = 124;

// DosQueryFSInfo levels.
constexpr std::uint32_t FSIL_ALLOC = 1;
constexpr std::uint32_t FSIL_VOLSER = 2;

// DosQueryFSAttach level and attachment types.
constexpr std::uint32_t FSAIL_QUERYNAME = 1;
constexpr std::uint16_t FSAT_LOCALDRV = 3;
constexpr std::uint16_t FSAT_REMOTEDRV = 4;

// Space of a file system: free = cSectorUnit * cUnitAvail * cbSector bytes,
// total = cSectorUnit * cUnit * cbSector bytes.
struct FSALLOCATE {
    std::uint32_t idFileSystem;
    std::uint64_t cSectorUnit;
    std::uint64_t cUnit;
    std::uint64_t cUnitAvail;
    std::uint32_t cbSector;
};

struct VOLUMELABEL {
    std::uint8_t cch;
    char szVolLabel[256];  // the label, not cut, and its NUL
};

struct FSINFO {
    std::uint16_t fdateCreation;
    std::uint16_t ftimeCreation;
    VOLUMELABEL vol;
};

// The attachment of a drive. After the fixed part come the device name, the
// file-system type and the attachment data (the mount source), each with its NUL.
struct FSQBUFFER2 {
    std::uint16_t iType;
    std::uint16_t cbName;
    std::uint16_t cbFSDName;
    std::uint16_t cbFSAData;
    unsigned char szName[4];
};
