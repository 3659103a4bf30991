// SPDX-License-Identifier: MIT
#include "host/linux/base/halt_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "host/linux/base/signal_chain.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

constexpr int Watched[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int WatchedCount = sizeof Watched / sizeof Watched[0];

void Noted(int signal, siginfo_t* info, void* context);
void MakeWatch(const struct sigaction& next, struct sigaction& watch);

// The watch's state: `depth` and `halted` are read by the handler; the rest
// changes under `lock` only.
std::mutex lock;
std::atomic<int> depth = 0;
int interrupting = 0;  // holders of HaltInterruptsCalls
SignalChain chains[WatchedCount] = {
    {.signal = SIGINT, .ours = Noted, .make = MakeWatch},
    {.signal = SIGTERM, .ours = Noted, .make = MakeWatch},
    {.signal = SIGHUP, .ours = Noted, .make = MakeWatch},
};
std::atomic<bool> halted = false;
std::atomic<bool> signalled = false;  // a byte may wait in the pipe
std::atomic<unsigned> haltsSoFar = 0;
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

// Passes the signal on as `before` would take it.
void PassOn(int signal, const struct sigaction& before, siginfo_t* info, void* context, bool watching) {
    if (IsIgnored(before)) return;
    if (IsDefault(before)) {
        // The default action ends the process: at once outside a watch, at
        // the end of the outermost one inside it.
        if (watching) {
            deferred.store(signal);
        } else {
            Sys.sigaction(signal, &before, nullptr);
            Sys.raise(signal);  // taken when this handler returns
        }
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
    CallHandler(before, signal, info, context);
}

void Noted(int signal, siginfo_t* info, void* context) {
    const int i = IndexOf(signal);
    if (i < 0) return;
    SignalChain& chain = chains[i];
    const int saved = errno;
    const ChainPass pass = EnterChain(chain);
    // Ours put back by someone who saved it while the signal was ignored.
    const bool ignored = pass.to != nullptr && IsIgnored(*pass.to);
    const bool watching = depth.load() > 0;
    if (pass.role != ChainPass::Again && !ignored) {
        haltsSoFar.fetch_add(1);
        if (watching) {
            halted.store(true);
            signalled.store(true);
            if (const int fd = haltPipe[1].load(); fd >= 0) {
                const char byte = 'h';
                [[maybe_unused]] const ssize_t n = Sys.write(fd, &byte, 1);
            }
        }
    }
    if (pass.to != nullptr) {
        errno = saved;
        PassOn(signal, *pass.to, info, context, watching);
    }
    LeaveChain(chain, pass);
    errno = saved;
}

// Ours in front of `next`: the same restart behaviour (so that the
// interpreter's own calls go on as with its handler), unless a terminal call
// must end on a halt; the same mask, and the other watched signals wait while
// one is handled, so the handlers passed on to never interrupt one another.
void MakeWatch(const struct sigaction& next, struct sigaction& watch) {
    watch.sa_flags = 0;
    if (interrupting == 0 && (IsDefault(next) || (next.sa_flags & SA_RESTART) != 0)) watch.sa_flags |= SA_RESTART;
    watch.sa_mask = next.sa_mask;
    for (int signal : Watched) sigaddset(&watch.sa_mask, signal);
}

// Ours stays in place between watches, passing every signal on as the earlier
// action would take it; an action set since is looked at (signal_chain.h).
void TakeNewActions() {
    for (SignalChain& chain : chains) TakeFront(chain);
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
    for (SignalChain& chain : chains) RemakeOurs(chain);
}

HaltInterruptsCalls::~HaltInterruptsCalls() {
    std::lock_guard hold(lock);
    if (--interrupting > 0) return;
    for (SignalChain& chain : chains) RemakeOurs(chain);
}

bool HaltRequested() { return halted.load(); }

unsigned HaltsSoFar() { return haltsSoFar.load(); }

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
