// SPDX-License-Identifier: MIT
// The interpreter's side of the interface: counted strings, variable-pool
// requests, the entry signature and the three interpreter services.
//
// Lengths and counts are `unsigned long`, the calling convention of REXX
// interpreters on 64-bit Linux. The library does not link against an
// interpreter; these services resolve in the process that loads it.
#pragma once

using ULONG = unsigned long;

struct RXSTRING {
    ULONG strlength;
    char* strptr;
};

struct SHVBLOCK {
    SHVBLOCK* shvnext;
    RXSTRING shvname;
    RXSTRING shvvalue;
    ULONG shvnamelen;
    ULONG shvvaluelen;
    unsigned char shvcode;
    unsigned char shvret;
};

constexpr unsigned char RXSHV_SET = 0x00;
constexpr ULONG RXSHV_BADN = 0x08;

// Every exported function has this signature; none lets an exception out.
using RexxFunctionHandler = ULONG(const char* name, ULONG argc, RXSTRING* argv, const char* queue,
                                  RXSTRING* result) noexcept;

extern "C" {
ULONG RexxRegisterFunctionDll(const char* function, const char* module, const char* entry);
ULONG RexxDeregisterFunction(const char* function);
ULONG RexxVariablePool(SHVBLOCK* request);
}
