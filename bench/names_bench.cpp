// SPDX-License-Identifier: MIT
// Names in any case, in-process: lookups by name in a folder, through the
// host's standard-level query, the way a function asks for one entry.
//   names_bench FOLDER COUNT RUNS [exact]
// FOLDER holds files named entryNNNNNN (NNNNNN from 0). COUNT lookups of
// different names each run; prints the median seconds of COUNT lookups:
//   exact=S          exact names, each its own call
//   other_one=S      names in upper case, all within one call
//   other_calls=S    names in upper case, each its own call
// With `exact`, only the first is timed. Whether names are case-blind is the
// environment's (VORMELAK_CASE).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/file_records.h"
#include "host/host.h"

namespace {

std::vector<std::string> Names(const std::string& folder, long count, bool upper) {
    std::vector<std::string> names;
    for (long i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, upper ? "ENTRY%06ld" : "entry%06ld", i * 7 % 10000);
        names.push_back(folder + "/" + name);
    }
    return names;
}

// The median seconds of `runs` rounds of looking every name up; false (and a
// message) when one is not found.
bool Time(const std::vector<std::string>& names, bool callEach, int runs, double& median) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        Host.DosBeginCall();
        for (const std::string& name : names) {
            if (callEach) Host.DosBeginCall();
            FILESTATUS3 info;
            if (Host.DosQueryPathInfo(name.c_str(), FIL_STANDARD, &info, sizeof info) != NO_ERROR) {
                std::fprintf(stderr, "not found: %s\n", name.c_str());
                return false;
            }
        }
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    median = times[times.size() / 2];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool exactOnly = argc == 5 && std::string(argv[4]) == "exact";
    if (argc != 4 && !exactOnly) {
        std::fprintf(stderr, "usage: names_bench FOLDER COUNT RUNS [exact]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const long count = std::atol(argv[2]);
    const int runs = std::max(1, std::atoi(argv[3]));
    double exact = 0, one = 0, calls = 0;
    if (!Time(Names(folder, count, false), true, runs, exact)) return 1;
    const char* setting = std::getenv("VORMELAK_CASE");
    const bool blind = !exactOnly && setting != nullptr && std::string(setting) == "blind";
    if (blind &&
        (!Time(Names(folder, count, true), false, runs, one) || !Time(Names(folder, count, true), true, runs, calls)))
        return 1;
    std::printf("exact=%.6f other_one=%.6f other_calls=%.6f\n", exact, one, calls);
    return 0;
}
