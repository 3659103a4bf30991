// SPDX-License-Identifier: MIT
// SysLoadFuncs and SysDropFuncs: register and withdraw every name of the table.
#include "frame/contract.h"
#include "frame/refusal.h"

// The functions are registered under the module name this library was
// loaded under (a link liboldpack.so to it makes that "oldpack"), so that the
// interpreter finds each in this very file; VORMELAK when the host cannot
// tell.
ULONG SYSLOADFUNCS(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysLoadFuncs", argc, argv};
    result->strlength = 0;
    if (argc > 0) return RefuseCount(call, "none");
    char loaded[256];
    const char* module = Host.DosQueryModuleName(loaded, sizeof loaded) == NO_ERROR ? loaded : ModuleName;
    for (const FunctionEntry& f : FunctionTable) RexxRegisterFunctionDll(f.registeredName, module, f.registeredName);
    return VALID_ROUTINE;
}

ULONG SYSDROPFUNCS(const char*, ULONG argc, RXSTRING argv[], const char*, RXSTRING* result) noexcept {
    const Invocation call{"SysDropFuncs", argc, argv};
    if (argc != 0) return RefuseCount(call, "none");
    result->strlength = 0;
    for (const FunctionEntry& f : FunctionTable) RexxDeregisterFunction(f.registeredName);
    return VALID_ROUTINE;
}
