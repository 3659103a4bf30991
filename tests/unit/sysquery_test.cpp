// SPDX-License-Identifier: MIT
// SysVeskVer, SysSleep and SysWaitNamedPipe: the arguments they pass to the
// host, the version from the kernel's release, and sleeps that only a halt
// ends early.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "host/linux/system/dos_system.h"
#include "host/linux/system/system.h"
#include "host/system_records.h"
#include "support/fake_rexx.h"

// Checks the version, sleep and pipe-wait functions at two levels. The REXX entry points run
// through fake::Call, often with Host functions replaced by recorders that show which arguments
// arrive, and refused arguments give code 40. The linux_host functions beneath are called
// directly, with Sys calls replaced or with real signals sent to the sleeping thread. Replacements
// are lambdas without captures, so they share static locals with the test, which must be set
// before each call that reads them.
extern "C" RexxFunctionHandler SYSVESKVER, SYSSLEEP, SYSWAITNAMEDPIPE;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(SysVeskVer, PrintsMajorOverTenAndTwoMinorDigits) {
    fake::HostSwap swap;
    static std::uint32_t values[2];
    static std::uint32_t first, last, size;
    Host.DosQuerySysInfo = [](std::uint32_t f, std::uint32_t l, void* buffer, std::uint32_t s) -> APIRET {
        first = f, last = l, size = s;
        std::memcpy(buffer, values, sizeof values);
        return NO_ERROR;
    };
    struct Case {
        std::uint32_t major, minor;
        const char* text;
    };
    // The major number is divided by ten and the remainder dropped, so 45 and 7 print 4.07. The
    // minor number is padded to two digits but not cut, so 123 stays whole.
    for (const Case& c : {Case{20, 30, "2.30"}, Case{20, 0, "2.00"}, Case{20, 11, "2.11"}, Case{45, 7, "4.07"},
                          Case{60, 1, "6.01"}, Case{60, 123, "6.123"}}) {
        values[0] = c.major, values[1] = c.minor;
        const fake::CallResult r = fake::Call(SYSVESKVER, {});
        EXPECT_EQ(r.code, 0u);
        EXPECT_EQ(r.text, c.text);
    }
    // Both numbers are fetched in one query over a range, hence a buffer of two 4-byte values.
    EXPECT_EQ(first, QSV_VERSION_MAJOR);
    EXPECT_EQ(last, QSV_VERSION_MINOR);
    EXPECT_EQ(size, 8u);
    // An empty or omitted argument still counts as an argument, and the function accepts none.
    EXPECT_EQ(fake::Call(SYSVESKVER, {""}).code, 40u);
    EXPECT_EQ(fake::Call(SYSVESKVER, {fake::Omitted}).code, 40u);
}

TEST(DosQuerySysInfo, VersionsFromTheKernelRelease) {
    fake::HostSwap swap;
    static const char* release;
    linux_host::Sys.uname = [](struct utsname* name) {
        std::memset(name, 0, sizeof *name);
        // The copy stops one byte short of the field, and the cleared record supplies the ending
        // null.
        std::strncpy(name->release, release, sizeof name->release - 1);
        return 0;
    };
    struct Case {
        const char* release;
        std::uint32_t major, minor, revision;
        const char* printed;
    };
    // The major number is reported times ten, missing parts count as zero, and text after the
    // numbers is ignored. A release that starts with no number gives zeros throughout.
    const Case cases[] = {
        {"6.1.0-13-amd64", 60, 1, 0, "6.01"},
        {"6.12.3", 60, 12, 3, "6.12"},
        {"5.15.0-91-generic", 50, 15, 0, "5.15"},
        {"4.9", 40, 9, 0, "4.09"},
        {"7", 70, 0, 0, "7.00"},
        {"junk", 0, 0, 0, "0.00"},
    };
    for (const Case& c : cases) {
        release = c.release;
        // Filled with 99 so that a word left unwritten can't pass for a zero.
        std::uint32_t words[3] = {99, 99, 99};
        ASSERT_EQ(linux_host::DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_REVISION, words, sizeof words), NO_ERROR);
        EXPECT_EQ(words[0], c.major) << c.release;
        EXPECT_EQ(words[1], c.minor) << c.release;
        EXPECT_EQ(words[2], c.revision) << c.release;
        // DosQuerySysInfo is not replaced here, so the printed text has to follow the release
        // given above.
        EXPECT_EQ(fake::Call(SYSVESKVER, {}).text, c.printed) << c.release;
    }
    std::uint32_t words[2];
    // Two values need 8 bytes, and 4 are offered.
    EXPECT_EQ(linux_host::DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, words, 4), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(linux_host::DosQuerySysInfo(1, 1, words, sizeof words), ERROR_INVALID_PARAMETER);
    // A range whose first index lies above its last is refused.
    EXPECT_EQ(linux_host::DosQuerySysInfo(12, 11, words, sizeof words), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(linux_host::DosQuerySysInfo(11, 14, words, sizeof words), ERROR_INVALID_PARAMETER);
    // When uname fails, the function still returns a version text, made of zeros.
    linux_host::Sys.uname = [](struct utsname*) { return -1; };
    EXPECT_EQ(fake::Call(SYSVESKVER, {}).text, "0.00");
}

