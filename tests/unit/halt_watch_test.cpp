// SPDX-License-Identifier: MIT
// The halt watch: what it notes, what it passes on and puts back; then the
// tree and file searches ending where they are when the script is halted,
// with their results and counts standing and nothing left open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/file_records.h"
#include "host/linux/base/halt_watch.h"
#include "support/fake_rexx.h"
#include "support/scratch.h"

// The first tests install counting signal handlers, open a HaltWatch over them, raise signals in
// this process and check what was noted, whether the descriptor became readable and whether the
// handler still ran. The later tests replace the Host entries with ones that report a halt once
// the fake interpreter holds a given number of assignments, forward the real work to LinuxHost and
// count what stays open, and then run SYSFILETREE and SYSFILESEARCH. The counters sit at namespace
// scope because signal handlers and captureless lambdas cannot carry state of their own. A test
// therefore sets the counters it reads before it relies on them. An Action is declared before the
// watch it is used with, so that the watch ends first.
extern "C" RexxFunctionHandler SYSFILETREE, SYSFILESEARCH;

namespace {

using linux_host::HaltDescriptor;
using linux_host::HaltRequested;
using linux_host::HaltWatch;

// A signal handler writes this, so it has the one integer type the language lets a handler store
// to, and volatile makes the test read it afresh after raise.
volatile sig_atomic_t handled = 0;
volatile sig_atomic_t handledWithInfo = 0;

void Count(int) { handled = handled + 1; }
// Counts only when the siginfo record arrives and names the same signal, so a count proves that
// the watch passed on all the arguments and not just the call.
void CountWithInfo(int signal, siginfo_t* info, void*) {
    if (info != nullptr && info->si_signo == signal) handledWithInfo = handledWithInfo + 1;
}

// A signal's action for the length of a test, put back afterwards.
struct Action {
    int signal;
    struct sigaction saved {};
    // Takes SIG_IGN as well as a function. The flags stay zero, so SA_RESTART is not set; a test
    // that needs it has to call sigaction itself.
    Action(int s, void (*handler)(int)) : signal(s) {
        struct sigaction a {};
        a.sa_handler = handler;
        sigemptyset(&a.sa_mask);
        sigaction(signal, &a, &saved);
    }
    Action(int s, void (*handler)(int, siginfo_t*, void*)) : signal(s) {
        struct sigaction a {};
        a.sa_sigaction = handler;
        // SA_SIGINFO tells the system that sa_sigaction is the valid member; without it the
        // handler would be called as a one-argument function.
        a.sa_flags = SA_SIGINFO;
        sigemptyset(&a.sa_mask);
        sigaction(signal, &a, &saved);
    }
    ~Action() { sigaction(signal, &saved, nullptr); }
    // A copy would put the saved action back a second time, perhaps over an action set in between.
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;
};

void (*CurrentHandler(int signal))(int) {
    struct sigaction now {};
    // A null new action makes sigaction a plain query, so looking does not disturb what the watch
    // installed.
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // The zero timeout makes poll answer at once. A descriptor of -1, which HaltDescriptor gives
    // outside a watch, counts as not readable.
    return fd >= 0 && poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(HaltWatch, NotesAHaltAndPassesItOn) {
    handled = 0;
    Action a(SIGINT, Count);
    EXPECT_EQ(HaltDescriptor(), -1);
    {
        HaltWatch watch;
        EXPECT_FALSE(HaltRequested());
        EXPECT_FALSE(Readable(HaltDescriptor()));
        // raise returns only after the handler has run in this thread, so the checks that follow
        // need no waiting.
        raise(SIGINT);
        EXPECT_TRUE(HaltRequested());
        EXPECT_TRUE(Readable(HaltDescriptor()));
        EXPECT_EQ(handled, 1) << "the interpreter's handler still runs";
    }
    EXPECT_FALSE(HaltRequested());
    EXPECT_EQ(HaltDescriptor(), -1);
    // The second raise comes with no watch open: the count goes from 1 to 2 while HaltRequested
    // stays false.
    raise(SIGINT);
    EXPECT_EQ(handled, 2) << "between watches the signal still reaches the interpreter";
    EXPECT_FALSE(HaltRequested()) << "and is not noted";
    // A new watch starts afresh.
    HaltWatch again;
    EXPECT_FALSE(HaltRequested());
}

TEST(HaltWatch, EachWatchedSignalWithEitherKindOfHandler) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // Reset for each signal, so that the 1 expected below belongs to this round alone.
        handledWithInfo = 0;
        Action a(signal, CountWithInfo);
        HaltWatch watch;
        raise(signal);
        EXPECT_TRUE(HaltRequested()) << signal;
        EXPECT_EQ(handledWithInfo, 1) << signal;
    }
}

