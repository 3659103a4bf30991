// SPDX-License-Identifier: MIT
// SysFileTree called in-process, with a variable pool that only counts (or
// prints) what it is handed: the cost of the search itself.
//   filetree_bench [--no-cache] [--print] [--runs N] SPEC [OPTIONS]
// prints: lines=N bytes=N seconds=S (the median of the runs), or with --print
// every line, for comparing the cached and the plain search.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/contract.h"
#include "host/linux/files/dos_search.h"

extern "C" RexxFunctionHandler SYSFILETREE;

namespace {
unsigned long lines = 0, bytes = 0;
bool print = false;
}  // namespace

extern "C" {
ULONG RexxRegisterFunctionDll(const char*, const char*, const char*) { return 0; }
ULONG RexxDeregisterFunction(const char*) { return 0; }
ULONG RexxVariablePool(SHVBLOCK* request) {
    ++lines;
    bytes += request->shvvalue.strlength;
    if (print) {
        std::fwrite(request->shvvalue.strptr, 1, request->shvvalue.strlength, stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
}

int main(int argc, char** argv) {
    int runs = 1;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--no-cache")) linux_host::SetSearchCache(false);
        else if (!std::strcmp(argv[i], "--print")) print = true;
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
        else args.push_back(argv[i]);
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: filetree_bench [--no-cache] [--print] [--runs N] SPEC [OPTIONS]\n");
        return 2;
    }
    if (args.size() < 2) args.push_back("S");
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        lines = bytes = 0;
        RXSTRING a[3] = {
            {args[0].size(), args[0].data()}, {5, const_cast<char*>("FILES")}, {args[1].size(), args[1].data()}};
        char buffer[256];
        RXSTRING result{sizeof buffer, buffer};
        const auto t0 = std::chrono::steady_clock::now();
        const ULONG rc = SYSFILETREE("SYSFILETREE", 3, a, "SESSION", &result);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (rc != 0) return 1;
    }
    std::sort(times.begin(), times.end());
    if (!print) std::printf("lines=%lu bytes=%lu seconds=%.6f\n", lines - 1, bytes, times[times.size() / 2]);
    return 0;
}
