// SPDX-License-Identifier: MIT
// Writers of a profile take turns for its write lock, and a wait for the
// lock ends once the profile has been busy for BusyTimeoutMs.
//
// Writers waiting for a profile's write lock hold a ticket (base/turns.h): a
// shared open-file-description lock on one byte of the file, beyond SQLite's
// own lock bytes (0x40000000 and the 511 above it; locks never touch the
// data), whose place tells when the wait began: the byte ProfileTicketBase +
// the step of the monotonic clock (milliseconds / ProfileTicketMs) modulo
// ProfileTicketCount, a cycle of 16 s, more than any wait lasts. A writer asks
// for the lock only once no ticket of an earlier step (of the last
// BusyTimeoutMs / 2) is held, so writers of all processes get it in the order
// they began to wait.
#pragma once

#include <cstdint>
#include <string>

#include "host/linux/base/descriptor.h"

namespace linux_host {

constexpr int BusyTimeoutMs = 5000;
constexpr std::int64_t ProfileTicketBase = 0x40000000 + 4096;
constexpr std::int64_t ProfileTicketCount = 4096;
constexpr std::int64_t ProfileTicketMs = 4;

// A wait for the file's lock (the busy handler's state): since when, and,
// during a write, the descriptor for the tickets and the ticket held.
struct Waiting {
    std::int64_t since = 0;    // milliseconds of the monotonic clock
    bool started = false;      // `since` holds for the first wait of the statement
    UniqueDescriptor file;     // the profile's file, for the tickets
    bool beginning = false;    // the write asks for the write lock
    std::int64_t ticket = -1;  // the step the wait began in; -1: none held
};

// SQLite's busy handler (`context` a Waiting): waits for another process's
// lock, until the profile has been busy for BusyTimeoutMs: short sleeps of
// random length, so that several waiting processes take turns instead of
// some backing off ever longer. A writer that asks for the write lock holds a
// ticket meanwhile and tries again only once no writer that began to wait
// before it is waiting still: writers get the lock in the order they began to
// wait (see TakingTurns). Any other wait (a read, the commit's wait for
// readers to finish) is a plain one: the commit holds the lock the ticket
// holders wait for.
int WaitWhileBusy(void* context, int attempt);

// Fair turns between the processes that write a profile, for the life of a
// write. A writer that has just committed would otherwise take the lock again
// at once, before any of those waiting for it wake from their pauses, and one
// of them could wait more than the five seconds while the others commit. So a
// writer that finds others holding tickets takes one too and waits its turn
// before it asks for the lock. The descriptor for the tickets is closed only
// once the write has ended: closing a descriptor of the file drops the locks
// SQLite holds on it.
struct TakingTurns {
    Waiting& w;
    // Opens the profile's file `path` for the tickets and waits its turn.
    TakingTurns(Waiting& waiting, const std::string& path);
    // The write lock is held (or the write gave up): the ticket goes.
    void Taken();
    ~TakingTurns();
    TakingTurns(const TakingTurns&) = delete;
    TakingTurns& operator=(const TakingTurns&) = delete;
};

}  // namespace linux_host
