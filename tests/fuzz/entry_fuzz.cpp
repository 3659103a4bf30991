// SPDX-License-Identifier: MIT
// libFuzzer target: every exported entry, through FunctionTable, called with
// fuzzed argument vectors, each call checked against the invariants every
// call must keep. It runs only inside the sandbox tests/fuzz/run.sh makes: a
// private root holding a tree on its own small tmpfs (/tree, which is the
// working folder, HOME, the XDG folders, the drives and the profiles), as an
// unprivileged user, without network.
//
// An input is up to three calls. Each call is its function (a byte), its
// argument count (0 to 12) and per argument a kind byte (omitted, empty, or
// bytes) followed by a length and that many bytes of any value; then the
// point where the fake interpreter refuses names (none, the n-th assignment,
// or from the n-th on) and the DosAllocMem that fails (none, or the n-th).
// What is left is typed on the fake console's keyboard.
//
// Per call the checks are: the return code is 0 or 40; a call invalid by
// its arguments made no host call; every pair is balanced (DosAllocMem
// blocks other than a new result buffer, searches, opened files, profile
// handles, anchor blocks created, the hard-error switch, the halt watch);
// the open descriptors are the ones before, once the profile connections the
// host keeps are closed; the result fits the supplied buffer or is a new
// buffer of exactly its length; a one-character result is one its function
// gives; STEM.0, when assigned, is the number of elements assigned. The
// whole input then runs again on a fresh tree, and must give the same
// results, assignments and host calls. A broken rule aborts with what broke.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_ops.h"
#include "frame/contract.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/profiles/prf_profiles.h"
#include "host/linux/system/dos_memory.h"
#include "host/request_records.h"
#include "support/fake_console.h"
#include "support/fake_rexx.h"
#include "support/host_log.h"

