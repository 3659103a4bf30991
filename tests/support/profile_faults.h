// SPDX-License-Identifier: MIT
// Faults on the profiles' SQLite file layer, by method name, for the tests:
// an I/O error, a full disk, a short read where SQLite reads or writes the
// profiles' files. Not in the shipped library.
#pragma once

#include <span>
#include <string_view>

namespace linux_host {

// The methods a fault can be set on: xOpen, xDelete, xAccess, xFullPathname,
// xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock,
// xCheckReservedLock. Counted over every file SQLite opens through the layer
// (databases and journals alike), in the order SQLite makes the calls.
std::span<const char* const> ProfileCallNames();

// Makes the `nth` call of `method` (and the `times` - 1 after it; `times` 0:
// every call from the nth on) answer the SQLite result code `code` instead of
// reaching the file (`nth` 0 only counts). A failing xWrite first writes half of
// its bytes, as a disk that fills up in the middle of a write does; a failing
// xRead with SQLITE_IOERR_SHORT_READ reads and then clears the second half of
// the buffer, as SQLite expects of a short read; any other failing call does
// nothing. False for a name that is not one of the methods.
bool FailProfileCall(std::string_view method, unsigned nth, int code, unsigned times = 1);

// The calls of `method` counted since its fault was set, and how many failed.
unsigned ProfileCallsCounted(std::string_view method);
unsigned ProfileCallsFailed(std::string_view method);

// Takes the fault of `method` away (of every method when `method` is empty).
void ClearProfileFault(std::string_view method = {});

}  // namespace linux_host
