// SPDX-License-Identifier: MIT
// A time guard for unit tests of code that could hang or loop: the work runs
// in a child process, which is killed when it takes too long.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>

namespace scratch {

// Runs `work` in a child process and waits at most `seconds` for it: true when
// it ended by itself, false when it had to be killed (it hung or looped). The
// child's results are not seen; run it again here once it is known to end.
inline bool FinishesWithin(double seconds, const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    if (child < 0) return false;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 > seconds) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        const timespec pause{0, 2000000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace scratch
