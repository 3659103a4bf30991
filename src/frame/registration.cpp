// SPDX-License-Identifier: MIT
// SysLoadFuncs and SysDropFuncs: register and withdraw every name of the table.
#include "frame/contract.h"

// Both entry points walk FunctionTable and refuse a call that passes arguments. Loading gives each
// registeredName as both function and entry name in ModuleName; dropping withdraws the same names,
// and no single answer stops either loop.
ULONG SYSLOADFUNCS(const char*, ULONG argc, RXSTRING*, const char*, RXSTRING* result) noexcept {
    result->strlength = 0;
    if (argc > 0) return INVALID_ROUTINE;
    for (const FunctionEntry& f : FunctionTable)
        RexxRegisterFunctionDll(f.registeredName, ModuleName, f.registeredName);
    return VALID_ROUTINE;
}

ULONG SYSDROPFUNCS(const char*, ULONG argc, RXSTRING*, const char*, RXSTRING* result) noexcept {
    if (argc != 0) return INVALID_ROUTINE;
    result->strlength = 0;
    for (const FunctionEntry& f : FunctionTable) RexxDeregisterFunction(f.registeredName);
    return VALID_ROUTINE;
}