namespace {

// ---- the input ----

constexpr std::size_t MostCalls = 3;
constexpr std::size_t MostArguments = 12;
constexpr std::size_t SuppliedSize = 256;  // the interpreter's usual result buffer

struct Argument {
    bool omitted = false;
    std::string bytes;
};

struct PlannedCall {
    std::size_t function = 0;
    std::vector<Argument> arguments;
    int refuseMode = 0;  // 0 none, 1 the n-th assignment only, 2 from the n-th on
    int refuseAt = 0;
    int failAllocation = 0;  // 0 none, else the n-th DosAllocMem of the call fails
};

struct Plan {
    std::vector<PlannedCall> calls;
    std::string keys;
};

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string Bytes(std::size_t count) {
        const std::size_t n = count < size - at ? count : size - at;
        std::string out(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return out;
    }
};

Plan ReadPlan(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    Plan plan;
    const std::size_t calls = 1 + in.Byte() % MostCalls;
    for (std::size_t c = 0; c < calls; ++c) {
        PlannedCall call;
        call.function = in.Byte() % FunctionTable.size();
        const std::size_t count = in.Byte() % (MostArguments + 1);
        for (std::size_t a = 0; a < count; ++a) {
            Argument arg;
            const std::uint8_t kind = in.Byte() % 4;
            if (kind == 0) arg.omitted = true;
            if (kind >= 2) {
                std::size_t length = in.Byte();
                if (length == 255) length = 255 + in.Byte() * 256u + in.Byte();
                arg.bytes = in.Bytes(length);
            }
            call.arguments.push_back(std::move(arg));
        }
        const std::uint8_t refusal = in.Byte();
        call.refuseMode = (refusal >> 6) % 3;
        call.refuseAt = (refusal & 0x3F) + 1;
        const std::uint8_t allocation = in.Byte();
        call.failAllocation = allocation < 4 ? allocation : 0;
        plan.calls.push_back(std::move(call));
        if (in.at >= in.size) break;
    }
    plan.keys = in.Bytes(64);
    return plan;
}

// ---- what a call holds: the pairs it must balance ----

struct Holdings {
    std::map<void*, std::uint64_t> blocks;  // DosAllocMem address -> size
    std::set<std::uintptr_t> searches;
    std::set<HFILE> files;
    std::set<HINI> profiles;
    std::set<HAB> anchors;
    int haltWatches = 0;
    int allocations = 0;
    int failAllocation = 0;
    bool allocationFailed = false;
    std::vector<std::string> faults;  // pairs broken the other way (a release of nothing held)
};

Holdings held;
HostTable beneath;  // the table below the counting layer

void Fault(const std::string& what) { held.faults.push_back(what); }

void InstallCounting() {
    beneath = Host;
    Host.DosAllocMem = [](void** address, std::uint64_t size, std::uint32_t flags) -> APIRET {
        held.allocations += 1;
        if (held.allocations == held.failAllocation) {
            held.allocationFailed = true;
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        if (flags != (PAG_COMMIT | PAG_WRITE)) Fault("DosAllocMem without PAG_COMMIT | PAG_WRITE");
        const APIRET rc = beneath.DosAllocMem(address, size, flags);
        if (rc == NO_ERROR) held.blocks[*address] = size;
        return rc;
    };
    Host.DosFreeMem = [](void* address) -> APIRET {
        if (held.blocks.erase(address) == 0) Fault("DosFreeMem of a block not held");
        return beneath.DosFreeMem(address);
    };
    Host.DosFindFirst = [](const char* spec, std::uintptr_t* handle, std::uint32_t attributes, void* buffer,
                           std::uint32_t size, std::uint32_t* count, std::uint32_t level) -> APIRET {
        const APIRET rc = beneath.DosFindFirst(spec, handle, attributes, buffer, size, count, level);
        if (rc == NO_ERROR) held.searches.insert(*handle);
        return rc;
    };
    Host.DosFindClose = [](std::uintptr_t handle) -> APIRET {
        held.searches.erase(handle);
        return beneath.DosFindClose(handle);
    };
    Host.DosOpen = [](const char* name, HFILE* handle, std::uint32_t* action, std::uint64_t size,
                      std::uint32_t attribute, std::uint32_t openFlags, std::uint32_t openMode, void* eaop) -> APIRET {
        const APIRET rc = beneath.DosOpen(name, handle, action, size, attribute, openFlags, openMode, eaop);
        if (rc == NO_ERROR) held.files.insert(*handle);
        return rc;
    };
    Host.DosClose = [](HFILE handle) -> APIRET {
        if (held.files.erase(handle) == 0) Fault("DosClose of a file not open");
        return beneath.DosClose(handle);
    };
    Host.PrfOpenProfile = [](HAB anchor, const char* name) -> HINI {
        const HINI handle = beneath.PrfOpenProfile(anchor, name);
        if (handle != 0) held.profiles.insert(handle);
        return handle;
    };
    Host.PrfCloseProfile = [](HINI handle) -> bool {
        held.profiles.erase(handle);
        return beneath.PrfCloseProfile(handle);
    };
    Host.WinInitialize = [](std::uint32_t options) -> HAB {
        const HAB anchor = beneath.WinInitialize(options);
        if (anchor != 0) held.anchors.insert(anchor);
        return anchor;
    };
    Host.WinTerminate = [](HAB anchor) -> bool {
        if (held.anchors.erase(anchor) == 0) Fault("WinTerminate of an anchor block not created");
        return beneath.WinTerminate(anchor);
    };
    Host.DosBeginHaltWatch = [] {
        held.haltWatches += 1;
        beneath.DosBeginHaltWatch();
    };
    Host.DosEndHaltWatch = [] {
        held.haltWatches -= 1;
        beneath.DosEndHaltWatch();
    };
}

// ---- the recording fakes: the clock, sleeping and pipe waits ----

std::vector<std::string> slept;

void InstallFakes() {
    Host.DosGetDateTime = [](DATETIME* now) -> APIRET {
        *now = DATETIME{};
        now->hours = 12;
        now->minutes = 34;
        now->seconds = 56;
        now->hundredths = 78;
        now->day = 1;
        now->month = 2;
        now->year = 2024;
        return NO_ERROR;
    };
    Host.DosSleep = [](std::uint64_t milliseconds) -> APIRET {
        slept.push_back("sleep " + std::to_string(milliseconds));
        return NO_ERROR;
    };
    // A pipe is there when its name ends in "ready"; any other waits out its time.
    Host.DosWaitNPipe = [](const char* name, std::uint32_t timeout) -> APIRET {
        slept.push_back("pipe " + std::to_string(timeout));
        return std::string_view(name).ends_with("ready") ? NO_ERROR : ERROR_SEM_TIMEOUT;
    };
    // What the drives are mounted from, and their labels.
    linux_host::MountTableSource = [](std::string& text) {
        text =
            "/dev/sda1 / ext4 rw 0 0\n"
            "/dev/sdb1 /tree/d ext4 rw 0 0\n"
            "server:/export /tree/net nfs4 rw 0 0\n"
            "/dev/sdc1 /tree/media\\040disk vfat rw 0 0\n";
        return true;
    };
    linux_host::LabelLinksSource = [](std::vector<linux_host::LabelLink>& links) {
        links = {{"DATA", "/dev/sdb1"}, {"MEDIA\\x20DISK", "/dev/sdc1"}};
        return true;
    };
}

// ---- the tree: made once, then put back before every run ----

struct Node {
    std::string path;  // below /tree; "" for /tree itself
    mode_t mode;
    std::string content;  // a file's bytes, a link's target
    std::vector<std::pair<std::string, std::string>> attributes;
    timespec mtime;
};

std::vector<Node> snapshot;  // parents before their children

constexpr const char* TreeRoot = "/tree";

std::string Full(const std::string& below) { return below.empty() ? TreeRoot : std::string(TreeRoot) + "/" + below; }

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "entry_fuzz: %s\n", what.c_str());
    std::abort();
}

