// SPDX-License-Identifier: MIT
// The faults of the system-call table and the raw sources: a wrapper per
// entry that counts its calls and fails the ones its plan (or a sweep) names.
#include "support/system_call_faults.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/console/vio_text.h"
#include "host/linux/files/dos_drives.h"
#include "support/fault_plan.h"

namespace linux_host {

namespace {

// The entry a fault is set on: a row of the table, or a raw source.
template <auto Entry>
auto& EntryOf() {
    if constexpr (std::is_member_object_pointer_v<decltype(Entry)>) return Sys.*Entry;
    else return *Entry;
}

// Whether an entry can fail (getuid cannot).
template <typename Result>
constexpr bool CanFail = std::is_pointer_v<Result> || std::is_same_v<Result, bool> || std::is_signed_v<Result>;

// What a row of the table says of its call, besides its name.
enum Trait : unsigned {
    // A signal handler can interrupt it on Linux (EINTR): reads and writes of
    // slow files, opens that wait (a FIFO, a network file system), locks,
    // waits, sleeps, socket transfers and the network file systems' queries.
    Interruptible = 1,
    // It cannot fail on Linux with the arguments the host gives it (valid
    // signals, masks and clocks): a sweep leaves it out.
    NeverFailsHere = 2,
    // It fails by giving the error number itself, not -1 with errno set.
    GivesErrorNumber = 4,
    // It fails by giving 0 (dladdr).
    GivesZero = 8,
    // It takes effect even when it fails: close releases the descriptor on
    // Linux, so a failing close does so too; every other failing call does
    // nothing.
    TakesEffectWhenFailing = 16,
};

template <typename... Named>
constexpr unsigned TraitsOf(Named... traits) {
    return (0u | ... | static_cast<unsigned>(traits));
}

template <unsigned Traits, typename Result>
Result Failure(int error) {
    if constexpr ((Traits & GivesErrorNumber) != 0) return error;
    else if constexpr ((Traits & GivesZero) != 0) return 0;
    else if constexpr (std::is_pointer_v<Result>) return nullptr;
    else if constexpr (std::is_same_v<Result, bool>) return false;
    else return static_cast<Result>(-1);
}

// The fault wrapper of one entry: counts the calls and fails those its plan
// (or a sweep) says, passing the others to the entry it stands in front of.
template <auto Member, unsigned Traits, typename Call = std::remove_cvref_t<decltype(EntryOf<Member>())>>
struct Faulty;

template <auto Member, unsigned Traits, typename Result, typename... Args>
struct Faulty<Member, Traits, Result (*)(Args...)> {
    static inline Result (*through)(Args...) = nullptr;
    static inline FaultPlan plan;
    static inline const char* name = "";

