// SPDX-License-Identifier: MIT
// A log of every host call: each entry of the service table `Host` is wrapped
// by one generic wrapper that notes the entry's name, its arguments and its
// answer, then calls the entry it replaced. Texts are logged as texts, small
// numbers as numbers; wide numbers and handles (which differ from one run to
// the next) by the order in which they first appear, so that two runs that
// make the same calls give the same log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"

// Every entry of HostTable, once; Handle marks an entry whose answer is a
// handle rather than a value, TakesHandle one whose first argument is a
// handle of a type no wider than a value's, Unlogged one passed on without a
// line (the start of a call, which every function makes first).
#define VORMELAK_HOST_ENTRIES(X)       \
    X(DosAllocMem, Value)              \
    X(DosFreeMem, Value)               \
    X(DosError, Value)                 \
    X(DosBeginHaltWatch, Value)        \
    X(DosEndHaltWatch, Value)          \
    X(DosHaltRequested, Value)         \
    X(DosBeginCall, Unlogged)          \
    X(WinInitialize, Handle)           \
    X(WinQueryAnchorBlock, Handle)     \
    X(WinTerminate, Value)             \
    X(DosOpen, Value)                  \
    X(DosClose, Value)                 \
    X(DosRead, Value)                  \
    X(DosQueryFileInfo, Value)         \
    X(DosSetFileInfo, Value)           \
    X(DosDelete, Value)                \
    X(DosCreateDir, Value)             \
    X(DosDeleteDir, Value)             \
    X(DosSearchPath, Value)            \
    X(DosGetDateTime, Value)           \
    X(DosFindFirst, Value)             \
    X(DosFindNext, Value)              \
    X(DosFindClose, Value)             \
    X(DosQueryPathInfo, Value)         \
    X(DosQueryCurrentDisk, Value)      \
    X(DosQueryFSAttach, Value)         \
    X(DosQueryFSInfo, Value)           \
    X(PrfQueryProfile, Value)          \
    X(PrfOpenProfile, Handle)          \
    X(PrfQueryProfileData, Value)      \
    X(PrfWriteProfileData, Value)      \
    X(PrfCloseProfile, Value)          \
    X(DosGetMessage, Value)            \
    X(DosQuerySysInfo, Value)          \
    X(DosSleep, Value)                 \
    X(DosWaitNPipe, Value)             \
    X(WinSetFileIcon, Value)           \
    X(WinRegisterObjectClass, Value)   \
    X(WinDeregisterObjectClass, Value) \
    X(WinCreateObject, Handle)         \
    X(WinQueryObject, Handle)          \
    X(WinSetObjectData, TakesHandle)   \
    X(WinDestroyObject, TakesHandle)   \
    X(WinEnumObjectClasses, Value)     \
    X(VioScrollDn, Value)              \
    X(VioSetCurPos, Value)             \
    X(VioGetCurPos, Value)             \
    X(VioGetCurType, Value)            \
    X(VioSetCurType, Value)            \
    X(VioReadCharStr, Value)           \
    X(VioGetMode, Value)               \
    X(VioWrtTTY, Value)                \
    X(KbdCharIn, Value)                \
    X(DosTrace, Value)                 \
    X(DosQueryModuleName, Value)

namespace host_log {

struct Log {
    std::vector<std::string> calls;         // "DosDelete(\"x\") = 2", in order
    std::map<std::uint64_t, int> ordinals;  // wide numbers and handles by first appearance
    void Clear() { *this = Log{}; }
};

// The number of entries the wrapper knows: every entry of HostTable.
std::size_t EntryCount();

// The name of each entry, in the order of the table.
const char* EntryName(std::size_t index);

// Wraps every entry of `Host` as it stands now; calls are noted in `log`
// until Remove, which puts the table back as it stood. Not nestable.
void Install(Log& log);
void Remove();

// The calls noted while it lives.
struct Scope {
    explicit Scope(Log& log) { Install(log); }
    ~Scope() { Remove(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace host_log
