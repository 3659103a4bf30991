// SPDX-License-Identifier: MIT
// What every exported function shares: the entry form, the argument words,
// the result conventions, the registration table and the anchor-block pair.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "frame/entries.h"
#include "frame/format.h"
#include "frame/rexx_interface.h"
#include "host/host.h"

// Return codes of an exported function: nothing else is ever returned.
constexpr ULONG VALID_ROUTINE = 0;
constexpr ULONG INVALID_ROUTINE = 40;

constexpr const char* ModuleName = "VORMELAK";

// One row of the registration table. Ordinals have no counterpart in a Linux
// shared library; they are kept as data.
struct FunctionEntry {
    const char* registeredName;
    const char* entryName;
    unsigned ordinal;
    RexxFunctionHandler* entry;
};

extern const std::array<FunctionEntry, 31> FunctionTable;

// Argument words.
inline bool Omitted(const RXSTRING& a) { return a.strptr == nullptr; }
inline bool Present(const RXSTRING& a) { return a.strptr != nullptr; }
inline bool Empty(const RXSTRING& a) { return a.strlength == 0; }
inline bool NonEmpty(const RXSTRING& a) { return a.strptr != nullptr && a.strlength > 0; }

// The text of an argument, up to its NUL; the empty text for an omitted one.
inline const char* ArgText(const RXSTRING& a) { return a.strptr != nullptr ? a.strptr : ""; }

// The shared test for every argument passed to the host as a name: a NUL byte
// before the end of its length would make the host act on a shortened name, so
// such a name makes the call invalid. Omitted and empty arguments pass.
inline bool NameIsWhole(const RXSTRING& a) {
    return a.strptr == nullptr || std::memchr(a.strptr, 0, a.strlength) == nullptr;
}

// A text result: written with FormatString into the supplied buffer (every
// result of this kind fits 256 bytes), its length measured up to the NUL.
void SetTextResult(RXSTRING* result, const char* format, std::initializer_list<FormatValue> values = {});

// A host return code as the result, in decimal ("%d").
void SetCodeResult(RXSTRING* result, APIRET code);

// A one-character status result ("0", "1", "2", "3"), NUL-terminated.
void SetCharResult(RXSTRING* result, char status);

// Places `count` bytes as the result. `supplied` is the size of the buffer the
// interpreter supplied (the result length on entry). A larger result gets a new
// buffer from DosAllocMem of exactly `count` bytes, which passes to the
// interpreter; when that fails the result is "2".
void SetLongResult(RXSTRING* result, ULONG supplied, const void* bytes, ULONG count);

// The windowing anchor block held for the duration of a call.
struct AnchorBlock {
    HAB handle;
    bool created;
};
AnchorBlock AcquireAnchorBlock();
void ReleaseAnchorBlock(AnchorBlock anchor);