TEST(DosQuerySysInfo, TheRunningKernel) {
    struct utsname name;
    ASSERT_EQ(uname(&name), 0);
    const linux_host::KernelVersion v = linux_host::ParseKernelRelease(name.release);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%u.%02u", v.major, v.minor);
    EXPECT_EQ(fake::Call(SYSVESKVER, {}).text, expected);
    // rfind from position 0 tests for a prefix. The minor number is unpadded here, as the kernel
    // writes it: a release starting 6.1 prints as 6.01.
    EXPECT_EQ(std::string(name.release).rfind(std::to_string(v.major) + "." + std::to_string(v.minor), 0), 0u);
}

TEST(SysSleep, SecondsBecomeMillisecondsWithoutWrapping) {
    fake::HostSwap swap;
    static std::uint64_t asked;
    static int calls;
    Host.DosSleep = [](std::uint64_t ms) -> APIRET {
        asked = ms, ++calls;
        return NO_ERROR;
    };
    struct Case {
        const char* seconds;
        std::uint64_t ms;
    };
    // 4294968 seconds make 4294968000 ms, just above 2^32; kept in 32 bits, that would wrap to
    // 704.
    for (const Case& c : {Case{"0", 0}, Case{"5", 5000}, Case{"007", 7000}, Case{"4294968", 4294968000ull},
                          Case{"999999999", 999999999000ull}}) {
        const fake::CallResult r = fake::Call(SYSSLEEP, {c.seconds});
        EXPECT_EQ(r.code, 0u);
        EXPECT_EQ(r.text, "0");
        EXPECT_EQ(asked, c.ms) << c.seconds;
    }
    calls = 0;
    using A = std::vector<fake::Arg>;
    // Only plain digits are accepted: no sign, blank, fraction or exponent. Nine digits pass
    // above, while ten are refused here.
    for (const A& args :
         {A{}, A{"1", "1"}, A{fake::Omitted}, A{""}, A{"1.5"}, A{"-1"}, A{" 1"}, A{"1e3"}, A{"1234567890"}})
        EXPECT_EQ(fake::Call(SYSSLEEP, args).code, 40u);
    // Refused arguments must be caught before the host is asked to sleep.
    EXPECT_EQ(calls, 0);
}

TEST(SysWaitNamedPipe, TheTimeoutPassedOn) {
    fake::HostSwap swap;
    static std::string name;
    static std::uint32_t timeout;
    static int calls;
    Host.DosWaitNPipe = [](const char* n, std::uint32_t t) -> APIRET {
        name = n, timeout = t, ++calls;
        // A code other than zero shows that the host's result comes back as text, here 121.
        return ERROR_SEM_TIMEOUT;
    };
    using A = std::vector<fake::Arg>;
    struct Case {
        A args;
        std::uint32_t timeout;
    };
    // Leaving the timeout out selects the default wait, and -1 an indefinite one. Other values
    // pass through as milliseconds, with -0 read as 0.
    for (const Case& c : {Case{{"\\PIPE\\x"}, NP_DEFAULT_WAIT}, Case{{"p", "0"}, 0},
                          Case{{"p", "-1"}, NP_INDEFINITE_WAIT}, Case{{"p", "250"}, 250}, Case{{"p", "-0"}, 0}}) {
        const fake::CallResult r = fake::Call(SYSWAITNAMEDPIPE, c.args);
        EXPECT_EQ(r.code, 0u);
        EXPECT_EQ(r.text, "121");
        EXPECT_EQ(name, *c.args[0]);
        EXPECT_EQ(timeout, c.timeout);
    }
    calls = 0;
    // An empty or omitted timeout is refused, unlike one left off the end. The name with a null
    // inside is built with its length, as a plain literal would stop at "p".
    for (const A& args : {A{}, A{"p", "1", "2"}, A{""}, A{fake::Omitted}, A{"p", "-2"}, A{"p", "1.5"}, A{"p", ""},
                          A{"p", fake::Omitted}, A{std::string("p\0q", 3)}, A{"p", "1000000000"}})
        EXPECT_EQ(fake::Call(SYSWAITNAMEDPIPE, args).code, 40u);
    EXPECT_EQ(calls, 0);
}

