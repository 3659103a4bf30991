// SPDX-License-Identifier: MIT
// Signals held back on the calling thread for the life of an object: blocked
// when it is made, the mask as it was before put back when it goes (a signal
// that came meanwhile is delivered then).
#pragma once

#include <signal.h>

#include <initializer_list>

#include "host/linux/base/system_calls.h"

namespace linux_host {

struct SignalsHeld {
    sigset_t previous;
    explicit SignalsHeld(std::initializer_list<int> signals) {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : signals) sigaddset(&held, signal);
        Sys.pthread_sigmask(SIG_BLOCK, &held, &previous);
    }
    ~SignalsHeld() { Sys.pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

}  // namespace linux_host
