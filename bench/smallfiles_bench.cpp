// SPDX-License-Identifier: MIT
// SysFileSearch over many small files, in-process, with a variable pool that
// only counts: one call per file of a list made by SysFileTree (FSO), side by
// side with the scan-many floor (open, read, search, close per file), the
// checked floor (the same, opening only what the name's status shows to be a
// regular file, and checking the open file's status) and the same calls
// without the halt watch, alternating, after a warm-up round.
//   smallfiles_bench DIR TARGET [RUNS]
// prints: files=N floor=S checked=S search=S nowatch=S (medians) and the lines
// found.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frame/contract.h"
#include "host/host.h"

extern "C" RexxFunctionHandler SYSFILETREE;
extern "C" RexxFunctionHandler SYSFILESEARCH;

namespace {
std::vector<std::string>* collected = nullptr;
unsigned long assigned = 0;
}  // namespace

extern "C" {
ULONG RexxRegisterFunctionDll(const char*, const char*, const char*) { return 0; }
ULONG RexxDeregisterFunction(const char*) { return 0; }
ULONG RexxVariablePool(SHVBLOCK* request) {
    ++assigned;
    if (collected != nullptr) collected->emplace_back(request->shvvalue.strptr, request->shvvalue.strlength);
    return 0;
}
}

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The least a search of each file needs: open, read it whole, look for the
// target, close. Gives the files holding it.
double Floor(const std::vector<std::string>& files, std::string_view target, unsigned long& found) {
    static char buffer[65536];
    found = 0;
    const auto t0 = Clock::now();
    for (const std::string& name : files) {
        const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0 && memmem(buffer, static_cast<std::size_t>(n), target.data(), target.size()) != nullptr) ++found;
        close(fd);
    }
    return Since(t0);
}

// The same with the least a search that opens nothing but regular files
// needs: the name's status first, then open, the open file's status, read,
// close.
double CheckedFloor(const std::vector<std::string>& files, std::string_view target, unsigned long& found) {
    static char buffer[65536];
    found = 0;
    const auto t0 = Clock::now();
    for (const std::string& name : files) {
        struct stat st;
        if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0 && memmem(buffer, static_cast<std::size_t>(n), target.data(), target.size()) != nullptr) ++found;
        }
        close(fd);
    }
    return Since(t0);
}

double Search(const std::vector<std::string>& files, std::string& target, unsigned long& lines) {
    char stem[] = "M.";
    char buffer[256];
    assigned = 0;
    unsigned long searched = 0;
    const auto t0 = Clock::now();
    for (const std::string& name : files) {
        RXSTRING a[3] = {{target.size(), target.data()}, {name.size(), const_cast<char*>(name.data())}, {2, stem}};
        RXSTRING result{sizeof buffer, buffer};
        SYSFILESEARCH("SYSFILESEARCH", 3, a, "SESSION", &result);
        if (result.strlength == 1 && result.strptr[0] == '0') ++searched;
    }
    const double seconds = Since(t0);
    lines = assigned - searched;  // each search also assigns M.0 (an empty file gives 3 and none)
    return seconds;
}

void NoWatch() {}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: smallfiles_bench DIR TARGET [RUNS]\n");
        return 2;
    }
    std::string spec = std::string(argv[1]) + "/*";
    std::string target = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;

    std::vector<std::string> files;
    collected = &files;
    char options[] = "FSO", stem[] = "F.", buffer[256];
    RXSTRING a[3] = {{spec.size(), spec.data()}, {2, stem}, {3, options}};
    RXSTRING result{sizeof buffer, buffer};
    if (SYSFILETREE("SYSFILETREE", 3, a, "SESSION", &result) != 0 || files.empty()) return 1;
    files.pop_back();  // F.0
    collected = nullptr;

    unsigned long withTarget = 0, lines = 0;
    const HostTable watching = Host;
    std::vector<double> floor, checked, search, nowatch;
    for (int r = -1; r < runs; ++r) {  // round -1 warms the cache
        const double f = Floor(files, target, withTarget);
        unsigned long checkedTarget = 0;
        const double c = CheckedFloor(files, target, checkedTarget);
        if (checkedTarget != withTarget) return 1;
        const double s = Search(files, target, lines);
        Host.DosBeginHaltWatch = NoWatch;
        Host.DosEndHaltWatch = NoWatch;
        const double n = Search(files, target, lines);
        Host = watching;
        if (r < 0) continue;
        floor.push_back(f);
        checked.push_back(c);
        search.push_back(s);
        nowatch.push_back(n);
    }
    std::printf("files=%zu with_target=%lu lines=%lu floor=%.6f checked=%.6f search=%.6f nowatch=%.6f\n", files.size(),
                withTarget, lines, Median(floor), Median(checked), Median(search), Median(nowatch));
    return 0;
}
