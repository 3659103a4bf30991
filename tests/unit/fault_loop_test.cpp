// SPDX-License-Identifier: MIT
// The fault loop: each of the 31 functions in a representative call on a
// small fixture, run again and again with the nth lower-level call failing,
// n = 1, 2, ... until a run no longer meets the fault. The lower-level calls
// are those of the system-call table and of the profiles' SQLite file layer,
// counted together in the order they are made; they fail with EIO, ENOSPC,
// EACCES and ENOMEM in turn, and with EINTR, which the host must retry so that
// the call gives what it gives without the fault.
//
// After every run: the return code is 0 or 40; the call balanced what it
// acquired (memory from DosAllocMem, open files, search handles, profile
// handles, anchor blocks, the hard-error switch, the halt watch); it left the
// descriptors and signal actions of the process as they were; a stem it
// assigned counts what it holds; and everything a script owns (files, their
// attributes, extended attributes, profile values, desktop entries) is as it
// was before the call or as the call without a fault leaves it, item by item,
// never in between, and as the call's result says.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/console_ops.h"
#include "host/linux/base/halt_watch.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/console/terminal.h"
#include "host/linux/files/dos_attributes.h"
#include "host/linux/system/dos_memory.h"
#include "support/fake_rexx.h"
#include "support/fake_terminal.h"
#include "support/faults.h"
#include "support/scratch.h"
#include "support/system_call_faults.h"

namespace {

using fake::CallResult;
using linux_host::LinuxSystemCalls;
using linux_host::Sys;

// ---- what a call holds ----

// The pairs a call must balance, kept by wrappers around the host's entries.
struct Held {
    std::multiset<std::uintptr_t> memory, files, searches, profiles, anchors;
    int hardErrorsOff = 0;
    int watches = 0;
    std::vector<std::string> problems;
    unsigned allocations = 0;
};
Held held;
// The allocation of DosAllocMem that fails (0: none), counted from 1 in a run.
unsigned failingAllocation = 0;
HostTable under;

void Release(std::multiset<std::uintptr_t>& set, std::uintptr_t what, const char* problem) {
    const auto found = set.find(what);
    if (found != set.end()) set.erase(found);
    else if (problem != nullptr) held.problems.push_back(problem);
}

// Puts the wrappers in front of the host's entries as they stand.
void InstallLedger() {
    held = Held{};
    under = Host;
    Host.DosAllocMem = [](void** p, std::uint64_t size, std::uint32_t flags) {
        if (++held.allocations == failingAllocation) return ERROR_NOT_ENOUGH_MEMORY;
        const APIRET rc = under.DosAllocMem(p, size, flags);
        if (rc == NO_ERROR) held.memory.insert(reinterpret_cast<std::uintptr_t>(*p));
        return rc;
    };
    Host.DosFreeMem = [](void* p) {
        Release(held.memory, reinterpret_cast<std::uintptr_t>(p), "DosFreeMem of memory not allocated");
        return under.DosFreeMem(p);
    };
    Host.DosOpen = [](const char* name, HFILE* handle, std::uint32_t* action, std::uint64_t size,
                      std::uint32_t attribute, std::uint32_t flags, std::uint32_t mode, void* eaop) {
        const APIRET rc = under.DosOpen(name, handle, action, size, attribute, flags, mode, eaop);
        if (rc == NO_ERROR) held.files.insert(static_cast<std::uintptr_t>(*handle));
        return rc;
    };
    Host.DosClose = [](HFILE handle) {
        Release(held.files, static_cast<std::uintptr_t>(handle), "DosClose of a file not open");
        return under.DosClose(handle);
    };
    Host.DosFindFirst = [](const char* spec, std::uintptr_t* handle, std::uint32_t attributes, void* buffer,
                           std::uint32_t size, std::uint32_t* count, std::uint32_t level) {
        const APIRET rc = under.DosFindFirst(spec, handle, attributes, buffer, size, count, level);
        if (rc == NO_ERROR) held.searches.insert(*handle);
        return rc;
    };
    Host.DosFindClose = [](std::uintptr_t handle) {
        Release(held.searches, handle, nullptr);  // also after a first search that failed
        return under.DosFindClose(handle);
    };
    Host.PrfOpenProfile = [](HAB anchor, const char* name) {
        const HINI h = under.PrfOpenProfile(anchor, name);
        if (h != 0) held.profiles.insert(static_cast<std::uintptr_t>(h));
        return h;
    };
    Host.PrfCloseProfile = [](HINI h) {
        Release(held.profiles, static_cast<std::uintptr_t>(h), nullptr);  // the predefined ones too
        return under.PrfCloseProfile(h);
    };
    Host.WinInitialize = [](std::uint32_t options) {
        const HAB h = under.WinInitialize(options);
        if (h != 0) held.anchors.insert(h);
        return h;
    };
    Host.WinTerminate = [](HAB h) {
        Release(held.anchors, h, "WinTerminate of an anchor block not created");
        return under.WinTerminate(h);
    };
    Host.DosError = [](std::uint32_t flags) {
        if ((flags & FERR_ENABLEHARDERR) == 0) held.hardErrorsOff += 1;
        else if (held.hardErrorsOff-- == 0) held.problems.push_back("hard errors enabled without being disabled");
        return under.DosError(flags);
    };
    Host.DosBeginHaltWatch = [] {
        held.watches += 1;
        under.DosBeginHaltWatch();
    };
    Host.DosEndHaltWatch = [] {
        held.watches -= 1;
        under.DosEndHaltWatch();
    };
}

void RemoveLedger() { Host = under; }

constexpr int WatchedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP};

