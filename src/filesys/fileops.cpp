// SPDX-License-Identifier: MIT
// Single file and directory requests: SysFileDelete, SysMkDir, SysRmDir and
// SysSearchPath.
#include "frame/contract.h"
#include "host/request_records.h"

// Each handler checks its argument count and names before making one host call, then returns
// VALID_ROUTINE even if that call fails, so a script learns of a failure from the result string.
ULONG SYSFILEDELETE(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    if (argc != 1 || !NameIsWhole(argv[0])) return INVALID_ROUTINE;
    SetCodeResult(result, Host.DosDelete(ArgText(argv[0])));
    return VALID_ROUTINE;
}

ULONG SYSMKDIR(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    if (argc != 1 || !NameIsWhole(argv[0])) return INVALID_ROUTINE;
    SetCodeResult(result, Host.DosCreateDir(ArgText(argv[0]), nullptr));
    return VALID_ROUTINE;
}

ULONG SYSRMDIR(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    if (argc != 1 || !NameIsWhole(argv[0])) return INVALID_ROUTINE;
    SetCodeResult(result, Host.DosDeleteDir(ArgText(argv[0])));
    return VALID_ROUTINE;
}

ULONG SYSSEARCHPATH(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    if (argc != 2 || !NonEmpty(argv[0]) || !NonEmpty(argv[1])) return INVALID_ROUTINE;
    if (!NameIsWhole(argv[0]) || !NameIsWhole(argv[1])) return INVALID_ROUTINE;
    // The search's return code is dropped, so this empty start makes a search that writes nothing
    // give an empty result.
    char found[256] = "";
    Host.DosSearchPath(DSP_IMPLIEDCUR | DSP_PATHREF | DSP_IGNORENETERR, argv[0].strptr, argv[1].strptr, found,
                       sizeof found);
    // Text that fills all 256 bytes without a NUL is cut to 255 characters, which keeps the %s
    // below inside the buffer.
    found[sizeof found - 1] = 0;
    SetTextResult(result, "%s", {found});
    return VALID_ROUTINE;
}
