// SPDX-License-Identifier: MIT
// Host records and constants of messages, system information, sleeping and
// named pipes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

// DosSleep ended early because the script is being halted.
constexpr APIRET ERROR_TS_WAKEUP = 95;

// The message file used when a caller names none.
constexpr const char* DEFAULT_MESSAGE_FILE = "KVE001.MSG";

// One insert text of DosGetMessage, counted: NUL bytes inside it are kept.
struct MessageInsert {
    const char* text;
    std::size_t length;
};

// At most this many inserts, %1 to %9.
constexpr std::uint32_t MAX_MESSAGE_INSERTS = 9;

// DosQuerySysInfo indexes, the versions of the running system; each value is
// one 32-bit word of the buffer.
constexpr std::uint32_t QSV_VERSION_MAJOR = 11;
constexpr std::uint32_t QSV_VERSION_MINOR = 12;
constexpr std::uint32_t QSV_VERSION_REVISION = 13;

// DosWaitNPipe timeouts: all bits set waits without end, 0 the default time.
constexpr std::uint32_t NP_INDEFINITE_WAIT = 0xFFFFFFFF;
constexpr std::uint32_t NP_DEFAULT_WAIT = 0;