void Snapshot(const std::string& below) {
    const std::string path = Full(below);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) Die("cannot look at " + path);
    Node node{below, st.st_mode, {}, {}, st.st_mtim};
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = readlink(path.c_str(), target, sizeof target);
        if (n > 0) node.content.assign(target, static_cast<std::size_t>(n));
        snapshot.push_back(node);
        return;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return;  // sockets and the like are not kept
    char names[4096];
    const ssize_t listed = llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t i = 0; i < listed; i += static_cast<ssize_t>(std::strlen(names + i)) + 1) {
        char value[65536];
        const ssize_t n = lgetxattr(path.c_str(), names + i, value, sizeof value);
        if (n >= 0) node.attributes.emplace_back(names + i, std::string(value, static_cast<std::size_t>(n)));
    }
    if (S_ISREG(st.st_mode)) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char chunk[65536];
        for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0;)
            node.content.append(chunk, static_cast<std::size_t>(n));
        if (fd >= 0) close(fd);
        snapshot.push_back(node);
        return;
    }
    snapshot.push_back(node);
    std::vector<std::string> children;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) children.push_back(e->d_name);
        closedir(dir);
    }
    for (const std::string& child : children) Snapshot(below.empty() ? child : below + "/" + child);
}

// Removes everything below the directory `fd`, making each directory
// writable first (an attribute change may have made one read-only).
void Empty(int fd) {
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            fchmodat(dirfd(dir), name.c_str(), 0700, 0);
            const int inner = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) Empty(inner);
            unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(dirfd(dir), name.c_str(), 0);
        }
    }
    closedir(dir);
}

