// SPDX-License-Identifier: MIT
// The halt watch's cost per watched call: many begin and end pairs, as a
// search over many small files pays them, against an empty loop. Prints the
// nanoseconds per pair (the median of several rounds).
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/linux/base/halt_watch.h"

namespace {

void Interpreter(int) {}

double Nanoseconds() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
    const long pairs = argc > 1 ? std::atol(argv[1]) : 200000;
    // Handlers as the interpreter installs them.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = Interpreter;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    std::vector<double> rounds;
    for (int round = 0; round < 7; ++round) {
        const double start = Nanoseconds();
        for (long i = 0; i < pairs; ++i) {
            linux_host::BeginHaltWatch();
            if (linux_host::HaltRequested()) std::abort();
            linux_host::EndHaltWatch();
        }
        rounds.push_back((Nanoseconds() - start) / static_cast<double>(pairs));
    }
    std::sort(rounds.begin(), rounds.end());
    std::printf("halt watch: %.0f ns per begin and end pair (median of %zu rounds of %ld)\n", rounds[rounds.size() / 2],
                rounds.size(), pairs);
    return 0;
}