std::string SignalActions() {
    std::string out;
    for (const int s : WatchedSignals) {
        struct sigaction a {};
        ::sigaction(s, nullptr, &a);
        out += std::to_string(reinterpret_cast<std::uintptr_t>(a.sa_handler)) + "/" + std::to_string(a.sa_flags) + " ";
    }
    return out;
}

// Everything the call acquired is given back and the process is as it was.
void ExpectBalanced(const std::vector<int>& descriptors, const std::string& actions) {
    EXPECT_TRUE(held.memory.empty()) << held.memory.size() << " blocks of memory kept";
    EXPECT_TRUE(held.files.empty()) << held.files.size() << " files left open";
    EXPECT_TRUE(held.searches.empty()) << held.searches.size() << " searches left open";
    EXPECT_TRUE(held.profiles.empty()) << held.profiles.size() << " profiles left open";
    EXPECT_TRUE(held.anchors.empty()) << held.anchors.size() << " anchor blocks kept";
    EXPECT_EQ(held.hardErrorsOff, 0) << "hard errors left disabled";
    EXPECT_FALSE(linux_host::HardErrorsDisabled());
    EXPECT_EQ(held.watches, 0);
    EXPECT_EQ(linux_host::HaltDescriptor(), -1) << "a halt watch is still held";
    for (const std::string& p : held.problems) ADD_FAILURE() << p;
    EXPECT_EQ(SignalActions(), actions);
    EXPECT_EQ(faults::Settled(), descriptors);
}

// A stem that was given its count holds exactly that many items, 1 to n, in order.
void ExpectWholeStems() {
    std::map<std::string, std::vector<unsigned long>> items;
    std::map<std::string, std::string> counts;
    for (const fake::Assignment& a : fake::Rexx().assignments) {
        const auto dot = a.name.rfind('.');
        if (dot == std::string::npos || dot + 1 == a.name.size()) continue;
        const std::string tail = a.name.substr(dot + 1);
        if (tail.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stem = a.name.substr(0, dot + 1);
        if (tail == "0") counts[stem] = a.value;
        else items[stem].push_back(std::stoul(tail));
    }
    for (const auto& [stem, count] : counts) {
        const std::vector<unsigned long>& got = items[stem];
        EXPECT_EQ(count, std::to_string(got.size())) << stem;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i + 1) << stem;
    }
}

// ---- what a script owns ----

// Item by item ("path" or "path/" for a folder) with its description.
using State = std::map<std::string, std::string>;

std::string ReadBytes(const std::string& path) { return scratch::ReadAll(path); }

// A file as a script sees it: its kind, permissions, attribute word, user
// attributes and bytes.
std::string Describe(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "absent";
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    char stored[64];
    const ssize_t length = lgetxattr(path.c_str(), linux_host::AttributeXattr, stored, sizeof stored);
    const auto slash = path.rfind('/');
    char word[16];
    std::snprintf(word, sizeof word, "%02X",
                  linux_host::AttributeWord(st, path.c_str() + slash + 1, stored, length < 0 ? -1 : length));
    std::string out = std::string(S_ISDIR(st.st_mode) ? "folder " : "file ") + mode + " attributes " + word;
    char names[1024];
    const ssize_t listed = llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        const std::string name = names + at;
        if (name.rfind("user.", 0) != 0 || name == linux_host::AttributeXattr) continue;
        char value[256];
        const ssize_t n = lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
        out += " " + name + "=" + std::string(value, n < 0 ? 0 : static_cast<std::size_t>(n));
    }
    if (S_ISREG(st.st_mode)) {
        const std::string bytes = ReadBytes(path);
        if (bytes.size() <= 256) out += " [" + bytes + "]";
        else out += " " + std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(bytes));
    }
    return out;
}