void SetTimes(const std::string& path, const timespec& mtime) {
    const timespec times[2] = {mtime, mtime};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void Restore() {
    chmod(TreeRoot, 0755);
    const int root = open(TreeRoot, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) Die("the tree is gone");
    Empty(root);
    for (const Node& n : snapshot) {
        const std::string path = Full(n.path);
        if (S_ISLNK(n.mode)) {
            if (symlink(n.content.c_str(), path.c_str()) != 0) Die("cannot remake " + path);
            continue;
        }
        if (S_ISDIR(n.mode)) {
            if (!n.path.empty() && mkdir(path.c_str(), 0700) != 0) Die("cannot remake " + path);
            for (const auto& [name, value] : n.attributes)
                lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0);
            continue;
        }
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) Die("cannot remake " + path);
        if (!n.content.empty() &&
            write(fd, n.content.data(), n.content.size()) != static_cast<ssize_t>(n.content.size()))
            Die("cannot fill " + path);
        for (const auto& [name, value] : n.attributes) fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);
        fchmod(fd, n.mode & 07777);
        close(fd);
    }
    // Modes and times last, the deepest first, so that filling a folder
    // changes neither.
    for (auto n = snapshot.rbegin(); n != snapshot.rend(); ++n) {
        if (S_ISDIR(n->mode)) chmod(Full(n->path).c_str(), n->mode & 07777);
        SetTimes(Full(n->path), n->mtime);
    }
}

// ---- calling an entry ----

struct Outcome {
    ULONG code = 0;
    std::string result;
    bool newBuffer = false;
};

std::set<int> OpenDescriptors() {
    std::set<int> open;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const int top = limit.rlim_cur < 4096 ? static_cast<int>(limit.rlim_cur) : 4096;
    for (int fd = 0; fd < top; ++fd)
        if (fcntl(fd, F_GETFD) >= 0) open.insert(fd);
    return open;
}

// Calls the entry the way the interpreter does: each present argument in a
// buffer of exactly its length and a NUL, the argument vector exactly as
// long as the count, the result buffer exactly its 256 bytes.
Outcome Invoke(RexxFunctionHandler* entry, const std::vector<Argument>& arguments) {
    std::vector<std::vector<char>> storage(arguments.size());
    RXSTRING* argv = new RXSTRING[arguments.size()];
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i].omitted) {
            argv[i] = {0, nullptr};
            continue;
        }
        storage[i].assign(arguments[i].bytes.begin(), arguments[i].bytes.end());
        storage[i].push_back(0);
        argv[i] = {arguments[i].bytes.size(), storage[i].data()};
    }
    char* supplied = new char[SuppliedSize];
    std::memset(supplied, 0x7F, SuppliedSize);
    RXSTRING result{SuppliedSize, supplied};
    Outcome out;
    out.code = entry("FUZZ", arguments.size(), argv, "SESSION", &result);
    out.newBuffer = result.strptr != supplied;
    if (result.strptr == nullptr) Die("the result has no buffer");
    if (!out.newBuffer && result.strlength > SuppliedSize) Die("the result is longer than the supplied buffer");
    if (out.newBuffer) {
        const auto block = held.blocks.find(result.strptr);
        if (block == held.blocks.end()) Die("the result's new buffer is not from DosAllocMem");
        if (block->second != result.strlength) Die("the result's new buffer is not exactly its length");
        if (result.strlength <= SuppliedSize) Die("a new buffer for a result that fits the supplied one");
    }
    if (out.code == VALID_ROUTINE) out.result.assign(result.strptr, result.strlength);
    if (out.newBuffer) {
        held.blocks.erase(result.strptr);
        beneath.DosFreeMem(result.strptr);
    }
    delete[] supplied;
    delete[] argv;
    return out;
}

// The one-character results each function gives; null where its result is
// free text (a key, screen characters, a value, a message, a name).
const char* OneCharacterResults(std::string_view function) {
    static const std::map<std::string_view, const char*> table = {
        {"SysCls", "0"},
        {"SysCurState", "0"},
        {"SysSleep", "0"},
        {"SysFileTree", "0"},
        {"SysFileSearch", "03"},
        // Host return codes of one digit.
        {"SysFileDelete", "023568"},
        {"SysMkDir", "023568"},
        {"SysRmDir", "023568"},
        {"SysGetEA", "023568"},
        {"SysPutEA", "023568"},
        {"SysWaitNamedPipe", "023568"},
        {"SysSetIcon", "01"},
        {"SysRegisterObjectClass", "01"},
        {"SysDeregisterObjectClass", "01"},
        {"SysCreateObject", "01"},
        {"SysSetObjectData", "01"},
        {"SysDestroyObject", "01"},
        {"SysQueryClassList", "0123456789"},
        {"SysDriveInfo", ""},
        {"SysDriveMap", ""},
        {"SysCurPos", ""},
        {"SysTextScreenSize", ""},
        {"SysVeskVer", ""},
        {"SysLoadFuncs", ""},
        {"SysDropFuncs", ""},
    };
    const auto found = table.find(function);
    return found == table.end() ? nullptr : found->second;
}

