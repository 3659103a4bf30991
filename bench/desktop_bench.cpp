// SPDX-License-Identifier: MIT
// The desktop shell in one process, in a temporary home: N launchers with
// identifiers made on the desktop, found again, changed and destroyed; and
// for scale the floor of one made launcher, a file written to a temporary
// name, synced and renamed into place.
//   desktop_bench [N]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/contract.h"
#include "host/desktop_records.h"

extern "C" {
// The interpreter services the library resolves at run time; nothing is assigned.
ULONG RexxRegisterFunctionDll(const char*, const char*, const char*) { return 0; }
ULONG RexxDeregisterFunction(const char*) { return 0; }
ULONG RexxVariablePool(SHVBLOCK*) { return 0; }
}

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Ends the process at once with status 1. The tree under /tmp then stays behind, because removing
// it is the last step of main.
void Fail(const char* what, int i) {
    std::fprintf(stderr, "%s failed at %d\n", what, i);
    std::exit(1);
}

std::string Id(int i) { return "<BENCH_" + std::to_string(i) + ">"; }

// The time is the total for n calls, so 0.5 s for 1000 launchers prints as 500.0 us each.
void Report(const char* what, int n, double seconds) {
    std::printf("%-44s %8.3f s  %8.1f us each\n", what, seconds, seconds / n * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    char root[] = "/tmp/vormelak-desktop-bench-XXXXXX";
    // mkdtemp writes the final name into the array itself, so root has to be a writable array and
    // not a pointer to a literal.
    if (mkdtemp(root) == nullptr) return 1;
    const std::string home = std::string(root) + "/home";
    mkdir(home.c_str(), 0700);
    // The three variables are set before the first Host call, so that the objects and the index
    // land below the temporary root.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(root) + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(root) + "/config").c_str(), 1);

    auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        // A semicolon ends each setting in the setup string, so the two categories are parted by a
        // comma.
        const std::string setup =
            "Exec=nano %f;Icon=accessories-text-editor;Categories=Utility,TextEditor;OBJECTID=" + Id(i);
        const std::string title = "Launcher " + std::to_string(i);
        if (Host.WinCreateObject("Application", title.c_str(), setup.data(), setup.size(), "<DESKTOP>",
                                 CO_FAILIFEXISTS) == 0)
            Fail("create", i);
    }
    Report("WinCreateObject, new identifier", n, Seconds(start));

    start = Clock::now();
    for (int i = 0; i < n; ++i)
        if (Host.WinQueryObject(Id(i).c_str()) == 0) Fail("query", i);
    Report("WinQueryObject through the index", n, Seconds(start));

    start = Clock::now();
    for (int i = 0; i < n; ++i) {
        const std::string setup = "Comment=changed " + std::to_string(i) + ";";
        // The handle is looked up again for every change, so the figure covers both calls, as its
        // label says.
        if (!Host.WinSetObjectData(Host.WinQueryObject(Id(i).c_str()), setup.data(), setup.size())) Fail("set", i);
    }
    Report("WinQueryObject + WinSetObjectData", n, Seconds(start));

    const std::string index = std::string(root) + "/data/vormelak/objects";
    const std::string saved = index + ".saved";
    // The index is moved aside and not deleted, so that the same one can be put back before the
    // objects are destroyed.
    rename(index.c_str(), saved.c_str());
    // At most 100 look-ups are made without the index. They run from the newest identifier down:
    // with n = 1000, from BENCH_999 to BENCH_900.
    const int scans = n < 100 ? n : 100;
    start = Clock::now();
    for (int i = 0; i < scans; ++i)
        if (Host.WinQueryObject(Id(n - 1 - i).c_str()) == 0) Fail("scan", i);
    // The number of scans is passed here, not n, so that the time is divided by the calls really
    // made.
    Report("WinQueryObject without the index (a scan)", scans, Seconds(start));
    rename(saved.c_str(), index.c_str());

    start = Clock::now();
    for (int i = 0; i < n; ++i)
        if (!Host.WinDestroyObject(Host.WinQueryObject(Id(i).c_str()))) Fail("destroy", i);
    Report("WinQueryObject + WinDestroyObject", n, Seconds(start));

    // The floor: one small file made durable and moved into place.
    const std::string floorDir = std::string(root) + "/floor";
    mkdir(floorDir.c_str(), 0700);
    const std::string text = "[Desktop Entry]\nType=Application\nName=Launcher\nExec=nano %f\n";
    start = Clock::now();
    for (int i = 0; i < n; ++i) {
        const std::string name = floorDir + "/" + std::to_string(i) + ".desktop";
        const std::string temporary = name + ".tmp";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // A short write counts as a failure. The sync comes before the rename, so that the final
        // name never shows contents that are not yet on disk.
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(fd) != 0)
            Fail("floor", i);
        close(fd);
        if (rename(temporary.c_str(), name.c_str()) != 0) Fail("floor rename", i);
    }
    Report("floor: write, fsync, rename one file", n, Seconds(start));

    std::system(("rm -rf '" + std::string(root) + "'").c_str());
    return 0;
}