// Every entry below `root`, described, except the names in `skip`.
void DescribeTree(const std::string& root, State& state, const std::set<std::string>& skip = {}) {
    DIR* dir = opendir(root.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(dir);
    for (const std::string& name : names) {
        const std::string path = root + "/" + name;
        if (skip.count(name) != 0) continue;
        struct stat st;
        lstat(path.c_str(), &st);
        state[S_ISDIR(st.st_mode) ? path + "/" : path] = Describe(path);
        if (S_ISDIR(st.st_mode)) DescribeTree(path, state, skip);
    }
}

// A profile as the next program to open it sees it (a journal a failed commit
// left is rolled back then): whether SQLite finds it whole, and its keys and
// values; a missing or empty file holds nothing.
std::string DescribeProfile(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || st.st_size == 0) return "nothing";
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            out += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT app, key, value FROM keys ORDER BY rowid", -1, &s, nullptr) == SQLITE_OK) {
            while (sqlite3_step(s) == SQLITE_ROW)
                for (int i = 0; i < 3; ++i)
                    out += std::string(i == 0 ? " " : "/") +
                           std::string(static_cast<const char*>(sqlite3_column_blob(s, i)),
                                       static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out == "ok" ? "nothing" : out;  // a whole profile without data holds nothing either
}

// ---- the scenes ----

struct Scene {
    std::string name;
    RexxFunctionHandler* entry;
    std::vector<fake::Arg> args;
    std::function<void()> arrange;  // the fixture as it is before the call
    std::function<State()> look;    // what the script owns
    // What the result says: that the call took effect. Without it the result
    // is not held to the state (a call that changes nothing).
    std::function<bool(const CallResult&)> tookEffect;
    // Any further check of a run, given the state before, after the fault and
    // without it.
    std::function<void(const CallResult&, const State& before, const State& now, const State& clean)> verify;
    // The result without the fault is the same in every run (no clock in it).
    bool repeatable = true;
};

// The faults driven: a failing lower-level call with each errno value, and a
// DosAllocMem that finds no memory.
struct Fault {
    const char* name;
    int error;  // 0: DosAllocMem fails
};
constexpr Fault Faults[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
                            {"ENOMEM", ENOMEM}, {"EINTR", EINTR},   {"DosAllocMem", 0}};

int ProfileCodeOf(const char* method, int error) { return faults::ProfileCode(method, error); }

std::string Value(const State& s, const std::string& item) {
    const auto found = s.find(item);
    return found == s.end() ? "absent" : found->second;
}

// The outcomes of the faults driven, for the closing summary.
std::vector<std::string> summary;

CallResult Act(const Scene& scene) { return fake::Call(scene.entry, scene.args); }

void RunLoop(const Scene& scene) {
    SCOPED_TRACE(scene.name);
    scene.arrange();
    Act(scene);  // the first call of the process sets up what later ones find ready
    // The halt watch's pipe is made by the first wait that polls on it and
    // kept for the life of the process; whether that first call got so far
    // (a wait of a few milliseconds may run out before it polls, on a loaded
    // machine) must not decide which descriptors count as the process's own.
    {
        const linux_host::HaltWatch watch;
        linux_host::HaltDescriptor();
    }
    scene.arrange();
    const std::vector<int> descriptors = faults::Settled();
    const std::string actions = SignalActions();
    const State before = scene.look();

    fake::Rexx().Reset();
    InstallLedger();
    linux_host::BeginFaultSweep(0, EIO, ProfileCodeOf);
    const CallResult clean = Act(scene);
    const unsigned calls = linux_host::SweptCalls();
    linux_host::EndFaultSweep();
    RemoveLedger();
    EXPECT_EQ(clean.code, 0u);
    ExpectBalanced(descriptors, actions);
    ExpectWholeStems();
    const State after = scene.look();
    const std::vector<fake::Assignment> cleanAssignments = fake::Rexx().assignments;
    if (scene.verify) scene.verify(clean, before, after, after);
    if (scene.tookEffect) {
        EXPECT_TRUE(scene.tookEffect(clean)) << "the call does not succeed without a fault: " << clean.text;
    }

    std::string line = scene.name + ": " + std::to_string(calls) + " calls;";
    for (const Fault& fault : Faults) {
        std::map<std::string, unsigned> outcomes;
        unsigned runs = 0;
        for (unsigned nth = 1; nth < 100000; ++nth) {
            scene.arrange();
            fake::Rexx().Reset();
            InstallLedger();
            if (fault.error != 0) linux_host::BeginFaultSweep(nth, fault.error, ProfileCodeOf);
            else failingAllocation = nth;
            const CallResult r = Act(scene);
            const bool met = fault.error != 0 ? linux_host::SweptFailures() > 0 : held.allocations >= nth;
            const std::string failed = fault.error != 0 ? linux_host::SweptFailure() : "DosAllocMem";
            linux_host::EndFaultSweep();
            failingAllocation = 0;
            RemoveLedger();
            if (!met) break;
            ++runs;
            SCOPED_TRACE(std::string(fault.name) + " at call " + std::to_string(nth) + " (" + failed + ")");
            EXPECT_TRUE(r.code == 0 || r.code == 40) << r.code;
            ExpectBalanced(descriptors, actions);
            ExpectWholeStems();
            const State now = scene.look();
            std::set<std::string> items;
            for (const State* s : {&before, &now, &after})
                for (const auto& [item, description] : *s) items.insert(item);
            for (const std::string& item : items) {
                const std::string is = Value(now, item);
                EXPECT_TRUE(is == Value(before, item) || is == Value(after, item))
                    << item << " is " << is << ", was " << Value(before, item) << ", becomes " << Value(after, item);
            }
            if (scene.tookEffect) {
                // A folder made on the way may stay; everything else is as the result says.
                const bool effect = scene.tookEffect(r);
                for (const std::string& item : items) {
                    if (item.back() == '/' && !effect) continue;
                    EXPECT_EQ(Value(now, item), Value(effect ? after : before, item))
                        << item << " after the result " << r.text;
                }
            }
            if (fault.error == EINTR) {
                EXPECT_EQ(r.code, clean.code);
                if (scene.repeatable) {
                    EXPECT_EQ(r.text, clean.text) << "an interrupted call was not made again";
                    EXPECT_EQ(fake::Rexx().assignments.size(), cleanAssignments.size());
                }
                EXPECT_EQ(now, after);
            }
            if (scene.verify) scene.verify(r, before, now, after);
            outcomes[r.text.size() <= 12 ? r.text : r.text.substr(0, 12) + "..."] += 1;
        }
        line += std::string(" ") + fault.name + " " + std::to_string(runs) + " runs";
        if (!outcomes.empty()) {
            line += " (";
            bool first = true;
            for (const auto& [text, count] : outcomes) {
                line += (first ? "" : ", ") + ("\"" + text + "\" x" + std::to_string(count));
                first = false;
            }
            line += ")";
        }
        line += ";";
    }
    summary.push_back(line);
}

// Prints what the loops drove, once all have run.
class Summary : public ::testing::Environment {
  public:
    void TearDown() override {
        for (const std::string& line : summary) std::printf("fault loop: %s\n", line.c_str());
    }
};
[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new Summary);

// ---- fixtures ----

void WriteFile(const std::string& path, const std::string& bytes) { scratch::WriteAll(path, bytes); }

// Removes everything below `root` and makes it again, empty.
void Empty(const std::string& root) {
    scratch::RemoveTree(root);
    mkdir(root.c_str(), 0755);
}

bool ResultIs(const CallResult& r, const char* text) { return r.text == text; }

}  // namespace

