// SPDX-License-Identifier: MIT
// SysVeskVer, SysSleep and SysWaitNamedPipe: the host version, sleeping and
// waiting for a named pipe.
#include <cstdint>

#include "frame/contract.h"
#include "frame/refusal.h"
#include "frame/text.h"
#include "host/system_records.h"

// Answers three calls that each come down to one request to the host table. Each handler checks
// the argument count first and then the values, returning a refusal before the host is asked to do
// the work. Only then does it call Host, fill the result and return VALID_ROUTINE. The handlers
// share no state.
ULONG SYSVESKVER(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    if (argc != 0) return RefuseCount({"SysVeskVer", argc, argv}, "none");
    std::uint32_t version[2] = {0, 0};
    Host.DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, version, sizeof version);
    // A major of 20 and a minor of 5 print as 2.05.
    SetTextResult(result, "%lu.%02lu", {version[0] / 10, version[1]});
    return VALID_ROUTINE;
}

ULONG SYSSLEEP(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysSleep", argc, argv};
    if (argc != 1) return RefuseCount(call, "1");
    // An argument without a string is no number either.
    if (Omitted(argv[0])) return RefuseMissing(call, 1);
    std::int32_t seconds = 0;
    if (!ParseWholeNumber(argv[0].strptr, &seconds)) return Refuse(call, 1, NotWholeNumber);
    if (seconds < 0) return Refuse(call, 1, IsNegative);
    // Widened before multiplying, since 2147483647 seconds in milliseconds does not fit 32 bits.
    Host.DosSleep(static_cast<std::uint64_t>(seconds) * 1000);
    SetCharResult(result, '0');
    return VALID_ROUTINE;
}

ULONG SYSWAITNAMEDPIPE(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysWaitNamedPipe", argc, argv};
    if (argc < 1 || argc > 2) return RefuseCount(call, "1 or 2");
    if (!NonEmpty(argv[0])) return RefuseMissing(call, 1);
    if (!NameIsWhole(argv[0])) return Refuse(call, 1, HoldsNul);
    // The name alone waits the default time.
    std::uint32_t timeout = NP_DEFAULT_WAIT;
    if (argc == 2) {
        std::int32_t value = 0;
        // A second argument that is counted but omitted is refused; it does not fall back to the
        // default wait.
        if (Omitted(argv[1])) return RefuseMissing(call, 2);
        if (!ParseWholeNumber(argv[1].strptr, &value)) return Refuse(call, 2, NotWholeNumber);
        if (value < -1) return Refuse(call, 2, "is less than -1");
        // The one negative value let through, -1, becomes 0xFFFFFFFF here.
        timeout = static_cast<std::uint32_t>(value);
    }
    const APIRET rc = Host.DosWaitNPipe(argv[0].strptr, timeout);
    // A failed wait is still a valid call: its host code becomes the result.
    SetTracedCode(result, call.function, argv[0], rc);
    return VALID_ROUTINE;
}
