// The system-call table as the library ships it, and its entries by name.
#include "host/linux/base/system_calls.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "host/linux/files/dos_drives.h"
#include "host/linux/files/dos_search.h"
#include "host/linux/base/fault_plan.h"
#include "host/linux/base/path_model.h"
#include "host/linux/console/vio_text.h"

namespace linux_host {

namespace {

// getxattrat is newer than the C library: its system call number and arguments.
constexpr long GetxattratNumber = 464;
struct XattrArgs {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};

ssize_t GetxattrAt(int directory, const char* path, int flags, const char* name, void* value, std::size_t size) {
    XattrArgs args{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
    return syscall(GetxattratNumber, directory, path, flags, name, &args, sizeof args);
}

// The calls that change a directory or an entry drop what the directory search
// keeps, whether they succeed or not (a failure may still have changed it).
template <typename Result>
Result Changed(Result result) {
    ForgetDirectoryCache();
    return result;
}

}  // namespace

constexpr SystemCalls LinuxSystemCalls = {
    .openat =
        [](int directory, const char* path, int flags, mode_t mode) {
            const int fd = ::openat(directory, path, flags, mode);
            return (flags & (O_CREAT | O_TRUNC)) != 0 ? Changed(fd) : fd;
        },
    .close = ::close,
    .read = ::read,
    .write = [](int fd, const void* buffer, std::size_t count) { return Changed(::write(fd, buffer, count)); },
    .fstat = ::fstat,
    .fstatat = ::fstatat,
    .fcntl = [](int fd, int command, long argument) { return ::fcntl(fd, command, argument); },
    .flock = ::flock,
    .ftruncate = [](int fd, off_t length) { return Changed(::ftruncate(fd, length)); },
    .fchmod = [](int fd, mode_t mode) { return Changed(::fchmod(fd, mode)); },
    .fchmodat = [](int directory, const char* path, mode_t mode,
                   int flags) { return Changed(::fchmodat(directory, path, mode, flags)); },

    .getdents64 = [](int fd, void* buffer,
                     std::size_t size) { return static_cast<ssize_t>(syscall(SYS_getdents64, fd, buffer, size)); },
    .mkdirat = [](int directory, const char* path, mode_t mode) { return Changed(::mkdirat(directory, path, mode)); },
    .unlinkat = [](int directory, const char* path, int flags) { return Changed(::unlinkat(directory, path, flags)); },
    .renameat = [](int fromDirectory, const char* from, int toDirectory,
                   const char* to) { return Changed(::renameat(fromDirectory, from, toDirectory, to)); },
    .readlinkat = ::readlinkat,
    .getcwd = ::getcwd,
    .realpath = ::realpath,

    .fgetxattr = ::fgetxattr,
    .fsetxattr = [](int fd, const char* name, const void* value, std::size_t size,
                    int flags) { return Changed(::fsetxattr(fd, name, value, size, flags)); },
    .fremovexattr = [](int fd, const char* name) { return Changed(::fremovexattr(fd, name)); },
    .flistxattr = ::flistxattr,
    .getxattr = ::getxattr,
    .getxattrat = GetxattrAt,

    .statvfs = ::statvfs,
    .clock_gettime = ::clock_gettime,
    .clock_nanosleep = ::clock_nanosleep,
    .poll = ::poll,
    .pipe2 = ::pipe2,
    .sigaction = ::sigaction,
    .raise = ::raise,
    .getuid = ::getuid,
    .getpid = ::getpid,
    .getpwuid = ::getpwuid,

    .catopen = ::catopen,
    .catgets = ::catgets,
    .catclose = ::catclose,
    .uname = ::uname,
    .dladdr = [](const void* address, Dl_info* info) { return ::dladdr(address, info); },
    .socket = ::socket,
    .sendto = ::sendto,
    .recvfrom = ::recvfrom,
    .faccessat = ::faccessat,
    .statx = ::statx,
    .fsync = ::fsync,
    .linkat = [](int fromDirectory, const char* from, int toDirectory, const char* to,
                 int flags) { return Changed(::linkat(fromDirectory, from, toDirectory, to, flags)); },
    .renameat2 = [](int fromDirectory, const char* from, int toDirectory, const char* to,
                    unsigned flags) { return Changed(::renameat2(fromDirectory, from, toDirectory, to, flags)); },
    .tcgetattr = ::tcgetattr,
    .tcsetattr = ::tcsetattr,
    .ioctl = [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); },
    .pthread_sigmask = ::pthread_sigmask,
    .posix_spawnp = ::posix_spawnp,
    .waitpid = ::waitpid,
    .kill = ::kill,
    .ReadVirtualConsole = ReadVirtualConsole,
    .fcntl_lock = [](int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); },

    .ReadMountTable = ReadMountTable,
    .ReadLabelLinks = ReadLabelLinks,
};

constinit SystemCalls Sys = LinuxSystemCalls;