extern "C" RexxFunctionHandler SYSLOADFUNCS, SYSDROPFUNCS, SYSCLS, SYSCURPOS, SYSCURSTATE, SYSGETKEY, SYSTEXTSCREENREAD,
    SYSTEXTSCREENSIZE, SYSDRIVEINFO, SYSDRIVEMAP, SYSFILEDELETE, SYSMKDIR, SYSRMDIR, SYSSEARCHPATH, SYSTEMPFILENAME,
    SYSFILESEARCH, SYSFILETREE, SYSGETEA, SYSPUTEA, SYSINI, SYSGETMESSAGE, SYSVESKVER, SYSSLEEP, SYSWAITNAMEDPIPE,
    SYSSETICON, SYSREGISTEROBJECTCLASS, SYSDEREGISTEROBJECTCLASS, SYSCREATEOBJECT, SYSQUERYCLASSLIST, SYSDESTROYOBJECT,
    SYSSETOBJECTDATA;

namespace {

TEST(FaultLoop, Registration) {
    for (RexxFunctionHandler* entry : {SYSLOADFUNCS, SYSDROPFUNCS}) {
        RunLoop({entry == SYSLOADFUNCS ? "SysLoadFuncs" : "SysDropFuncs",
                 entry,
                 {},
                 [] {},
                 [] { return State{}; },
                 nullptr,
                 nullptr});
    }
}

TEST(FaultLoop, FileRequests) {
    scratch::TempDir d;
    const std::string root = d.path + "/t";
    const auto look = [root] {
        State s;
        DescribeTree(root, s);
        return s;
    };
    const auto arrange = [root] {
        Empty(root);
        WriteFile(root + "/victim", "kept text");
        mkdir((root + "/empty").c_str(), 0755);
        mkdir((root + "/first").c_str(), 0755);
        mkdir((root + "/second").c_str(), 0755);
        WriteFile(root + "/second/tool", "x");
    };
    const auto zero = [](const CallResult& r) { return ResultIs(r, "0"); };
    RunLoop({"SysFileDelete", SYSFILEDELETE, {root + "/victim"}, arrange, look, zero, nullptr});
    RunLoop({"SysMkDir", SYSMKDIR, {root + "/made"}, arrange, look, zero, nullptr});
    RunLoop({"SysRmDir", SYSRMDIR, {root + "/empty"}, arrange, look, zero, nullptr});
    const scratch::Env path("VORMELAK_LOOP_PATH", root + "/first:" + root + "/second");
    RunLoop({"SysSearchPath",
             SYSSEARCHPATH,
             {"VORMELAK_LOOP_PATH", "tool"},
             arrange,
             look,
             nullptr,
             [root](const CallResult& r, const State&, const State&, const State&) {
                 EXPECT_TRUE(r.text.empty() || r.text == root + "/second/tool") << r.text;
             }});
    Scene temp{"SysTempFileName",
               SYSTEMPFILENAME,
               {root + "/t???.tmp"},
               arrange,
               look,
               nullptr,
               [root](const CallResult& r, const State&, const State&, const State&) {
                   if (r.text.empty()) return;
                   EXPECT_EQ(r.text.size(), root.size() + 9) << r.text;
                   EXPECT_EQ(r.text.compare(0, root.size() + 2, root + "/t"), 0) << r.text;
                   EXPECT_NE(access(r.text.c_str(), F_OK), 0) << r.text << " exists";
               }};
    temp.repeatable = false;  // the number comes from the time of day
    RunLoop(temp);
}

TEST(FaultLoop, FileSearch) {
    scratch::TempDir d;
    const std::string file = d.path + "/text";
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += (i % 7 == 0 ? "a needle in line " : "hay in line ") + std::to_string(i) + "\r\n";
    const auto arrange = [file, text] { WriteFile(file, text); };
    const auto look = [file] { return State{{file, Describe(file)}}; };
    RunLoop({"SysFileSearch",
             SYSFILESEARCH,
             {"NEEDLE", file, "found", "N"},
             arrange,
             look,
             nullptr,
             [](const CallResult& r, const State&, const State&, const State&) {
                 // A file that could not be read gives "3"; one whose reading
                 // stopped gives the lines found before, each whole.
                 EXPECT_TRUE(r.text == "0" || r.text == "3") << r.text;
                 std::size_t n = 0;
                 for (const fake::Assignment& a : fake::Rexx().assignments) {
                     if (a.name == "FOUND.0") continue;
                     const std::string expected =
                         std::to_string(7 * n + 1) + " a needle in line " + std::to_string(7 * n);
                     EXPECT_EQ(a.value, expected) << a.name;
                     ++n;
                 }
             }});
}

TEST(FaultLoop, FileTree) {
    scratch::TempDir d;
    const std::string root = d.path + "/tree";
    const auto arrange = [root] {
        Empty(root);
        WriteFile(root + "/a.txt", "a");
        WriteFile(root + "/b.txt", "bb");
        mkdir((root + "/sub").c_str(), 0755);
        WriteFile(root + "/sub/c.txt", "ccc");
        WriteFile(root + "/sub/.hidden", "h");
    };
    const auto look = [root] {
        State s;
        DescribeTree(root, s);
        return s;
    };
    // Archive cleared, hidden and read-only set, on every entry found.
    RunLoop({"SysFileTree",
             SYSFILETREE,
             {root + "/*", "files", "BS", "*****", "-*++*"},
             arrange,
             look,
             nullptr,
             [root](const CallResult& r, const State& before, const State& now, const State& clean) {
                 EXPECT_EQ(r.text, "0");
                 // Each line shows the attributes its entry has now.
                 for (const fake::Assignment& a : fake::Rexx().assignments) {
                     if (a.name == "FILES.0") continue;
                     const std::string name = a.value.substr(a.value.find(root));
                     const std::string shown = a.value.substr(a.value.find(root) - 7, 5);
                     const bool changed = shown == "--HR-" || shown == "-DHR-";
                     std::string item = name;
                     if (now.count(item) == 0) item += "/";
                     EXPECT_EQ(Value(now, item), Value(changed ? clean : before, item)) << a.value;
                 }
             }});
}

TEST(FaultLoop, ExtendedAttributes) {
    scratch::TempDir d;
    const std::string file = d.path + "/f";
    const auto arrange = [file] {
        WriteFile(file, "data");
        ASSERT_EQ(setxattr(file.c_str(), "user.note", "old", 3, 0), 0);
    };
    const auto look = [file] { return State{{file, Describe(file)}}; };
    RunLoop({"SysPutEA",
             SYSPUTEA,
             {file, "note", "new value"},
             arrange,
             look,
             [](const CallResult& r) { return ResultIs(r, "0"); },
             nullptr});
    // By its name, and by the name in other letter case, which the file's
    // list of attributes resolves.
    for (const char* name : {"note", "NOTE"}) {
        RunLoop({std::string("SysGetEA ") + name,
                 SYSGETEA,
                 {file, name, "value"},
                 arrange,
                 look,
                 nullptr,
                 [](const CallResult& r, const State&, const State&, const State&) {
                     const auto& assigned = fake::Rexx().assignments;
                     if (r.text == "0") {
                         ASSERT_EQ(assigned.size(), 1u);
                         EXPECT_TRUE(assigned[0].value == "old" || assigned[0].value.empty()) << assigned[0].value;
                     } else {
                         EXPECT_TRUE(assigned.empty()) << r.text;
                     }
                 }});
    }
}

class ProfileLoop : public ::testing::Test {
  protected:
    scratch::TempDir d;
    std::string file = d.path + "/p.ini";
    scratch::Env user{"VORMELAK_USER_PROFILE", d.path + "/user.ini"};
    scratch::Env system{"VORMELAK_SYSTEM_PROFILE", d.path + "/system.ini"};

