// SPDX-License-Identifier: MIT
// Turns between the processes that wait for one lock.
#include "host/linux/base/turns.h"

#include <fcntl.h>
#include <time.h>

#include <algorithm>

#include "host/linux/base/clocks.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

// A lock of `type` on the tickets of `count` steps from `step` on (F_OFD_SETLK),
// or the question whether another holds one of them (F_OFD_GETLK, F_WRLCK).
int TicketLock(const TicketPlan& plan, int fd, int command, short type, std::int64_t step, std::int64_t count,
               struct flock& lock) {
    lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = plan.base + step % plan.count;
    lock.l_len = count;
    return Sys.fcntl_lock(fd, command, &lock);
}

// A pause of `least` to `least + span` microseconds, its length random.
void Pause(long least, long span) {
    thread_local unsigned seed = static_cast<unsigned>(Sys.getpid()) * 2654435761u;
    seed = seed * 1103515245u + 12345u;
    const timespec pause{0, (least + static_cast<long>((seed >> 16) % static_cast<unsigned>(span))) * 1000};
    Sys.clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
}

// Whether another waiter (another description of the file) holds a ticket of
// the steps [first, last); false when that cannot be told.
bool TicketsHeld(const TicketPlan& plan, int fd, std::int64_t first, std::int64_t last) {
    while (first < last) {
        // The range as it lies in the cycle: to its end at most.
        const std::int64_t count = std::min(last - first, plan.count - first % plan.count);
        struct flock lock;
        if (TicketLock(plan, fd, F_OFD_GETLK, F_WRLCK, first, count, lock) != 0) return false;
        if (lock.l_type != F_UNLCK) return true;
        first += count;
    }
    return false;
}

}  // namespace

std::int64_t TicketStepNow(const TicketPlan& plan) { return MonotonicMilliseconds() / plan.stepMs; }

bool AnyTicketHeld(const TicketPlan& plan, int fd) { return TicketsHeld(plan, fd, 0, plan.count); }

void TakeTicket(const TicketPlan& plan, int fd, std::int64_t& ticket, std::int64_t now) {
    struct flock lock;
    if (fd >= 0 && ticket < 0 && TicketLock(plan, fd, F_OFD_SETLK, F_RDLCK, now, 1, lock) == 0) ticket = now;
}

void GiveTicketBack(const TicketPlan& plan, int fd, std::int64_t& ticket) {
    struct flock lock;
    if (fd >= 0 && ticket >= 0) TicketLock(plan, fd, F_OFD_SETLK, F_UNLCK, ticket, 1, lock);
    ticket = -1;
}

bool EarlierWaiting(const TicketPlan& plan, int fd, std::int64_t ticket, std::int64_t now) {
    return ticket >= 0 &&
           TicketsHeld(plan, fd, std::max<std::int64_t>(std::max(ticket, now) - plan.precedenceSteps, 0), ticket);
}

void PauseForTurn() { Pause(100, 900); }

void PauseAtTheFront() { Pause(20, 40); }

}  // namespace linux_host