TEST(HaltWatch, NoOtherSignalAndNoIgnoredOne) {
    handled = 0;
    Action user(SIGUSR1, Count);
    Action ignored(SIGHUP, SIG_IGN);
    HaltWatch watch;
    // SIGUSR1 is not among the watched signals, so its action must be the very function the test
    // installed, not a forwarding one.
    EXPECT_EQ(CurrentHandler(SIGUSR1), Count);
    EXPECT_EQ(CurrentHandler(SIGHUP), SIG_IGN) << "an ignored signal stays ignored";
    raise(SIGUSR1);
    raise(SIGHUP);
    EXPECT_FALSE(HaltRequested());
    // Of the two signals raised, only SIGUSR1 has a handler that counts; the ignored SIGHUP adds
    // nothing.
    EXPECT_EQ(handled, 1);
}

TEST(HaltWatch, WatchesNest) {
    handled = 0;
    Action a(SIGTERM, Count);
    {
        HaltWatch outer;
        { HaltWatch inner; }
        EXPECT_NE(CurrentHandler(SIGTERM), Count) << "still watched after the inner one";
        raise(SIGTERM);
        EXPECT_TRUE(HaltRequested());
        {
            HaltWatch inner;
            // An inner watch must not start the note afresh, or code called in the middle of a
            // search would wipe out a halt its caller has yet to see.
            EXPECT_TRUE(HaltRequested()) << "since the outermost watch began";
        }
        EXPECT_TRUE(HaltRequested());
    }
    EXPECT_FALSE(HaltRequested());
    linux_host::EndHaltWatch();  // an end without a begin does nothing
    raise(SIGTERM);
    EXPECT_FALSE(HaltRequested());
    EXPECT_EQ(HaltDescriptor(), -1);
    // One raise fell inside the outer watch and one after it; both reached the handler.
    EXPECT_EQ(handled, 2);
}

// A signal whose action was the default one still ends the process, once the
// watched call is over.
TEST(HaltWatch, ADefaultActionStillEndsTheProcessAfterTheWatch) {
    // The child is expected to die of the signal and so has no exit code to answer with; the pipe
    // carries its one-letter report to the parent.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Set before the watch begins, so that the default action is the one the watch finds.
        signal(SIGTERM, SIG_DFL);
        linux_host::BeginHaltWatch();
        raise(SIGTERM);
        const char noted = HaltRequested() ? 'y' : 'n';
        [[maybe_unused]] const ssize_t n = write(report[1], &noted, 1);
        linux_host::EndHaltWatch();
        // If the signal did not end the child, this gives it a normal exit, which fails the
        // WIFSIGNALED check. _exit also keeps the child from running the parent's exit handlers or
        // flushing its copied buffers.
        _exit(0);  // not reached
    }
    // The parent gives up its write end first; otherwise read would wait for ever if the child
    // died without writing.
    close(report[1]);
    char noted = 0;
    EXPECT_EQ(read(report[0], &noted, 1), 1);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(noted, 'y');
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// An action the interpreter sets between watches is the one passed on to from
// the next watch on; one it sets to ignore the signal stays so.
TEST(HaltWatch, AnActionSetLaterIsTakenByTheNextWatch) {
    handled = 0;
    handledWithInfo = 0;
    // The watch that follows takes Count as the action to pass on to. If a later watch still used
    // it, the zero expected of handled would show it.
    Action first(SIGHUP, Count);
    { HaltWatch watch; }
    {
        Action later(SIGHUP, CountWithInfo);
        {
            HaltWatch watch;
            raise(SIGHUP);
            EXPECT_TRUE(HaltRequested());
        }
        EXPECT_EQ(handledWithInfo, 1);
        EXPECT_EQ(handled, 0);
        // Set after the inner watch has ended, since a watch takes up the action it finds when it
        // begins.
        Action ignored(SIGHUP, SIG_IGN);
        HaltWatch watch;
        EXPECT_EQ(CurrentHandler(SIGHUP), SIG_IGN);
        raise(SIGHUP);
        EXPECT_FALSE(HaltRequested());
    }
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(handledWithInfo, 1);
}