    std::function<void()> Arrange() const {
        return [this] {
            faults::Settled();
            unlink(file.c_str());
            unlink((file + "-journal").c_str());
            ASSERT_EQ(fake::Call(SYSINI, {file, "app", "k", "old"}).text, "");
            ASSERT_EQ(fake::Call(SYSINI, {file, "app", "other", "keep"}).text, "");
            faults::Settled();
        };
    }
    std::function<State()> Look() const {
        return [this] {
            State s{{"profile", DescribeProfile(file)}};
            DescribeTree(d.path, s, {"p.ini"});
            return s;
        };
    }
};

TEST_F(ProfileLoop, Writes) {
    const auto written = [](const CallResult& r) { return r.text.empty(); };
    RunLoop({"SysIni write", SYSINI, {file, "app", "k", "new"}, Arrange(), Look(), written, nullptr});
    RunLoop({"SysIni delete a key", SYSINI, {file, "app", "other", "DELETE:"}, Arrange(), Look(), written, nullptr});
    RunLoop({"SysIni delete an application", SYSINI, {file, "app"}, Arrange(), Look(), written, nullptr});
    // The first write of a profile that is not there yet, in a folder not there yet.
    const std::string fresh = d.path + "/new/p.ini";
    const auto none = [this] {
        faults::Settled();
        scratch::RemoveTree(d.path + "/new");
    };
    const auto lookFresh = [fresh, this] {
        State s{{"profile", DescribeProfile(fresh)}};
        DescribeTree(d.path, s, {"p.ini"});
        return s;
    };
    RunLoop({"SysIni first write", SYSINI, {fresh, "app", "k", "v"}, none, lookFresh, written, nullptr});
}

TEST_F(ProfileLoop, Queries) {
    RunLoop({"SysIni query",
             SYSINI,
             {file, "app", "k"},
             Arrange(),
             Look(),
             nullptr,
             [](const CallResult& r, const State&, const State&, const State&) {
                 EXPECT_TRUE(r.text == "old" || r.text == "ERROR:" || r.text == "2") << r.text;
             }});
    RunLoop({"SysIni list keys",
             SYSINI,
             {file, "app", "ALL:", "keys"},
             Arrange(),
             Look(),
             nullptr,
             [](const CallResult& r, const State&, const State&, const State&) {
                 const auto& assigned = fake::Rexx().assignments;
                 if (r.text.empty()) {
                     ASSERT_EQ(assigned.size(), 3u);
                     EXPECT_EQ(assigned[0].value, "k");
                     EXPECT_EQ(assigned[1].value, "other");
                 } else {
                     // A profile that could not be opened assigns nothing; a
                     // listing that failed, the count 0 alone.
                     EXPECT_TRUE(r.text == "ERROR:" || r.text == "2") << r.text;  // "2": no memory
                     ASSERT_LE(assigned.size(), 1u);
                     if (!assigned.empty()) {
                         EXPECT_EQ(assigned[0].value, "0");
                     }
                 }
             }});
    RunLoop({"SysIni list applications", SYSINI, {file, "ALL:", "apps"}, Arrange(), Look(), nullptr, nullptr});
    // Both profiles together: the user's and the system's, each with an application.
    const auto both = [] {
        faults::Settled();
        for (const char* which : {"USER", "SYSTEM"}) {
            ASSERT_EQ(fake::Call(SYSINI, {which, std::string("app of ") + which, "k", "v"}).text, "");
        }
        faults::Settled();
    };
    RunLoop({"SysIni list both", SYSINI, {"BOTH", "ALL:", "apps"}, both, Look(), nullptr, nullptr});
}

TEST(FaultLoop, Drives) {
    fake::HostSwap swap;
    const scratch::Env drives("VORMELAK_DRIVES", nullptr);
    linux_host::MountTableSource = [](std::string& text) {
        text = "/dev/loopvm1 / ext4 rw 0 0\nserver:/export /net nfs4 rw 0 0\n";
        return true;
    };
    linux_host::LabelLinksSource = [](std::vector<linux_host::LabelLink>& links) {
        links = {{"SYSTEM", "/dev/loopvm1"}};
        return true;
    };
    Sys.statvfs = [](const char*, struct statvfs* st) {
        *st = {};
        st->f_frsize = 4096;
        st->f_blocks = 1000;
        st->f_bavail = 250;
        return 0;
    };
    const auto none = [] {};
    const auto nothing = [] { return State{}; };
    // A space that cannot be had shows as none (its code is not looked at).
    const auto line = [](char letter, unsigned long free, unsigned long total, const char* label) {
        char text[64];
        std::snprintf(text, sizeof text, "%c:  %-12lu %-12lu %-13s", letter, free, total, label);
        return std::string(text);
    };
    RunLoop({"SysDriveInfo",
             SYSDRIVEINFO,
             {"C:"},
             none,
             nothing,
             nullptr,
             [line](const CallResult& r, const State&, const State&, const State&) {
                 EXPECT_TRUE(r.text.empty() || r.text == line('C', 1024000, 4096000, "SYSTEM") ||
                             r.text == line('C', 1024000, 4096000, "") || r.text == line('C', 0, 0, "SYSTEM"))
                     << r.text;
             }});
    // A network drive, whose space is asked for on a thread of its own.
    RunLoop(
        {"SysDriveInfo remote",
         SYSDRIVEINFO,
         {"D:"},
         none,
         nothing,
         nullptr,
         [line](const CallResult& r, const State&, const State&, const State&) {
             EXPECT_TRUE(r.text.empty() || r.text == line('D', 1024000, 4096000, "") || r.text == line('D', 0, 0, ""))
                 << r.text;
         }});
    RunLoop({"SysDriveMap",
             SYSDRIVEMAP,
             {"C:", "LOCAL"},
             none,
             nothing,
             nullptr,
             [](const CallResult& r, const State&, const State&, const State&) {
                 EXPECT_TRUE(r.text.empty() || r.text == "C:") << r.text;
             }});
}

TEST(FaultLoop, SystemQueries) {
    scratch::TempDir d;
    const std::string catalog = d.path + "/loop.msg";
    {
        std::ofstream(catalog + ".src") << "$set 1\n1 the %1 message\n";
        ASSERT_EQ(std::system(("gencat '" + catalog + "' '" + catalog + ".src'").c_str()), 0);
    }
    const auto none = [] {};
    const auto nothing = [] { return State{}; };
    RunLoop({"SysGetMessage",
             SYSGETMESSAGE,
             {"1", catalog, "first"},
             none,
             nothing,
             nullptr,
             [](const CallResult& r, const State&, const State&, const State&) { EXPECT_FALSE(r.text.empty()); }});
    RunLoop({"SysVeskVer", SYSVESKVER, {}, none, nothing, nullptr, nullptr});

    // Sleeping on a clock of the test's own, which the waits move on.
    fake::HostSwap swap;
    static std::int64_t now;
    Sys.clock_gettime = [](clockid_t, struct timespec* t) {
        t->tv_sec = now / 1000;
        t->tv_nsec = (now % 1000) * 1000000;
        return 0;
    };
    Sys.poll = [](struct pollfd* fds, nfds_t n, int timeout) {
        if (n > 0 && fds[0].fd != linux_host::HaltDescriptor()) return LinuxSystemCalls.poll(fds, n, timeout);
        now += timeout;
        return 0;
    };
    RunLoop({"SysSleep",
             SYSSLEEP,
             {"2"},
             [] { now = 1000000; },
             nothing,
             nullptr,
             [](const CallResult& r, const State&, const State&, const State&) { EXPECT_EQ(r.text, "0"); }});
}

TEST(FaultLoop, NamedPipes) {
    scratch::TempDir d;
    const scratch::Env runtime("XDG_RUNTIME_DIR", d.path);
    ASSERT_EQ(std::system(("mkdir -p '" + d.path + "/vormelak/pipe'").c_str()), 0);
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = d.path + "/vormelak/pipe/loop";
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(server, 4), 0);
    RunLoop(
        {"SysWaitNamedPipe", SYSWAITNAMEDPIPE, {"\\PIPE\\loop", "1"}, [] {}, [] { return State{}; }, nullptr, nullptr});
    close(server);
    // A socket file whose server has gone: the wait runs out.
    RunLoop({"SysWaitNamedPipe gone",
             SYSWAITNAMEDPIPE,
             {"\\PIPE\\loop", "5"},
             [] {},
             [] { return State{}; },
             nullptr,
             [](const CallResult& r, const State&, const State&, const State&) { EXPECT_NE(r.text, "0"); }});
}