bool AssignsStem(std::string_view function) {
    return function == "SysFileTree" || function == "SysFileSearch" || function == "SysIni" ||
           function == "SysQueryClassList";
}

std::string Printable(std::string_view bytes) {
    std::string out;
    for (const unsigned char c : bytes.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (bytes.size() > 200) out += "...";
    return out;
}

std::string Describe(const PlannedCall& call) {
    std::string out = FunctionTable[call.function].registeredName;
    out += "(";
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        if (i > 0) out += ", ";
        out += call.arguments[i].omitted ? "<omitted>" : "'" + Printable(call.arguments[i].bytes) + "'";
    }
    return out + ")";
}

// The assignments of a stem function: STEM.1 to STEM.n in order, then, when
// assigned, STEM.0 = n.
std::string StemFault(const std::vector<fake::Assignment>& assignments) {
    if (assignments.empty()) return {};
    const std::string& first = assignments.front().name;
    const std::size_t dot = first.rfind('.');
    if (dot == std::string::npos) return "an element without a stem: " + first;
    const std::string stem = first.substr(0, dot + 1);
    std::size_t elements = 0;
    for (std::size_t i = 0; i < assignments.size(); ++i) {
        const fake::Assignment& a = assignments[i];
        if (a.name == stem + "0") {
            if (i + 1 != assignments.size()) return "STEM.0 is not the last assignment";
            if (a.value != std::to_string(elements))
                return "STEM.0 is " + a.value + " after " + std::to_string(elements) + " elements";
            return {};
        }
        if (a.name != stem + std::to_string(elements + 1)) return "element " + a.name + " out of order";
        elements += 1;
    }
    return {};
}

struct Transcript {
    std::vector<std::string> lines;
};

