// SPDX-License-Identifier: MIT
// Writers of a profile take turns for its write lock.
#include "host/linux/profiles/prf_turns.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "host/linux/base/clocks.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/base/turns.h"

namespace linux_host {

namespace {

// A ticket keeps its precedence for half the wait: one whose writer stopped
// while it waited (a stopped job) holds the others back no longer.
constexpr std::int64_t PrecedenceSteps = BusyTimeoutMs / 2 / ProfileTicketMs;

// The tickets of a profile's waiting writers.
constexpr TicketPlan ProfileTurns{ProfileTicketBase, ProfileTicketCount, ProfileTicketMs, PrecedenceSteps};

std::int64_t StepNow() { return TicketStepNow(ProfileTurns); }

void TakeTicket(Waiting& w, std::int64_t now) { linux_host::TakeTicket(ProfileTurns, w.file.fd, w.ticket, now); }

bool EarlierWaiting(const Waiting& w, std::int64_t now) {
    return linux_host::EarlierWaiting(ProfileTurns, w.file.fd, w.ticket, now);
}

bool BusyTooLong(const Waiting& w) { return MonotonicMilliseconds() - w.since >= BusyTimeoutMs; }

}  // namespace

int WaitWhileBusy(void* context, int attempt) {
    auto& w = *static_cast<Waiting*>(context);
    if (attempt == 0 && !w.started) w.since = MonotonicMilliseconds();
    w.started = false;
    if (w.beginning) TakeTicket(w, StepNow());
    do {
        if (BusyTooLong(w)) return 0;
        PauseForTurn();
    } while (w.beginning && EarlierWaiting(w, StepNow()));
    return 1;
}

TakingTurns::TakingTurns(Waiting& waiting, const std::string& path) : w(waiting) {
    struct stat st;
    w.file = UniqueDescriptor(OpenRegularFile(AT_FDCWD, path.c_str(), O_RDONLY, st));
    w.beginning = true;
    if (!w.file.IsOpen() || !AnyTicketHeld(ProfileTurns, w.file.fd)) return;
    w.since = MonotonicMilliseconds();
    w.started = true;  // the bound counts from here
    TakeTicket(w, StepNow());
    while (EarlierWaiting(w, StepNow()) && !BusyTooLong(w)) PauseForTurn();
}

void TakingTurns::Taken() {
    GiveTicketBack(ProfileTurns, w.file.fd, w.ticket);
    w.started = false;
    w.beginning = false;
}

TakingTurns::~TakingTurns() {
    Taken();
    w.file.Close();
}

}  // namespace linux_host