TEST(FaultLoop, Console) {
    std::optional<fake::TerminalSwap> swap;
    // A fresh terminal before each run: a Linux virtual console of 2 rows by
    // 10 columns, with a key typed and the cursor's place to report.
    const auto arrange = [&swap] {
        swap.reset();
        swap.emplace();
        fake::T->device = makedev(4, 3);
        fake::AnswerWith(*fake::T, "\x1b[2;5R");
        fake::T->events.push_back(fake::Typed("k"));
        linux_host::NoteCursorHidden(false);
        linux_host::VirtualConsoleSource = [](int, linux_host::VirtualScreen& screen) {
            screen.rows = 2;
            screen.columns = 10;
            screen.cells.assign(20, U'x');
            return true;
        };
    };
    // The terminal is put back as it was, and the descriptors of it closed. A
    // terminal that refuses its mode back is the one thing nothing can mend.
    const auto look = [&swap] {
        const fake::FakeTerminal& t = swap->terminal;
        const bool back = std::memcmp(&t.mode, &swap->original, sizeof t.mode) == 0 ||
                          std::strcmp(linux_host::SweptFailure(), "tcsetattr") == 0;
        return State{{"terminal mode", back ? "as it was" : "raw"},
                     {"terminal descriptors", std::to_string(t.opens - t.closes)},
                     {"cursor", linux_host::CursorHiddenOnTerminal() ? "hidden" : "shown"}};
    };
    RunLoop({"SysCls", SYSCLS, {}, arrange, look, nullptr, nullptr});
    RunLoop({"SysCurPos", SYSCURPOS, {"1", "2"}, arrange, look, nullptr, nullptr});
    RunLoop({"SysCurState", SYSCURSTATE, {"OFF"}, arrange, look, nullptr, nullptr});
    RunLoop({"SysGetKey", SYSGETKEY, {"NOECHO"}, arrange, look, nullptr, nullptr});
    RunLoop({"SysTextScreenRead", SYSTEXTSCREENREAD, {"0", "0", "12"}, arrange, look, nullptr, nullptr});
    RunLoop({"SysTextScreenSize", SYSTEXTSCREENSIZE, {}, arrange, look, nullptr, nullptr});
    swap.reset();
}

