// SPDX-License-Identifier: MIT
#include "host/linux/base/halt_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

constexpr int Watched[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int WatchedCount = sizeof Watched / sizeof Watched[0];

// The watch's state: `depth` and `halted` are read by the handler; the rest
// changes under `lock` only.
std::mutex lock;
std::atomic<int> depth = 0;
int interrupting = 0;  // holders of HaltInterruptsCalls
struct sigaction previous[WatchedCount];
std::atomic<bool> halted = false;
std::atomic<bool> signalled = false;  // a byte may wait in the pipe
// Made by the first watch that asks for the descriptor (the searches only
// look at the flag), then kept for the life of the process.
std::atomic<int> haltPipe[2] = {-1, -1};
// A signal that arrived during a watch while its earlier action was the
// default one; it is raised again once the outermost watch ends.
std::atomic<int> deferred = 0;

int IndexOf(int signal) {
    for (int i = 0; i < WatchedCount; ++i)
        if (Watched[i] == signal) return i;
    return -1;
}

bool Ignored(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

bool Default(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

void Noted(int signal, siginfo_t* info, void* context) {
    const int i = IndexOf(signal);
    if (i < 0) return;
    const struct sigaction before = previous[i];
    // Ours put back by someone who saved it while the signal was ignored.
    if (Ignored(before)) return;
    const int saved = errno;
    const bool watching = depth.load() > 0;
    if (watching) {
        halted.store(true);
        signalled.store(true);
        if (const int fd = haltPipe[1].load(); fd >= 0) {
            const char byte = 'h';
            [[maybe_unused]] const ssize_t n = Sys.write(fd, &byte, 1);
        }
    }
    if (Default(before)) {
        // The default action ends the process: at once outside a watch, at
        // the end of the outermost one inside it.
        if (watching) {
            deferred.store(signal);
        } else {
            Sys.sigaction(signal, &before, nullptr);
            Sys.raise(signal);  // taken when this handler returns
        }
        errno = saved;
        return;
    }
    if ((before.sa_flags & SA_RESETHAND) != 0) {
        // A one-shot handler: the default action is back for the next one, as
        // the kernel would have done.
        struct sigaction reset {};
        reset.sa_handler = SIG_DFL;
        sigemptyset(&reset.sa_mask);
        Sys.sigaction(signal, &reset, nullptr);
    }
    errno = saved;
    if ((before.sa_flags & SA_SIGINFO) != 0) before.sa_sigaction(signal, info, context);
    else before.sa_handler(signal);
}

bool Ours(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == Noted;
}

// Ours in the place of previous[i]: the same restart behaviour (so that the
// interpreter's own calls go on as with its handler), unless a terminal call
// must end on a halt; the same mask, and the other watched signals wait while
// one is handled, so the handlers passed on to never interrupt one another.
void Install(int i) {
    struct sigaction watch {};
    watch.sa_sigaction = Noted;
    watch.sa_flags = SA_SIGINFO;
    if (interrupting == 0 && (Default(previous[i]) || (previous[i].sa_flags & SA_RESTART) != 0))
        watch.sa_flags |= SA_RESTART;
    watch.sa_mask = previous[i].sa_mask;
    for (int signal : Watched) sigaddset(&watch.sa_mask, signal);
    Sys.sigaction(Watched[i], &watch, nullptr);
}

// Ours stays in place between watches, passing every signal on as the earlier
// action would take it; only an action set since (by the interpreter) is
// taken as the new one to pass on to, with ours put in front of it again.
void TakeNewActions() {
    for (int i = 0; i < WatchedCount; ++i) {
        struct sigaction now {};
        if (Sys.sigaction(Watched[i], nullptr, &now) != 0 || Ours(now)) continue;
        previous[i] = now;
        // A signal the process ignores is left ignored.
        if (!Ignored(now)) Install(i);
    }
}

void DrainPipe() {
    if (!signalled.exchange(false)) return;
    char bytes[16];
    while (Sys.read(haltPipe[0].load(), bytes, sizeof bytes) > 0) {
    }
}

}  // namespace

void BeginHaltWatch() {
    std::lock_guard hold(lock);
    if (depth.load() > 0) {
        depth.fetch_add(1);
        return;
    }
    if (haltPipe[0].load() >= 0) DrainPipe();
    halted.store(false);
    deferred.store(0);
    TakeNewActions();
    depth.store(1);
}

void EndHaltWatch() {
    int again = 0;
    {
        std::lock_guard hold(lock);
        if (depth.load() == 0) return;
        if (depth.fetch_sub(1) > 1) return;
        again = deferred.exchange(0);
        halted.store(false);  // without a watch no halt is noted
    }
    // Ours takes it at depth 0 as the default action it found: the process ends.
    if (again != 0) Sys.raise(again);
}

HaltWatch::HaltWatch() { BeginHaltWatch(); }

HaltWatch::~HaltWatch() { EndHaltWatch(); }

HaltInterruptsCalls::HaltInterruptsCalls() {
    std::lock_guard hold(lock);
    if (interrupting++ > 0) return;
    TakeNewActions();
    for (int i = 0; i < WatchedCount; ++i)
        if (!Ignored(previous[i])) Install(i);
}

HaltInterruptsCalls::~HaltInterruptsCalls() {
    std::lock_guard hold(lock);
    if (--interrupting > 0) return;
    for (int i = 0; i < WatchedCount; ++i) {
        struct sigaction now {};
        if (Sys.sigaction(Watched[i], nullptr, &now) == 0 && Ours(now)) Install(i);
    }
}

bool HaltRequested() { return halted.load(); }

int HaltDescriptor() {
    if (depth.load() == 0) return -1;
    if (const int fd = haltPipe[0].load(); fd >= 0) return fd;
    std::lock_guard hold(lock);
    if (haltPipe[0].load() < 0) {
        int fds[2];
        if (Sys.pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
        haltPipe[0].store(fds[0]);
        haltPipe[1].store(fds[1]);
        // A halt noted before there was a pipe makes it readable at once.
        if (halted.load()) {
            signalled.store(true);
            const char byte = 'h';
            [[maybe_unused]] const ssize_t n = Sys.write(fds[1], &byte, 1);
        }
    }
    return depth.load() > 0 ? haltPipe[0].load() : -1;
}

}  // namespace linux_host