namespace {

// Whether an entry can fail (getuid cannot).
template <typename Result>
constexpr bool CanFail = std::is_pointer_v<Result> || std::is_same_v<Result, bool> || std::is_signed_v<Result>;

// How an entry says it failed: most give -1 (a null pointer, false) with
// errno set; a few give the error number itself, dladdr gives 0 and catopen
// the catalog -1.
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
template <auto Member>
constexpr bool GivesMinusOnePointer = false;
template <>
constexpr bool GivesMinusOnePointer<&SystemCalls::catopen> = true;

template <auto Member, typename Result>
Result Failure(int error) {
    if constexpr (GivesErrorNumber<Member>) return error;
    else if constexpr (GivesZero<Member>) return 0;
    else if constexpr (GivesMinusOnePointer<Member>) return reinterpret_cast<Result>(-1);
    else if constexpr (std::is_pointer_v<Result>) return nullptr;
    else if constexpr (std::is_same_v<Result, bool>) return false;
    else return static_cast<Result>(-1);
}

// close releases the descriptor on Linux even when it fails, and catclose
// frees a catalog it was given whatever it reports, so a failing close or
// catclose does so too; every other failing call does nothing.
template <auto Member>
constexpr bool TakesEffectWhenFailing = false;
template <>
constexpr bool TakesEffectWhenFailing<&SystemCalls::close> = true;
template <>
constexpr bool TakesEffectWhenFailing<&SystemCalls::catclose> = true;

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
constexpr bool NeverFailsHere<&SystemCalls::clock_gettime> = true;
template <>
constexpr bool NeverFailsHere<&SystemCalls::uname> = true;

// The fault wrapper of one entry: counts the calls and fails those its plan
// (or a sweep) says, passing the others to the entry it stands in front of.
template <auto Member, typename Call = std::remove_cvref_t<decltype(std::declval<SystemCalls&>().*Member)>>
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
            if (Sys.*Member != &Call) through = Sys.*Member;
            Sys.*Member = &Call;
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
        if (!Sweep().plan.armed.load() && Sys.*Member == &Call) Sys.*Member = through;
    }
};

struct Slot {
    const char* name;
    std::size_t offset;
    bool (*attach)(const char* name);
    bool (*install)(const char* name, unsigned nth, int error, unsigned times);
    void (*clear)();
    FaultPlan* plan;
};

template <auto Member>
constexpr Slot SlotOf(const char* name, std::size_t offset) {
    using Wrapper = Faulty<Member>;
    return {name, offset, &Wrapper::Attach, &Wrapper::Install, &Wrapper::Clear, &Wrapper::plan};
}

#define SLOT(field) SlotOf<&SystemCalls::field>(#field, offsetof(SystemCalls, field))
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
    SLOT(getuid),
    SLOT(getpid),
    SLOT(getpwuid),
    SLOT(catopen),
    SLOT(catgets),
    SLOT(catclose),
    SLOT(uname),
    SLOT(dladdr),
    SLOT(socket),
    SLOT(sendto),
    SLOT(recvfrom),
    SLOT(faccessat),
    SLOT(statx),
    SLOT(fsync),
    SLOT(linkat),
    SLOT(renameat2),
    SLOT(tcgetattr),
    SLOT(tcsetattr),
    SLOT(ioctl),
    SLOT(pthread_sigmask),
    SLOT(posix_spawnp),
    SLOT(waitpid),
    SLOT(kill),
    SLOT(ReadVirtualConsole),
    SLOT(fcntl_lock),
    SLOT(ReadMountTable),
    SLOT(ReadLabelLinks),
    // clang-format on
};
#undef SLOT

// Every entry is a function pointer, so the table is exactly as many of them.
static_assert(sizeof(SystemCalls) == sizeof Slots / sizeof Slots[0] * sizeof(AnySystemCall),
              "every entry of SystemCalls has a row in Slots");

constexpr auto Names = [] {
    std::array<const char*, sizeof Slots / sizeof Slots[0]> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = Slots[i].name;
    return names;
}();

const Slot* Find(std::string_view name) {
    for (const Slot& s : Slots)
        if (name == s.name) return &s;
    return nullptr;
}

AnySystemCall Read(const SystemCalls& table, const Slot& s) {
    AnySystemCall call;
    std::memcpy(&call, reinterpret_cast<const char*>(&table) + s.offset, sizeof call);
    return call;
}

void Write(SystemCalls& table, const Slot& s, AnySystemCall call) {
    std::memcpy(reinterpret_cast<char*>(&table) + s.offset, &call, sizeof call);
}

}  // namespace

bool SetSystemCall(std::string_view name, AnySystemCall call) {
    const Slot* s = Find(name);
    if (s == nullptr) return false;
    Write(Sys, *s, call);
    return true;
}

AnySystemCall GetSystemCall(std::string_view name) {
    const Slot* s = Find(name);
    return s == nullptr ? nullptr : Read(Sys, *s);
}

bool RestoreSystemCall(std::string_view name) {
    if (name.empty()) {
        Sys = LinuxSystemCalls;
        return true;
    }
    const Slot* s = Find(name);
    if (s == nullptr) return false;
    Write(Sys, *s, Read(LinuxSystemCalls, *s));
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