void CheckAndRecord(const PlannedCall& call, Transcript& transcript) {
    const FunctionEntry& function = FunctionTable[call.function];
    const std::string name = function.registeredName;
    fake::Interpreter& rexx = fake::Rexx();
    rexx.Reset();
    static int refused;
    refused = 0;
    if (call.refuseMode != 0) {
        const int mode = call.refuseMode, at = call.refuseAt;
        rexx.refuse = [mode, at](const std::string&) {
            const int n = fake::Rexx().poolCalls;
            const bool no = mode == 1 ? n == at : n >= at;
            refused += no ? 1 : 0;
            return no;
        };
    }
    held = Holdings{};
    held.failAllocation = call.failAllocation;
    slept.clear();

    linux_host::CloseIdleProfiles();
    const std::set<int> before = OpenDescriptors();

    host_log::Log log;
    Outcome out;
    {
        host_log::Scope scope(log);
        out = Invoke(function.entry, call.arguments);
    }

    auto broken = [&](const std::string& rule) {
        std::fprintf(stderr, "entry_fuzz: %s\n  call: %s\n  code %lu, result '%s'\n", rule.c_str(),
                     Describe(call).c_str(), out.code, Printable(out.result).c_str());
        for (const std::string& line : log.calls) std::fprintf(stderr, "  host: %s\n", line.c_str());
        std::abort();
    };

    if (out.code != VALID_ROUTINE && out.code != INVALID_ROUTINE) broken("a return code other than 0 or 40");
    // A call invalid by its arguments asks the host for nothing but the
    // trace's one line, which says why; a call ended by a refused name says
    // why last.
    const auto traced = [&](const std::string& line) {
        return line.starts_with("DosTrace(\"") && line.ends_with(", 0)");
    };
    if (out.code == INVALID_ROUTINE && refused == 0 && (log.calls.size() != 1 || !traced(log.calls.front())))
        broken("a call invalid by its arguments made host calls other than one line of the trace");
    if (out.code == INVALID_ROUTINE && refused != 0 && (log.calls.empty() || !traced(log.calls.back())))
        broken("a call ended by a refused name did not say why");
    if (!held.faults.empty()) broken(held.faults.front());
    if (!held.blocks.empty()) broken("memory from DosAllocMem was not freed");
    if (!held.searches.empty()) broken("a search was not closed");
    if (!held.files.empty()) broken("a file was not closed");
    if (!held.profiles.empty()) broken("a profile was not closed");
    if (!held.anchors.empty()) broken("an anchor block was not released");
    if (held.haltWatches != 0) broken("the halt watch was not ended");
    if (linux_host::HardErrorsDisabled()) broken("hard errors were left off");

    linux_host::CloseIdleProfiles();
    if (OpenDescriptors() != before) broken("the open descriptors changed");

    if (out.code == VALID_ROUTINE && out.result.size() == 1) {
        const char* allowed = OneCharacterResults(name);
        if (allowed != nullptr && std::strchr(allowed, out.result[0]) == nullptr)
            broken("a one-character result the function does not give");
    }
    if (AssignsStem(name))
        if (const std::string fault = StemFault(rexx.assignments); !fault.empty()) broken(fault);

    transcript.lines.push_back(Describe(call) + " -> " + std::to_string(out.code) + " '" + Printable(out.result) + "'" +
                               (out.newBuffer ? " (new buffer)" : ""));
    for (const fake::Assignment& a : rexx.assignments)
        transcript.lines.push_back("  " + Printable(a.name) + " = '" + Printable(a.value) + "'");
    for (const std::string& line : log.calls) transcript.lines.push_back("  " + line);
    for (const std::string& line : slept) transcript.lines.push_back("  " + line);
}

Transcript Run(const Plan& plan) {
    Restore();
    Transcript transcript;
    fake::ConsoleSwap console;
    fake::TheConsole().Type(plan.keys);
    for (const PlannedCall& call : plan.calls) CheckAndRecord(call, transcript);
    return transcript;
}

// ---- the fixture ----

void Make(const std::string& below, std::string_view content, mode_t mode = 0644) {
    const std::string path = Full(below);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        Die("cannot make " + path);
    fchmod(fd, mode);
    close(fd);
}

void Folder(const std::string& below) {
    if (mkdir(Full(below).c_str(), 0755) != 0) Die("cannot make " + Full(below));
}

void Setup(RexxFunctionHandler* entry, const std::vector<fake::Arg>& arguments, const std::string& expected) {
    const fake::CallResult r = fake::Call(entry, arguments);
    if (r.code != 0 || r.text != expected) Die("the fixture call with " + *arguments[1] + " gave '" + r.text + "'");
}