    static Result Call(Args... args) {
        const bool planned = plan.Fires();
        const bool swept = (Traits & NeverFailsHere) == 0 && Sweep().Fires(name, (Traits & Interruptible) != 0);
        if (planned || swept) {
            if constexpr ((Traits & TakesEffectWhenFailing) != 0) through(args...);
            const int error = planned ? plan.error.load() : Sweep().plan.error.load();
            errno = error;
            return Failure<Traits, Result>(error);
        }
        return through(args...);
    }
    // Puts the wrapper in front of the entry as it stands.
    static bool Attach(const char* entry) {
        if constexpr (!CanFail<Result>) {
            return false;
        } else {
            name = entry;
            if (EntryOf<Member>() != &Call) through = EntryOf<Member>();
            EntryOf<Member>() = &Call;
            return true;
        }
    }
    static bool Install(const char* entry, unsigned nth, int error, unsigned times) {
        if (!Attach(entry)) return false;
        plan.Arm(nth, error, times);
        return true;
    }
    // Takes the wrapper away once neither its plan nor a sweep needs it.
    static void Clear() {
        plan.Disarm();
        if (!Sweep().plan.armed.load() && EntryOf<Member>() == &Call) EntryOf<Member>() = through;
    }
};

struct Slot {
    const char* name;
    void (*restore)();
    bool (*attach)(const char* name);
    bool (*install)(const char* name, unsigned nth, int error, unsigned times);
    void (*clear)();
    FaultPlan* plan;
};

template <auto Member>
void RestoreTableEntry() {
    Sys.*Member = LinuxSystemCalls.*Member;
}

template <auto Source, auto Shipped>
void RestoreSource() {
    *Source = Shipped;
}

template <auto Member, unsigned Traits>
constexpr Slot SlotOf(const char* name, void (*restore)()) {
    using Wrapper = Faulty<Member, Traits>;
    return {name, restore, &Wrapper::Attach, &Wrapper::Install, &Wrapper::Clear, &Wrapper::plan};
}

// A row of the table: the field, then the traits of its call, if any.
#define SLOT(field, ...) \
    SlotOf<&SystemCalls::field, TraitsOf(__VA_ARGS__)>(#field, &RestoreTableEntry<&SystemCalls::field>)
#define SOURCE(variable, shipped) SlotOf<&variable, 0>(#shipped, &RestoreSource<&variable, &shipped>)
constexpr Slot Slots[] = {
    // clang-format off
    // Files.
    SLOT(openat, Interruptible),
    SLOT(close, TakesEffectWhenFailing),
    SLOT(read, Interruptible),
    SLOT(write, Interruptible),
    SLOT(pwrite, Interruptible),
    SLOT(fstat),
    SLOT(fstatat),
    SLOT(statx),
    SLOT(statvfs, Interruptible),
    SLOT(faccessat),
    SLOT(fcntl),
    SLOT(fcntl_lock),
    SLOT(flock, Interruptible),
    SLOT(ftruncate, Interruptible),
    SLOT(fsync),
    SLOT(fchmod),
    SLOT(fchmodat),
    SLOT(pipe2),
    SLOT(poll, Interruptible),
    // Directories and names.
    SLOT(getdents64),
    SLOT(mkdirat),
    SLOT(unlinkat),
    SLOT(renameat),
    SLOT(renameat2),
    SLOT(linkat),
    SLOT(readlinkat),
    SLOT(getcwd),
    SLOT(realpath),
    // Extended attributes.
    SLOT(fgetxattr),
    SLOT(fsetxattr),
    SLOT(fremovexattr),
    SLOT(flistxattr),
    SLOT(getxattr),
    SLOT(getxattrat),
    // Time.
    SLOT(clock_gettime, NeverFailsHere),
    SLOT(clock_nanosleep, Interruptible, GivesErrorNumber),
    // Processes and signals.
    SLOT(getpid, NeverFailsHere),
    SLOT(gettid, NeverFailsHere),
    SLOT(getuid),
    SLOT(getpwuid),
    SLOT(uname, NeverFailsHere),
    SLOT(dladdr, GivesZero),
    SLOT(sigaction, NeverFailsHere),
    SLOT(sigpending, NeverFailsHere),
    SLOT(pthread_sigmask, NeverFailsHere, GivesErrorNumber),
    SLOT(raise, NeverFailsHere),
    SLOT(kill),
    SLOT(posix_spawnp, GivesErrorNumber),
    SLOT(waitpid, Interruptible),
    SLOT(pidfd_open),
    // The terminal.
    SLOT(tcgetattr),
    SLOT(tcsetattr, Interruptible),
    SLOT(ioctl),
    // Sockets.
    SLOT(socket),
    SLOT(sendto, Interruptible),
    SLOT(recvfrom, Interruptible),
    // The raw sources, after the table's rows.
    SOURCE(MountTableSource, ReadMountTable),
    SOURCE(LabelLinksSource, ReadLabelLinks),
    SOURCE(VirtualConsoleSource, ReadVirtualConsole),
    // clang-format on
};
#undef SLOT
#undef SOURCE
constexpr std::size_t TableRows = sizeof Slots / sizeof Slots[0] - 3;

// Every entry is a function pointer, so the table is exactly as many of them.
using AnySystemCall = void (*)();
static_assert(sizeof(SystemCalls) == TableRows * sizeof(AnySystemCall),
              "every entry of SystemCalls has a row in Slots");

constexpr auto Names = [] {
    std::array<const char*, TableRows> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = Slots[i].name;
    return names;
}();

const Slot* Find(std::string_view name) {
    for (const Slot& s : Slots)
        if (name == s.name) return &s;
    return nullptr;
}

}  // namespace

bool RestoreSystemCall(std::string_view name) {
    if (name.empty()) {
        Sys = LinuxSystemCalls;
        for (std::size_t i = TableRows; i < sizeof Slots / sizeof Slots[0]; ++i) Slots[i].restore();
        return true;
    }
    const Slot* s = Find(name);
    if (s == nullptr) return false;
    s->restore();
    return true;
}

std::span<const char* const> SystemCallNames() { return Names; }

bool FailSystemCall(std::string_view name, unsigned nth, int error, unsigned times) {
    const Slot* s = Find(name);
    return s != nullptr && s->install(s->name, nth, error, times);
}

unsigned SystemCallsCounted(std::string_view name) {
    const Slot* s = Find(name);
    return s == nullptr ? 0 : s->plan->calls.load();
}

unsigned SystemCallsFailed(std::string_view name) {
    const Slot* s = Find(name);
    return s == nullptr ? 0 : s->plan->failed.load();
}

void ClearSystemCallFault(std::string_view name) {
    if (const Slot* s = Find(name)) s->clear();
}

SweepPlan& Sweep() {
    static SweepPlan sweep;
    return sweep;
}

void BeginFaultSweep(unsigned nth, int error, int (*profileCode)(const char* method, int error)) {
    SweepPlan& sweep = Sweep();
    sweep.plan.Disarm();
    sweep.interruptedOnly.store(error == EINTR);
    sweep.profileCode.store(profileCode);
    sweep.failedAt.store(nullptr);
    for (const Slot& s : Slots) s.attach(s.name);
    sweep.plan.Arm(nth, error, 1);
}

void EndFaultSweep() {
    Sweep().plan.Disarm();
    for (const Slot& s : Slots)
        if (!s.plan->armed.load()) s.clear();
}

unsigned SweptCalls() { return Sweep().plan.calls.load(); }

unsigned SweptFailures() { return Sweep().plan.failed.load(); }

const char* SweptFailure() {
    const char* name = Sweep().failedAt.load();
    return name != nullptr ? name : "";
}

}  // namespace linux_host