class DesktopLoop : public ::testing::Test {
  protected:
    scratch::TempDir d;
    std::string home = d.path + "/home";
    scratch::Env homeVariable{"HOME", home};
    scratch::Env data{"XDG_DATA_HOME", home + "/data"};
    scratch::Env config{"XDG_CONFIG_HOME", home + "/config"};
    std::string entry = home + "/Desktop/MY_EDITOR.desktop";

    std::function<State()> Look() const {
        return [this] {
            State s;
            DescribeTree(home, s, {"lock", "turns"});
            // The index as it is read: a line is checked against the file it
            // names, so one whose file is gone says nothing.
            const std::string index = home + "/data/vormelak/objects";
            if (s.count(index) != 0) {
                std::string kept;
                std::istringstream lines(ReadBytes(index));
                for (std::string line; std::getline(lines, line);)
                    if (access(line.substr(line.find('\t') + 1).c_str(), F_OK) == 0) kept += line + "\n";
                s[index] = kept;
            }
            // An index or registry that is empty says what a missing one says.
            for (const std::string& file : {index, home + "/data/vormelak/classes"})
                if (s.count(file) != 0 && (s[file].empty() || s[file].find(" []") != std::string::npos)) s.erase(file);
            return s;
        };
    }
    // The home folder with `classes` registered and, when `object`, an
    // application on the desktop and an icon beside it.
    std::function<void()> Arrange(bool object, const std::string& classes = "") const {
        return [this, object, classes] {
            Empty(home);
            if (!classes.empty()) {
                ASSERT_EQ(std::system(("mkdir -p '" + home + "/data/vormelak'").c_str()), 0);
                WriteFile(home + "/data/vormelak/classes", classes);
            }
            WriteFile(home + "/icon.png", "png");
            if (object) {
                ASSERT_EQ(fake::Call(SYSCREATEOBJECT,
                                     {"Application", "My Editor", "<DESKTOP>", "Exec=nano;OBJECTID=<MY_EDITOR>"})
                              .text,
                          "1");
            }
        };
    }
};