void MakeFixture() {
    // A tree an earlier process of the same run left (libFuzzer's merge runs
    // the target again) is emptied first.
    chmod(TreeRoot, 0755);
    if (const int root = open(TreeRoot, O_RDONLY | O_DIRECTORY | O_CLOEXEC); root >= 0) Empty(root);
    for (const char* folder : {"home", "home/Desktop", "config", "data", "run", "d", "net", "media disk", "dir1",
                               "dir1/sub", "dir1/empty", "dir2", "away"})
        Folder(folder);
    Make("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    Make("a.txt", "first line\r\nSecond Line\nthird line with a target\rlast\x1a after the end");
    Make("b.txt", std::string("nul\0inside a line\nline two\n", 26));
    Make("empty.txt", "");
    Make("dir1/x.dat", "data");
    Make("dir1/.hidden", "h");
    Make("dir1/sub/deep.txt", "deep target\n");
    Make("dir2/ro.txt", "read only", 0444);
    Make("d/on-d.txt", "on drive D\n");
    if (symlink("dir1", Full("link").c_str()) != 0 || symlink("nowhere", Full("dangling").c_str()) != 0)
        Die("cannot make the links");
    // The library's own state: a profile, attributes, desktop objects, a class.
    Setup(SYSINI, {"USER", "App", "Key", "Value"}, "");
    Setup(SYSINI, {"USER", "App", "Other", "Second value"}, "");
    Setup(SYSINI, {"USER", "Second", "Key", std::string(300, 'v')}, "");
    Setup(SYSINI, {"/tree/system.ini", "System", "Key", "in the system profile"}, "");
    Setup(SYSPUTEA, {"a.txt", "comment", "a comment"}, "0");
    Setup(SYSPUTEA, {"dir1/x.dat", ".TYPE", std::string("\xFD\xFF\x04\x00text", 8)}, "0");
    Setup(SYSFILETREE, {"dir1\\x.dat", "files", "F", "*", "+*+**"}, "0");
    Setup(SYSCREATEOBJECT, {"Application", "Editor", "<DESKTOP>", "Exec=nano;OBJECTID=<EDITOR>"}, "1");
    Setup(SYSCREATEOBJECT, {"Link", "Example", "<DESKTOP>", "URL=https://example.org/;OBJECTID=<EXAMPLE>"}, "1");
    Setup(SYSCREATEOBJECT, {"Folder", "Things", "/tree/away", "OBJECTID=<THINGS>"}, "1");
    Setup(SYSREGISTEROBJECTCLASS, {"MyClass", "mymod"}, "1");
    linux_host::CloseIdleProfiles();
}

bool inside = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* sandbox = std::getenv("VORMELAK_FUZZ_SANDBOX");
    if (sandbox == nullptr || getuid() == 0 || geteuid() == 0 || access("/tree", W_OK) != 0) {
        std::fprintf(stderr,
                     "entry_fuzz runs only inside its sandbox, as an unprivileged user with its tree at /tree:\n"
                     "  tests/fuzz/run.sh entry SECONDS\n");
        std::exit(2);
    }
    inside = true;
    setenv("HOME", "/tree/home", 1);
    setenv("XDG_CONFIG_HOME", "/tree/config", 1);
    setenv("XDG_DATA_HOME", "/tree/data", 1);
    setenv("XDG_RUNTIME_DIR", "/tree/run", 1);
    setenv("VORMELAK_DRIVES", "C=/tree;D=/tree/d;E=/tree/net;F=/tree/media disk", 1);
    setenv("VORMELAK_SYSTEM_PROFILE", "/tree/system.ini", 1);
    setenv("TZ", "UTC", 1);
    setenv("LANG", "C", 1);
    for (const char* name : {"VORMELAK_USER_PROFILE", "TMUX", "TMUX_PANE", "NLSPATH", "LC_ALL", "LC_MESSAGES"})
        unsetenv(name);
    if (chdir(TreeRoot) != 0) Die("cannot enter the tree");
    InstallFakes();
    InstallCounting();
    MakeFixture();
    Snapshot("");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!inside) std::abort();
    const Plan plan = ReadPlan(data, size);
    const Transcript first = Run(plan);
    const Transcript second = Run(plan);
    if (first.lines != second.lines) {
        std::size_t i = 0;
        while (i < first.lines.size() && i < second.lines.size() && first.lines[i] == second.lines[i]) ++i;
        std::fprintf(stderr, "entry_fuzz: the same input ran twice gave different transcripts at line %zu\n", i);
        for (std::size_t k = 0; k < first.lines.size() && k <= i; ++k)
            std::fprintf(stderr, "  first:  %s\n", first.lines[k].c_str());
        if (i < second.lines.size()) std::fprintf(stderr, "  second: %s\n", second.lines[i].c_str());
        std::abort();
    }
    return 0;
}