// A handler that only notes the signal, standing in for the interpreter's.
volatile sig_atomic_t noted = 0;
// Touches nothing but a volatile sig_atomic_t, a type that a signal handler may write.
void Note(int) { noted = noted + 1; }

// Installs Note for one signal and puts the earlier action back when it leaves scope, so one
// case's handler does not reach the next.
struct SignalHandler {
    int signal;
    struct sigaction before {};
    SignalHandler(int s, bool restart) : signal(s) {
        struct sigaction a {};
        a.sa_handler = Note;
        // Without SA_RESTART, an interrupted blocking call fails with EINTR; with it, the kernel
        // resumes those calls that can be resumed.
        a.sa_flags = restart ? SA_RESTART : 0;
        sigemptyset(&a.sa_mask);
        sigaction(s, &a, &before);
    }
    ~SignalHandler() { sigaction(signal, &before, nullptr); }
};

// Sends `signal` to this thread after `delay`, as often as asked.
std::thread SendLater(int signal, milliseconds delay, int times = 1) {
    // Taken before the new thread starts, since inside the lambda pthread_self would name the
    // sender.
    const pthread_t target = pthread_self();
    return std::thread([=] {
        for (int i = 0; i < times; ++i) {
            std::this_thread::sleep_for(delay);
            pthread_kill(target, signal);
        }
    });
}

TEST(DosSleep, SleepsTheWholeTimeThroughOtherSignals) {
    EXPECT_EQ(linux_host::DosSleep(0), NO_ERROR);
    for (int s : {SIGWINCH, SIGCHLD, SIGUSR1}) {
        SignalHandler handler(s, false);
        noted = 0;
        const auto start = Clock::now();
        // The signals arrive after roughly 40, 80 and 120 ms, well inside the 300 ms sleep.
        std::thread sender = SendLater(s, milliseconds(40), 3);
        EXPECT_EQ(linux_host::DosSleep(300), NO_ERROR);
        const auto took = Clock::now() - start;
        // Joined while the handler is still installed, because a late SIGUSR1 would end the
        // process by default.
        sender.join();
        EXPECT_GE(took, milliseconds(300)) << s;
        EXPECT_EQ(noted, 3) << "the handler ran each time";
    }
}

TEST(DosSleep, AHaltEndsItSoon) {
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        SignalHandler handler(s, true);
        noted = 0;
        const auto start = Clock::now();
        std::thread sender = SendLater(s, milliseconds(100));
        // The requested time is nearly 50 days, so returning within the limit below can only come
        // from the signal.
        EXPECT_EQ(linux_host::DosSleep(4294968000ull), ERROR_TS_WAKEUP);
        const auto took = Clock::now() - start;
        sender.join();
        EXPECT_LT(took, milliseconds(5000)) << s;
        EXPECT_EQ(noted, 1) << "the interpreter's handler still runs";
    }
}

TEST(DosSleep, SlicesOfPollAddUpToTheWholeTime) {
    // A poll that returns early every time (as after a signal) still sleeps
    // the whole time, measured on the monotonic clock.
    fake::HostSwap swap;
    // A pretend clock in milliseconds, read by the replaced clock_gettime and moved on by the
    // replaced poll.
    static std::int64_t now;
    static std::vector<int> slices;
    slices.clear();
    now = 1000000;
    linux_host::Sys.clock_gettime = [](clockid_t, struct timespec* t) {
        t->tv_sec = now / 1000;
        t->tv_nsec = (now % 1000) * 1000000;
        return 0;
    };
    linux_host::Sys.poll = [](struct pollfd*, nfds_t, int timeout) {
        slices.push_back(timeout);
        // Moves the clock by at most 1000000000 ms, less than the first two slices ask for, so the
        // sleep must measure what is left and not trust the timeout it passed.
        now += std::min(timeout, 1000000000);
        errno = EINTR;
        return -1;
    };
    // Longer than one poll can wait: 30 days, in slices of what is left.
    EXPECT_EQ(linux_host::DosSleep(30ull * 86400 * 1000), NO_ERROR);
    // 30 days are 2592000000 ms, more than an int holds, so the first slice is capped at INT_MAX.
    // After 1000000000 ms have gone, 1592000000 remain, then 592000000, which the last poll uses
    // up.
    EXPECT_EQ(slices, (std::vector<int>{INT_MAX, 1592000000, 592000000}));
}

}  // namespace
