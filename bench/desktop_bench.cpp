// SPDX-License-Identifier: MIT
// The desktop shell in a temporary home. In one process: N launchers with
// identifiers made on the desktop, found again, changed and destroyed; and
// for scale the floor of one made launcher, a file written to a temporary
// name, synced and renamed into place. Under contention ("writers"): W
// processes at once, each making R rounds of desktop calls (an application
// with a fresh identifier, a change to it, a folder, both destroyed), every
// call timed; they start together and run to their last call, however long
// the waits for their turns take. Printed then: the calls, how many failed
// (none may) and the median, 99th percentile and longest time of a call.
//   desktop_bench [N]
//   desktop_bench writers [W [R]]     (default 8 200)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// A temporary home below `root` (made by mkdtemp), in the environment.
void UseHome(const std::string& root) {
    const std::string home = root + "/home";
    mkdir(home.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
}

// One writer's rounds; its call times (seconds) and failures go to `out`.
void WriteRounds(int writer, int rounds, const std::string& out) {
    std::vector<double> times;
    int failures = 0;
    const auto timed = [&](bool ok, Clock::time_point start) {
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (!ok) ++failures;
    };
    for (int r = 0; r < rounds; ++r) {
        const std::string tag = std::to_string(writer) + "_" + std::to_string(r);
        const std::string id = "<W" + tag + ">", box = "<WB" + tag + ">";
        const std::string app = "Exec=true;OBJECTID=" + id, change = "Comment=mine;", folder = "OBJECTID=" + box;
        auto start = Clock::now();
        const HOBJECT h = Host.WinCreateObject("Application", ("W" + tag).c_str(), app.data(), app.size(), "<DESKTOP>",
                                               CO_FAILIFEXISTS);
        timed(h != 0, start);
        start = Clock::now();
        timed(Host.WinSetObjectData(Host.WinQueryObject(id.c_str()), change.data(), change.size()), start);
        start = Clock::now();
        timed(Host.WinCreateObject("Folder", ("WB" + tag).c_str(), folder.data(), folder.size(), "<DESKTOP>",
                                   CO_FAILIFEXISTS) != 0,
              start);
        for (const std::string& gone : {id, box}) {
            start = Clock::now();
            timed(Host.WinDestroyObject(Host.WinQueryObject(gone.c_str())), start);
        }
    }
    std::ofstream file(out);
    file << failures << "\n";
    for (const double t : times) file << t << "\n";
}

double At(const std::vector<double>& sorted, double fraction) {
    const auto i = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

// W writers at once in one home, R rounds each.
int Contention(int writers, int rounds) {
    char root[] = "/tmp/vormelak-desktop-contention-XXXXXX";
    if (writers < 1 || rounds < 1 || mkdtemp(root) == nullptr) return 2;
    UseHome(root);
    std::filesystem::create_directories(std::string(root) + "/home/Desktop");
    // The writers start together, once all of them are there.
    int go[2];
    if (pipe(go) != 0) return 2;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = fork();
        if (pid < 0) return 2;
        if (pid == 0) {
            close(go[1]);
            char byte;
            if (read(go[0], &byte, 1) < 0) _exit(2);
            WriteRounds(w, rounds, std::string(root) + "/times." + std::to_string(w));
            _exit(0);
        }
        children.push_back(pid);
    }
    close(go[0]);
    const auto start = Clock::now();
    close(go[1]);
    bool ended = true;
    for (const pid_t pid : children) {
        int status = 0;
        ended = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ended;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> times;
    long failures = 0;
    for (int w = 0; w < writers; ++w) {
        std::ifstream file(std::string(root) + "/times." + std::to_string(w));
        long failed = 0;
        if (!(file >> failed)) ended = false;
        failures += failed;
        for (double t; file >> t;) times.push_back(t);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (!ended || times.empty()) {
        std::fprintf(stderr, "a writer did not end its rounds\n");
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("writers=%d | calls=%zu | failures=%ld | wall=%.3f | median=%.7f | p99=%.7f | max=%.7f\n", writers,
                times.size(), failures, wall, At(times, 0.5), At(times, 0.99), times.back());
    return failures == 0 ? 0 : 1;
}

// The steps in one process, N objects.
int Sequence(int n) {
    char root[] = "/tmp/vormelak-desktop-bench-XXXXXX";
    if (mkdtemp(root) == nullptr) return 1;
    UseHome(root);

    auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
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
        if (!Host.WinSetObjectData(Host.WinQueryObject(Id(i).c_str()), setup.data(), setup.size())) Fail("set", i);
    }
    Report("WinQueryObject + WinSetObjectData", n, Seconds(start));

    const std::string index = std::string(root) + "/data/vormelak/objects";
    const std::string saved = index + ".saved";
    rename(index.c_str(), saved.c_str());
    const int scans = n < 100 ? n : 100;
    start = Clock::now();
    for (int i = 0; i < scans; ++i)
        if (Host.WinQueryObject(Id(n - 1 - i).c_str()) == 0) Fail("scan", i);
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
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(fd) != 0)
            Fail("floor", i);
        close(fd);
        if (rename(temporary.c_str(), name.c_str()) != 0) Fail("floor rename", i);
    }
    Report("floor: write, fsync, rename one file", n, Seconds(start));

    std::system(("rm -rf '" + std::string(root) + "'").c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "writers") == 0)
        return Contention(argc > 2 ? std::atoi(argv[2]) : 8, argc > 3 ? std::atoi(argv[3]) : 200);
    return Sequence(argc > 1 ? std::atoi(argv[1]) : 1000);
}