bool One(const CallResult& r) { return r.text == "1"; }

TEST_F(DesktopLoop, Objects) {
    RunLoop({"SysCreateObject",
             SYSCREATEOBJECT,
             {"Application", "My Editor", "<DESKTOP>", "Exec=nano;Terminal=true;OBJECTID=<MY_EDITOR>"},
             Arrange(false),
             Look(),
             One,
             nullptr});
    RunLoop({"SysSetObjectData",
             SYSSETOBJECTDATA,
             {"<MY_EDITOR>", "Comment=Edits text;OBJECTID=<THE_EDITOR>"},
             Arrange(true),
             Look(),
             One,
             nullptr});
    RunLoop({"SysSetIcon", SYSSETICON, {entry, home + "/icon.png"}, Arrange(true), Look(), One, nullptr});
    RunLoop({"SysDestroyObject", SYSDESTROYOBJECT, {"<MY_EDITOR>"}, Arrange(true), Look(), One, nullptr});
}

TEST_F(DesktopLoop, Classes) {
    const std::string registered = "Theirs theirmodule\nMyClass mymodule\n";
    RunLoop({"SysRegisterObjectClass",
             SYSREGISTEROBJECTCLASS,
             {"NewClass", "newmodule"},
             Arrange(false, registered),
             Look(),
             One,
             nullptr});
    RunLoop({"SysDeregisterObjectClass",
             SYSDEREGISTEROBJECTCLASS,
             {"MyClass"},
             Arrange(false, registered),
             Look(),
             One,
             nullptr});
    RunLoop({"SysQueryClassList",
             SYSQUERYCLASSLIST,
             {"classes"},
             Arrange(false, registered),
             Look(),
             nullptr,
             [](const CallResult& r, const State&, const State&, const State&) {
                 // The built-in classes at least, and never more than there are.
                 EXPECT_TRUE(r.text == "3" || r.text == "5" || r.text == "0") << r.text;
             }});
}

}  // namespace
