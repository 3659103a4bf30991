// SPDX-License-Identifier: MIT
// SysTempFileName called in-process: the cost of its tries in a folder.
//   tempname_bench TEMPLATE CALLS
// calls SYSTEMPFILENAME(TEMPLATE) CALLS times and prints
// tries=N seconds=S last=RESULT (the tries are the probes of all the calls).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/contract.h"
#include "host/host.h"

extern "C" RexxFunctionHandler SYSTEMPFILENAME;

extern "C" {
ULONG RexxRegisterFunctionDll(const char*, const char*, const char*) { return 0; }
ULONG RexxDeregisterFunction(const char*) { return 0; }
ULONG RexxVariablePool(SHVBLOCK*) { return 0; }
}

namespace {
unsigned long tries = 0;
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tempname_bench TEMPLATE CALLS\n");
        return 2;
    }
    std::string pattern = argv[1];
    const long calls = std::atol(argv[2]);
    Host.DosQueryPathInfo = [](const char* name, std::uint32_t level, void* buffer, std::uint32_t size) -> APIRET {
        ++tries;
        return LinuxHost.DosQueryPathInfo(name, level, buffer, size);
    };
    char buffer[600];
    std::string last;
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) {
        RXSTRING a[1] = {{pattern.size(), pattern.data()}};
        RXSTRING result{sizeof buffer, buffer};
        if (SYSTEMPFILENAME("SYSTEMPFILENAME", 1, a, "SESSION", &result) != 0) return 1;
        last.assign(result.strptr, result.strlength);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("tries=%lu seconds=%.6f last=%s\n", tries, seconds, last.empty() ? "''" : last.c_str());
    return 0;
}
