// SPDX-License-Identifier: MIT
// Single file and directory requests: SysFileDelete, SysMkDir, SysRmDir and
// SysSearchPath.
#include "frame/contract.h"
#include "frame/refusal.h"
#include "host/request_records.h"

namespace {

// The one name of SysFileDelete, SysMkDir and SysRmDir: VALID_ROUTINE (0), or
// the call refused.
ULONG CheckOneName(const Invocation& call) {
    if (call.argc != 1) return RefuseCount(call, "1");
    if (!NameIsWhole(call.argv[0])) return Refuse(call, 1, HoldsNul);
    return VALID_ROUTINE;
}

}  // namespace

ULONG SYSFILEDELETE(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysFileDelete", argc, argv};
    if (const ULONG refused = CheckOneName(call)) return refused;
    SetTracedCode(result, call.function, call.argv[0], Host.DosDelete(ArgText(argv[0])));
    return VALID_ROUTINE;
}

ULONG SYSMKDIR(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysMkDir", argc, argv};
    if (const ULONG refused = CheckOneName(call)) return refused;
    SetTracedCode(result, call.function, call.argv[0], Host.DosCreateDir(ArgText(argv[0]), nullptr));
    return VALID_ROUTINE;
}

ULONG SYSRMDIR(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysRmDir", argc, argv};
    if (const ULONG refused = CheckOneName(call)) return refused;
    SetTracedCode(result, call.function, call.argv[0], Host.DosDeleteDir(ArgText(argv[0])));
    return VALID_ROUTINE;
}

ULONG SYSSEARCHPATH(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysSearchPath", argc, argv};
    if (argc != 2) return RefuseCount(call, "2");
    if (const ULONG n = WithoutText(call, {1, 2})) return RefuseMissing(call, n);
    if (const ULONG n = WithNul(call, {1, 2})) return Refuse(call, n, HoldsNul);
    char found[256] = "";
    Host.DosSearchPath(DSP_IMPLIEDCUR | DSP_PATHREF | DSP_IGNORENETERR, argv[0].strptr, argv[1].strptr, found,
                       sizeof found);
    found[sizeof found - 1] = 0;
    SetTextResult(result, "%s", {found});
    return VALID_ROUTINE;
}
