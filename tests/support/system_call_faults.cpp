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

// How an entry says it failed: most give -1 (a null pointer, false) with
// errno set; a few give the error number itself, and dladdr gives 0.
template <auto Member>
constexpr bool GivesErrorNumber = false;
template <>
constexpr bool GivesErrorNumber<&SystemCalls::clock_nanosleep> = true;
template <>
constexpr bool GivesErrorNumber<&SystemCalls::pthread_sigmask> = true;
template <>
constexpr bool GivesErrorNumber<&SystemCalls::posix_spawnp> = true;
template <auto Member>
constexpr bool GivesZero = false;
template <>
constexpr bool GivesZero<&SystemCalls::dladdr> = true;

template <auto Member, typename Result>
Result Failure(int error) {
    if constexpr (GivesErrorNumber<Member>) return error;
    else if constexpr (GivesZero<Member>) return 0;
    else if constexpr (std::is_pointer_v<Result>) return nullptr;
    else if constexpr (std::is_same_v<Result, bool>) return false;
    else return static_cast<Result>(-1);
}

// close releases the descriptor on Linux even when it fails, so a failing
// close does so too; every other failing call does nothing.
template <auto Member>
constexpr bool TakesEffectWhenFailing = false;
template <>
constexpr bool TakesEffectWhenFailing<&SystemCalls::close> = true;

// The calls a signal handler can interrupt on Linux (EINTR): reads and writes
// of slow files, opens that wait (a FIFO, a network file system), locks,
// waits, sleeps, socket transfers and the network file systems' queries.
template <auto Member>
constexpr bool Interruptible = false;
template <>
constexpr bool Interruptible<&SystemCalls::openat> = true;
template <>
constexpr bool Interruptible<&SystemCalls::read> = true;
template <>
constexpr bool Interruptible<&SystemCalls::write> = true;
template <>
constexpr bool Interruptible<&SystemCalls::flock> = true;
template <>
constexpr bool Interruptible<&SystemCalls::pwrite> = true;
template <>
constexpr bool Interruptible<&SystemCalls::ftruncate> = true;
template <>
constexpr bool Interruptible<&SystemCalls::statvfs> = true;
template <>
constexpr bool Interruptible<&SystemCalls::clock_nanosleep> = true;
template <>
constexpr bool Interruptible<&SystemCalls::poll> = true;
template <>
constexpr bool Interruptible<&SystemCalls::sendto> = true;
template <>
constexpr bool Interruptible<&SystemCalls::recvfrom> = true;
template <>
constexpr bool Interruptible<&SystemCalls::tcsetattr> = true;
template <>
constexpr bool Interruptible<&SystemCalls::waitpid> = true;

// The calls that cannot fail on Linux with the arguments the host gives them
// (valid signals, masks and clocks): a sweep leaves them out.
template <auto Member>
constexpr bool NeverFailsHere = false;
template <>
constexpr bool NeverFailsHere<&SystemCalls::sigaction> = true;
template <>
constexpr bool NeverFailsHere<&SystemCalls::pthread_sigmask> = true;
template <>
constexpr bool NeverFailsHere<&SystemCalls::raise> = true;
template <>
constexpr bool NeverFailsHere<&SystemCalls::getpid> = true;
template <>
constexpr bool NeverFailsHere<&SystemCalls::gettid> = true;
template <>
constexpr bool NeverFailsHere<&SystemCalls::sigpending> = true;
template <>
constexpr bool NeverFailsHere<&SystemCalls::clock_gettime> = true;
template <>
constexpr bool NeverFailsHere<&SystemCalls::uname> = true;

// The fault wrapper of one entry: counts the calls and fails those its plan
// (or a sweep) says, passing the others to the entry it stands in front of.
template <auto Member, typename Call = std::remove_cvref_t<decltype(EntryOf<Member>())>>
struct Faulty;

template <auto Member, typename Result, typename... Args>
struct Faulty<Member, Result (*)(Args...)> {
    static inline Result (*through)(Args...) = nullptr;
    static inline FaultPlan plan;
    static inline const char* name = "";

    static Result Call(Args... args) {
        const bool planned = plan.Fires();
        const bool swept = !NeverFailsHere<Member> && Sweep().Fires(name, Interruptible<Member>);
        if (planned || swept) {
            if constexpr (TakesEffectWhenFailing<Member>) through(args...);
            const int error = planned ? plan.error.load() : Sweep().plan.error.load();
            errno = error;
            return Failure<Member, Result>(error);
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

template <auto Member>
constexpr Slot SlotOf(const char* name, void (*restore)()) {
    using Wrapper = Faulty<Member>;
    return {name, restore, &Wrapper::Attach, &Wrapper::Install, &Wrapper::Clear, &Wrapper::plan};
}

#define SLOT(field)               SlotOf<&SystemCalls::field>(#field, &RestoreTableEntry<&SystemCalls::field>)
#define SOURCE(variable, shipped) SlotOf<&variable>(#shipped, &RestoreSource<&variable, &shipped>)
constexpr Slot Slots[] = {
    // clang-format off
    SLOT(openat),
    SLOT(close),
    SLOT(read),
    SLOT(write),
    SLOT(fstat),
    SLOT(fstatat),
    SLOT(fcntl),
    SLOT(flock),
    SLOT(ftruncate),
    SLOT(fchmod),
    SLOT(fchmodat),
    SLOT(getdents64),
    SLOT(mkdirat),
    SLOT(unlinkat),
    SLOT(renameat),
    SLOT(readlinkat),
    SLOT(getcwd),
    SLOT(realpath),
    SLOT(fgetxattr),
    SLOT(fsetxattr),
    SLOT(fremovexattr),
    SLOT(flistxattr),
    SLOT(getxattr),
    SLOT(getxattrat),
    SLOT(statvfs),
    SLOT(clock_gettime),
    SLOT(clock_nanosleep),
    SLOT(poll),
    SLOT(pipe2),
    SLOT(sigaction),
    SLOT(raise),
    SLOT(gettid),
    SLOT(sigpending),
    SLOT(getuid),
    SLOT(getpid),
    SLOT(getpwuid),
    SLOT(uname),
    SLOT(dladdr),
    SLOT(socket),
    SLOT(sendto),
    SLOT(recvfrom),
    SLOT(faccessat),
    SLOT(statx),
    SLOT(fsync),
    SLOT(pwrite),
    SLOT(linkat),
    SLOT(renameat2),
    SLOT(tcgetattr),
    SLOT(tcsetattr),
    SLOT(ioctl),
    SLOT(pthread_sigmask),
    SLOT(posix_spawnp),
    SLOT(waitpid),
    SLOT(kill),
    SLOT(pidfd_open),
    SLOT(fcntl_lock),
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