// Between watches the interpreter's calls restart after its handler as they
// did before the watch; HaltInterruptsCalls makes them end instead, for its
// life only.
TEST(HaltWatch, RestartsAsTheInterpreterChose) {
    auto flags = [](int signal) {
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        return now.sa_flags;
    };
    struct sigaction plain {};
    plain.sa_handler = Count;
    sigemptyset(&plain.sa_mask);
    struct sigaction saved {};
    sigaction(SIGINT, &plain, &saved);
    // This Action is here to save SIGTERM's action and put it back; its own flagless setting is
    // replaced just below by one with SA_RESTART.
    Action restarting(SIGTERM, Count);
    struct sigaction withRestart = plain;
    withRestart.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &withRestart, nullptr);
    {
        HaltWatch watch;
        // The two signals start out different, SIGINT without SA_RESTART and SIGTERM with it, and
        // the watch must keep each as it was rather than use one setting for both.
        EXPECT_EQ(flags(SIGINT) & SA_RESTART, 0);
        EXPECT_NE(flags(SIGTERM) & SA_RESTART, 0);
        {
            linux_host::HaltInterruptsCalls interrupting;
            EXPECT_EQ(flags(SIGTERM) & SA_RESTART, 0);
        }
        EXPECT_NE(flags(SIGTERM) & SA_RESTART, 0);
    }
    EXPECT_NE(flags(SIGTERM) & SA_RESTART, 0);
    // SIGINT was set without an Action, so it is put back by hand.
    sigaction(SIGINT, &saved, nullptr);
}

// In steady state a watch changes no action and makes no descriptor.
TEST(HaltWatch, SteadyStateSetsNothingUp) {
    Action a(SIGINT, Count);
    {
        // The first watch pays for any setting up, so that the counts taken below start from the
        // steady state.
        HaltWatch first;
        EXPECT_GE(HaltDescriptor(), 0);  // made once, when first asked for
    }
    // The replacements below become plain function pointers and can capture nothing, so what they
    // count and what they forward to must be static.
    static int changes = 0, pipes = 0;
    changes = pipes = 0;
    const auto sigactionWas = linux_host::Sys.sigaction;
    const auto pipeWas = linux_host::Sys.pipe2;
    static decltype(linux_host::Sys.sigaction) realSigaction;
    static decltype(linux_host::Sys.pipe2) realPipe;
    realSigaction = sigactionWas;
    realPipe = pipeWas;
    linux_host::Sys.sigaction = [](int signal, const struct sigaction* action, struct sigaction* before) {
        // A call with a null action only asks, so it is not counted as a change.
        if (action != nullptr) ++changes;
        return realSigaction(signal, action, before);
    };
    linux_host::Sys.pipe2 = [](int fds[2], int flags) {
        ++pipes;
        return realPipe(fds, flags);
    };
    for (int i = 0; i < 100; ++i) {
        HaltWatch watch;
        EXPECT_FALSE(HaltRequested());
    }
    {
        HaltWatch watch;
        raise(SIGINT);
        EXPECT_TRUE(Readable(HaltDescriptor()));
    }
    {
        HaltWatch watch;  // a halt noted before is gone
        EXPECT_FALSE(HaltRequested());
        // The halt before left the descriptor readable; a watch that cleared its note but not the
        // descriptor would wake a poll with no halt behind it.
        EXPECT_FALSE(Readable(HaltDescriptor()));
    }
    linux_host::Sys.sigaction = sigactionWas;
    linux_host::Sys.pipe2 = pipeWas;
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(pipes, 0);
}

