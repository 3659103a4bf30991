// SPDX-License-Identifier: MIT
// The desktop shell at three sizes: a desktop of N launchers with
// identifiers (made as files, as another program would, and listed in the
// object index), then per round M objects created with new identifiers,
// changed by identifier and destroyed by identifier, and M identifiers that
// name nothing destroyed after another program touched the desktop folder
// (with the status reads they make). The sizes take turns round by round, so
// that the machine's load falls on all of them alike; the median time of each
// step per size is printed, and its ratio to the smallest size's.
//   desktop_scale_bench [ROUNDS [M [SIZE...]]]     (default 5 20 10 1000 10000)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/contract.h"
#include "host/desktop_records.h"
#include "host/linux/base/system_calls.h"

extern "C" {
// The interpreter services the library resolves at run time; nothing is assigned.
ULONG RexxRegisterFunctionDll(const char*, const char*, const char*) { return 0; }
ULONG RexxDeregisterFunction(const char*) { return 0; }
ULONG RexxVariablePool(SHVBLOCK*) { return 0; }
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Desktop {
    int size = 0;
    std::string root;
    std::vector<double> create, set, destroy, miss;
    std::vector<double> missTotal, missReads;  // the misses of one round: seconds, status reads
};

void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s failed: %s\n", what, detail.c_str());
    std::exit(1);
}

void Use(const Desktop& d) {
    setenv("HOME", (d.root + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (d.root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (d.root + "/config").c_str(), 1);
}

// A desktop of `size` launchers with identifiers, and the index that lists them.
void Populate(Desktop& d) {
    const std::string desktop = d.root + "/home/Desktop";
    fs::create_directories(desktop);
    fs::create_directories(d.root + "/data/vormelak");
    fs::create_directories(d.root + "/config");
    std::ofstream index(d.root + "/data/vormelak/objects");
    for (int i = 0; i < d.size; ++i) {
        const std::string name = "OBJ_" + std::to_string(i);
        std::ofstream(desktop + "/" + name + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=Launcher " << i
            << "\nExec=nano %f\nIcon=accessories-text-editor\nCategories=Utility;TextEditor;\nX-Vormelak-ObjectId=<"
            << name << ">\n";
        index << "<" << name << ">\t" << desktop << "/" << name << ".desktop\n";
    }
}

double Timed(bool (*step)(const std::string&), const std::string& id) {
    const auto start = Clock::now();
    if (!step(id)) Fail("a step", id);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool Create(const std::string& id) {
    const std::string setup = "Exec=nano %f;Icon=accessories-text-editor;Categories=Utility,TextEditor;OBJECTID=" + id;
    return Host.WinCreateObject("Application", ("New " + id).c_str(), setup.data(), setup.size(), "<DESKTOP>",
                                CO_FAILIFEXISTS) != 0;
}

bool Set(const std::string& id) {
    const std::string setup = "Comment=changed;";
    return Host.WinSetObjectData(Host.WinQueryObject(id.c_str()), setup.data(), setup.size());
}

bool Destroy(const std::string& id) { return Host.WinDestroyObject(Host.WinQueryObject(id.c_str())); }

// An identifier that names nothing, destroyed as SysDestroyObject does it.
bool Miss(const std::string& id) { return !Host.WinDestroyObject(Host.WinQueryObject(id.c_str())); }

// The status reads (stat, fstat, fstatat) the library makes through its table.
unsigned long statusReads = 0;
int CountedFstatat(int folder, const char* name, struct stat* st, int flags) {
    ++statusReads;
    return linux_host::LinuxSystemCalls.fstatat(folder, name, st, flags);
}
int CountedFstat(int fd, struct stat* st) {
    ++statusReads;
    return linux_host::LinuxSystemCalls.fstat(fd, st);
}

// Another program changes the desktop folder: a file made there and removed.
void Touch(const Desktop& d) {
    const std::string file = d.root + "/home/Desktop/touched.txt";
    std::ofstream(file) << "x";
    fs::remove(file);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int m = argc > 2 ? std::atoi(argv[2]) : 20;
    std::vector<Desktop> desktops;
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {10, 1000, 10000};
    for (const int size : sizes) {
        desktops.emplace_back();
        desktops.back().size = size;
    }
    char root[] = "/tmp/vormelak-desktop-scale-XXXXXX";
    if (rounds < 1 || m < 1 || mkdtemp(root) == nullptr) return 2;
    linux_host::Sys.fstatat = CountedFstatat;
    linux_host::Sys.fstat = CountedFstat;
    for (std::size_t i = 0; i < desktops.size(); ++i) {
        Desktop& d = desktops[i];
        d.root = std::string(root) + "/" + std::to_string(i);
        Populate(d);
        // Once, before the rounds: what another program made is looked through.
        Use(d);
        Timed(Create, "<WARM>");
        Timed(Destroy, "<WARM>");
    }
    for (int r = 0; r < rounds; ++r) {
        for (Desktop& d : desktops) {
            Use(d);
            std::vector<std::string> ids;
            for (int k = 0; k < m; ++k) ids.push_back("<NEW_" + std::to_string(r) + "_" + std::to_string(k) + ">");
            for (const std::string& id : ids) d.create.push_back(Timed(Create, id));
            for (const std::string& id : ids) d.set.push_back(Timed(Set, id));
            for (const std::string& id : ids) d.destroy.push_back(Timed(Destroy, id));
            Touch(d);
            const unsigned long readsBefore = statusReads;
            double total = 0;
            for (int k = 0; k < m; ++k) {
                d.miss.push_back(Timed(Miss, "<NOPE_" + std::to_string(r) + "_" + std::to_string(k) + ">"));
                total += d.miss.back();
            }
            d.missTotal.push_back(total);
            d.missReads.push_back(static_cast<double>(statusReads - readsBefore));
        }
    }
    const Desktop& smallest = desktops.front();
    struct Step {
        const char* name;
        std::vector<double> Desktop::*times;
    };
    for (const Step step :
         {Step{"SysCreateObject, new identifier", &Desktop::create},
          Step{"SysSetObjectData by identifier", &Desktop::set},
          Step{"SysDestroyObject by identifier", &Desktop::destroy},
          Step{"SysDestroyObject of an identifier that names nothing, desktop touched", &Desktop::miss}}) {
        const double base = Median(smallest.*step.times);
        for (const Desktop& d : desktops) {
            const double t = Median(d.*step.times);
            std::printf("%s | objects=%d | seconds=%.7f | ratio=%.3f\n", step.name, d.size, t, t / base);
        }
    }
    for (const Desktop& d : desktops)
        std::printf("%d misses after a touch, all | objects=%d | seconds=%.7f | status reads=%.0f\n", m, d.size,
                    Median(d.missTotal), Median(d.missReads));
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
