// SPDX-License-Identifier: MIT
// Turns between the processes that wait for one lock, so that they get it in
// the order they began to wait instead of the quickest taking it again and
// again. A waiter holds a ticket: a shared open-file-description lock on one
// byte of a file all of them open, whose place tells when its wait began: the
// byte `base` + the step of the monotonic clock (milliseconds / `stepMs`)
// modulo `count`. A waiter asks for the lock only once no ticket of an earlier
// step (of the last `precedenceSteps`) is held. A ticket keeps its precedence
// for those steps alone, so that a waiter that stopped while it waited (a
// stopped job) holds the others back no longer; the cycle of `count` steps is
// longer than that. Closing the descriptor gives the ticket back too.
#pragma once

#include <cstdint>

namespace linux_host {

struct TicketPlan {
    std::int64_t base;             // the byte of the cycle's first step
    std::int64_t count;            // the steps of the cycle
    std::int64_t stepMs;           // the length of a step
    std::int64_t precedenceSteps;  // how long a ticket keeps its precedence
};

// The step of the monotonic clock the plan's tickets are in now.
std::int64_t TicketStepNow(const TicketPlan& plan);

// Whether any other waiter holds a ticket at all.
bool AnyTicketHeld(const TicketPlan& plan, int fd);

// Takes a ticket of the step `now` through `fd` unless `ticket` holds one
// already (-1: none); `ticket` is then its step.
void TakeTicket(const TicketPlan& plan, int fd, std::int64_t& ticket, std::int64_t now);

// Gives a ticket back; `ticket` is -1 afterwards.
void GiveTicketBack(const TicketPlan& plan, int fd, std::int64_t& ticket);

// Whether a waiter that began to wait before the holder of `ticket`, not
// longer ago than a ticket keeps its precedence, waits still.
bool EarlierWaiting(const TicketPlan& plan, int fd, std::int64_t ticket, std::int64_t now);

// A short pause of random length, 0.1 to 1 ms, between two looks at a lock,
// so that several waiters take turns instead of some backing off ever longer.
void PauseForTurn();

// A shorter one, 20 to 60 µs, for the waiter whose turn it is, so that it
// asks again soon after the lock is let go.
void PauseAtTheFront();

}  // namespace linux_host