// Between watches a signal whose action is the default one still ends the
// process at once, though the watch's handler stays in place.
TEST(HaltWatch, ADefaultActionEndsTheProcessBetweenWatches) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGHUP, SIG_DFL);
        { HaltWatch watch; }
        raise(SIGHUP);
        _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP);
}

TEST(HaltWatch, TheHostEntries) {
    handled = 0;
    Action a(SIGINT, Count);
    // The same behaviour reached through the Host table, which is how the searches below use it.
    Host.DosBeginHaltWatch();
    EXPECT_FALSE(Host.DosHaltRequested());
    raise(SIGINT);
    EXPECT_TRUE(Host.DosHaltRequested());
    Host.DosEndHaltWatch();
    EXPECT_FALSE(Host.DosHaltRequested());
    EXPECT_EQ(handled, 1);
}

// ---- searches that are halted ----

// The fake halt: true once the interpreter has been given `haltAfter` values;
// the watch's begins and ends are counted.
std::size_t haltAfter = 0;
// Begins and ends are counted apart, so that equal numbers mean no watch is open. The other three
// go up on a successful open and down on a close, so zero at the end means nothing was left
// behind.
int begins = 0, ends = 0, openHandles = 0, openFiles = 0, blocks = 0;
bool searchedOutsideTheWatch = false;

struct FakeHalt {
    // A member is built before the constructor's body runs, so the swap is in place when the Host
    // entries are replaced.
    fake::HostSwap swap;
    explicit FakeHalt(std::size_t after) {
        haltAfter = after;
        begins = ends = openHandles = openFiles = blocks = 0;
        searchedOutsideTheWatch = false;
        fake::Rexx().Reset();
        Host.DosBeginHaltWatch = [] { ++begins; };
        Host.DosEndHaltWatch = [] { ++ends; };
        // The test is "at least", so once reached the halt stays on while more values are
        // assigned, the closing count S.0 among them.
        Host.DosHaltRequested = [] { return fake::Rexx().assignments.size() >= haltAfter; };
        Host.DosFindFirst = [](const char* spec, HDIR* h, std::uint32_t a, void* b, std::uint32_t s, std::uint32_t* c,
                               std::uint32_t l) -> APIRET {
            if (begins == ends) searchedOutsideTheWatch = true;
            const APIRET rc = LinuxHost.DosFindFirst(spec, h, a, b, s, c, l);
            // A search that fails to start gives no handle to close, so it must not be counted.
            if (rc == NO_ERROR) ++openHandles;
            return rc;
        };
        Host.DosFindClose = [](HDIR h) -> APIRET {
            const APIRET rc = LinuxHost.DosFindClose(h);
            if (rc == NO_ERROR) --openHandles;
            return rc;
        };
        Host.DosOpen = [](const char* n, HFILE* h, std::uint32_t* a, std::uint64_t s, std::uint32_t at, std::uint32_t f,
                          std::uint32_t m, void* e) -> APIRET {
            const APIRET rc = LinuxHost.DosOpen(n, h, a, s, at, f, m, e);
            if (rc == NO_ERROR) ++openFiles;
            return rc;
        };
        Host.DosClose = [](HFILE h) -> APIRET {
            --openFiles;
            return LinuxHost.DosClose(h);
        };
        Host.DosAllocMem = [](void** p, std::uint64_t s, std::uint32_t f) -> APIRET {
            const APIRET rc = LinuxHost.DosAllocMem(p, s, f);
            if (rc == NO_ERROR) ++blocks;
            return rc;
        };
        Host.DosFreeMem = [](void* p) -> APIRET {
            --blocks;
            return LinuxHost.DosFreeMem(p);
        };
    }
};

