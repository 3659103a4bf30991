// SPDX-License-Identifier: MIT
// The halt watch's cost per watched call: many begin and end pairs, as a
// search over a file of several chunks pays them, against the least a watch
// that notices actions the interpreter set since the last one can do: three
// look-ups of the signals' actions. Prints the nanoseconds per pair and per
// three look-ups (the medians of several rounds, taking turns).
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
    std::vector<double> rounds, lookups;
    for (int round = 0; round < 7; ++round) {
        double start = Nanoseconds();
        for (long i = 0; i < pairs; ++i) {
            linux_host::BeginHaltWatch();
            if (linux_host::HaltRequested()) std::abort();
            linux_host::EndHaltWatch();
        }
        rounds.push_back((Nanoseconds() - start) / static_cast<double>(pairs));
        start = Nanoseconds();
        for (long i = 0; i < pairs; ++i) {
            for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
                struct sigaction now {};
                if (sigaction(signal, nullptr, &now) != 0) std::abort();
            }
        }
        lookups.push_back((Nanoseconds() - start) / static_cast<double>(pairs));
    }
    std::sort(rounds.begin(), rounds.end());
    std::sort(lookups.begin(), lookups.end());
    std::printf(
        "halt watch: %.0f ns per begin and end pair, %.0f ns per three action look-ups (medians of %zu rounds "
        "of %ld)\n",
        rounds[rounds.size() / 2], lookups[lookups.size() / 2], rounds.size(), pairs);
    std::printf("pair=%.9f lookups=%.9f\n", rounds[rounds.size() / 2] * 1e-9, lookups[lookups.size() / 2] * 1e-9);
    return 0;
}
