// SPDX-License-Identifier: MIT
// SysDriveInfo and SysDriveMap: the space and label of one drive, and the
// letters in use, free, local, remote or detached.
#include <cstring>

#include "frame/contract.h"
#include "frame/refusal.h"
#include "frame/text.h"
#include "host/drive_records.h"

namespace {

// The drive number (1 for A to 26 for Z) of a drive argument's first
// character, or a number outside that range.
int DriveNumber(const RXSTRING& drive) {
    return static_cast<int>(UpperTable[static_cast<unsigned char>(drive.strptr[0])]) - 64;
}

// A drive argument's form: one character, or two of which the second is ':'.
bool DriveForm(const RXSTRING& drive) {
    if (drive.strptr == nullptr || drive.strlength < 1 || drive.strlength > 2) return false;
    return drive.strlength == 1 || drive.strptr[1] == ':';
}

constexpr const char* NotADrive = "is not a drive letter A to Z, with or without its colon";

enum class Selector { Free, Used, Detached, Remote, Local };

constexpr struct {
    const char* word;
    Selector selector;
} Selectors[] = {
    {"FREE", Selector::Free},     {"USED", Selector::Used},   {"DETACHED", Selector::Detached},
    {"REMOTE", Selector::Remote}, {"LOCAL", Selector::Local},
};

}  // namespace

ULONG SYSDRIVEINFO(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysDriveInfo", argc, argv};
    if (argc != 1) return RefuseCount(call, "1");
    if (!NonEmpty(argv[0])) return RefuseMissing(call, 1);
    if (!DriveForm(argv[0])) return Refuse(call, 1, NotADrive);
    const int drive = DriveNumber(argv[0]);
    if (drive < 1 || drive > 26) return Refuse(call, 1, NotADrive);

    Host.DosError(FERR_DISABLEHARDERR);
    FSINFO volume{};
    FSALLOCATE space{};
    const APIRET rc = Host.DosQueryFSInfo(static_cast<std::uint32_t>(drive), FSIL_VOLSER, &volume, sizeof volume);
    Host.DosQueryFSInfo(static_cast<std::uint32_t>(drive), FSIL_ALLOC, &space, sizeof space);
    if (rc == NO_ERROR || rc == ERROR_NO_VOLUME_LABEL) {
        if (rc == ERROR_NO_VOLUME_LABEL) volume.vol.szVolLabel[0] = 0;
        volume.vol.szVolLabel[sizeof volume.vol.szVolLabel - 1] = 0;
        // True 64-bit counts: the 12-column fields grow for larger numbers, and a
        // long label lengthens the line, so it is placed as a long result.
        const std::uint64_t unit = space.cSectorUnit * space.cbSector;
        char line[2 * 20 + sizeof volume.vol.szVolLabel + 16];
        FormatString(line, "%c:  %-12lu %-12lu %-13s",
                     {static_cast<char>(drive + 64), Count64(unit * space.cUnitAvail), Count64(unit * space.cUnit),
                      volume.vol.szVolLabel});
        SetLongResult(result, result->strlength, line, static_cast<ULONG>(std::strlen(line)));
    } else {
        result->strlength = 0;
        char name[8];
        FormatString(name, "drive %c", {static_cast<char>(drive + 64)});
        TraceFailure("SysDriveInfo", name, rc);
    }
    Host.DosError(FERR_ENABLEHARDERR);
    return VALID_ROUTINE;
}

ULONG SYSDRIVEMAP(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysDriveMap", argc, argv};
    if (argc > 2) return RefuseCount(call, "0 to 2");
    int start = 3;
    if (argc >= 1 && Present(argv[0])) {
        if (Empty(argv[0])) return RefuseMissing(call, 1);
        if (!DriveForm(argv[0])) return Refuse(call, 1, NotADrive);
        start = DriveNumber(argv[0]);
    }
    if (start < 1 || start > 26) return Refuse(call, 1, NotADrive);
    Selector selector = Selector::Used;
    if (argc == 2 && argv[1].strlength > 0) {
        bool known = false;
        for (const auto& s : Selectors) {
            if (CompareNoCase(argv[1].strptr, s.word) == 0) {
                selector = s.selector;
                known = true;
                break;
            }
        }
        if (!known) return Refuse(call, 2, "is not FREE, USED, DETACHED, REMOTE or LOCAL");
    }

    Host.DosError(FERR_DISABLEHARDERR);
    std::uint32_t current = 0, map = 0;
    Host.DosQueryCurrentDisk(&current, &map);
    map >>= start - 1;
    char list[26 * 3 + 1];
    std::size_t used = 0;
    for (int drive = start; drive <= 26; ++drive, map >>= 1) {
        const bool inUse = (map & 1) != 0;
        bool listed = false;
        switch (selector) {
            case Selector::Free: listed = !inUse; break;
            case Selector::Used: listed = inUse; break;
            default: {
                if (!inUse) break;
                char device[4];
                FormatString(device, "%c:", {static_cast<char>(drive + 64)});
                // No type unless the query gives one: never the last drive's.
                FSQBUFFER2 attach{};
                std::uint32_t length = sizeof attach;
                Host.DosQueryFSAttach(device, 0, FSAIL_QUERYNAME, &attach, &length);
                if (selector == Selector::Local) {
                    listed = attach.iType == FSAT_LOCALDRV;
                } else if (attach.iType == FSAT_REMOTEDRV) {
                    FSINFO volume;
                    listed = selector == Selector::Remote ||
                             Host.DosQueryFSInfo(static_cast<std::uint32_t>(drive), FSIL_VOLSER, &volume,
                                                 sizeof volume) == ERROR_BAD_NET_NAME;
                }
                break;
            }
        }
        if (listed) {
            FormatString(list + used, "%c: ", {static_cast<char>(drive + 64)});
            used += 3;
        }
    }
    if (used > 0) --used;  // the last blank
    list[used] = 0;
    std::memcpy(result->strptr, list, used + 1);
    result->strlength = used;
    Host.DosError(FERR_ENABLEHARDERR);
    return VALID_ROUTINE;
}
