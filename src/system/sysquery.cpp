// SPDX-License-Identifier: MIT
// SysVeskVer, SysSleep and SysWaitNamedPipe: the host version, sleeping and
// waiting for a named pipe.
#include <cstdint>

#include "frame/contract.h"
#include "frame/text.h"
#include "host/system_records.h"

ULONG SYSVESKVER(const char*, ULONG argc, RXSTRING*, const char*, RXSTRING* result) noexcept {
    if (argc != 0) return INVALID_ROUTINE;
    std::uint32_t version[2] = {0, 0};
    Host.DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, version, sizeof version);
    SetTextResult(result, "%lu.%02lu", {version[0] / 10, version[1]});
    return VALID_ROUTINE;
}

ULONG SYSSLEEP(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    // An argument without a string is no number either.
    if (argc != 1 || Omitted(argv[0])) return INVALID_ROUTINE;
    std::int32_t seconds = 0;
    if (!ParseWholeNumber(argv[0].strptr, &seconds) || seconds < 0) return INVALID_ROUTINE;
    Host.DosSleep(static_cast<std::uint64_t>(seconds) * 1000);
    SetCharResult(result, '0');
    return VALID_ROUTINE;
}

ULONG SYSWAITNAMEDPIPE(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    if (argc < 1 || argc > 2 || !NonEmpty(argv[0]) || !NameIsWhole(argv[0])) return INVALID_ROUTINE;
    // The name alone waits the default time.
    std::uint32_t timeout = NP_DEFAULT_WAIT;
    if (argc == 2) {
        std::int32_t value = 0;
        if (Omitted(argv[1]) || !ParseWholeNumber(argv[1].strptr, &value) || value < -1) return INVALID_ROUTINE;
        timeout = static_cast<std::uint32_t>(value);
    }
    SetCodeResult(result, Host.DosWaitNPipe(argv[0].strptr, timeout));
    return VALID_ROUTINE;
}