TEST(HaltedSearch, TheTreeSearchEndsWhereItIs) {
    scratch::TempDir tree;
    for (const char* d : {"a", "a/b", "c"}) tree.Dir(d);
    for (const char* f : {"f1", "f2", "a/f3", "a/b/f4", "a/b/f5", "c/f6"}) tree.File(f);
    // The halt comes with the fourth name: f1, f2, a/f3 and a/b/f4 are assigned, a/b/f5 and c/f6
    // are not. It falls two directories down, so handles of the levels above must be closed on the
    // way out too.
    FakeHalt halt(4);
    const auto r = fake::Call(SYSFILETREE, {tree.path + "/*", "s", "SFO", fake::Omitted, "**+**"});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.text, "0");
    const auto& a = fake::Rexx().assignments;
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0].value, tree.path + "/f1");
    EXPECT_EQ(a[3].value, tree.path + "/a/b/f4");
    EXPECT_EQ(a[4].name, "S.0");
    EXPECT_EQ(a[4].value, "4");
    EXPECT_EQ(openHandles, 0);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(searchedOutsideTheWatch);
}

TEST(HaltedSearch, AnAttributeChangeInProgressCompletes) {
    scratch::TempDir tree;
    for (const char* f : {"f1", "f2", "f3"}) tree.File(f);
    // Probes on f3, the file the halt should keep from being changed; the attribute written here
    // has another name and does not upset the last check.
    if (setxattr((tree.path + "/f3").c_str(), "user.probe", "1", 1, 0) != 0) GTEST_SKIP() << "no user attributes";
    // Two names are assigned before the halt, so f1 and f2 carry the new attribute and f3 does
    // not; with S.0 that makes three assignments.
    FakeHalt halt(2);
    const auto r = fake::Call(SYSFILETREE, {tree.path + "/*", "s", "FT", fake::Omitted, "**+**"});
    EXPECT_EQ(r.code, 0u);
    ASSERT_EQ(fake::Rexx().assignments.size(), 3u);
    char value[64];
    for (const char* f : {"f1", "f2"})
        EXPECT_GT(getxattr((tree.path + "/" + f).c_str(), "user.vormelak.attrib", value, sizeof value), 0) << f;
    EXPECT_LT(getxattr((tree.path + "/f3").c_str(), "user.vormelak.attrib", value, sizeof value), 0);
    EXPECT_EQ(openFiles, 0);
}

TEST(HaltedSearch, TheFileSearchEndsAfterTheChunkItIsIn) {
    scratch::TempDir dir;
    const std::string file = dir.path + "/big.txt";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 30000; ++i) out << "line " << i << " needle\r\n";  // about 6 chunks
    }
    // The halt is on from the first match, yet the lines of the chunk already read are still
    // reported, hence more than one assignment.
    FakeHalt halt(1);
    const auto r = fake::Call(SYSFILESEARCH, {"needle", file, "s"});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.text, "0");
    const auto& a = fake::Rexx().assignments;
    ASSERT_GT(a.size(), 1u);
    EXPECT_LT(a.size(), 30000u / 2) << "the rest of the file is not read";
    EXPECT_EQ(a.back().name, "S.0");
    EXPECT_EQ(a.back().value, std::to_string(a.size() - 1));
    EXPECT_EQ(a[a.size() - 2].value, "line " + std::to_string(a.size() - 2) + " needle")
        << "the last line found is whole";
    EXPECT_EQ(openFiles, 0);
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
}

}  // namespace
