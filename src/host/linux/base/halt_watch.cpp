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

std::mutex lock;
int depth = 0;
struct sigaction previous[WatchedCount];
std::atomic<bool> halted = false;
std::atomic<int> haltPipe[2] = {-1, -1};
// A signal that arrived while its earlier action was the default one; it is
// raised again once that action is back.
std::atomic<int> deferred = 0;

int IndexOf(int signal) {
    for (int i = 0; i < WatchedCount; ++i)
        if (Watched[i] == signal) return i;
    return -1;
}

void Noted(int signal, siginfo_t* info, void* context) {
    const int i = IndexOf(signal);
    if (i < 0) return;
    const struct sigaction& before = previous[i];
    const bool withInfo = (before.sa_flags & SA_SIGINFO) != 0;
    if (!withInfo && before.sa_handler == SIG_IGN) return;
    const int saved = errno;
    halted.store(true);
    if (const int fd = haltPipe[1].load(); fd >= 0) {
        const char byte = 'h';
        [[maybe_unused]] const ssize_t n = Sys.write(fd, &byte, 1);
    }
    errno = saved;
    if (withInfo) before.sa_sigaction(signal, info, context);
    else if (before.sa_handler == SIG_DFL) deferred.store(signal);
    else before.sa_handler(signal);
}

}  // namespace

void BeginHaltWatch() {
    std::lock_guard hold(lock);
    if (depth++ > 0) return;
    halted.store(false);
    deferred.store(0);
    int fds[2];
    if (Sys.pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        haltPipe[0].store(fds[0]);
        haltPipe[1].store(fds[1]);
    }
    // The earlier actions are read before the watch is put in place: a signal
    // that comes in between then finds the handler it is to be passed on to.
    for (int i = 0; i < WatchedCount; ++i) Sys.sigaction(Watched[i], nullptr, &previous[i]);
    struct sigaction watch {};
    watch.sa_sigaction = Noted;
    watch.sa_flags = SA_SIGINFO | SA_RESTART;
    // While one watched signal is handled, the others wait: the handlers
    // passed on to are never interrupted by one another.
    sigemptyset(&watch.sa_mask);
    for (int signal : Watched) sigaddset(&watch.sa_mask, signal);
    for (int i = 0; i < WatchedCount; ++i) {
        // A signal the process ignores is left ignored.
        if ((previous[i].sa_flags & SA_SIGINFO) == 0 && previous[i].sa_handler == SIG_IGN) continue;
        Sys.sigaction(Watched[i], &watch, nullptr);
    }
}

void EndHaltWatch() {
    int again = 0;
    {
        std::lock_guard hold(lock);
        if (depth == 0) return;
        if (--depth > 0) return;
        for (int i = 0; i < WatchedCount; ++i) Sys.sigaction(Watched[i], &previous[i], nullptr);
        for (std::atomic<int>& fd : haltPipe) {
            const int was = fd.exchange(-1);
            if (was >= 0) Sys.close(was);
        }
        again = deferred.exchange(0);
        halted.store(false);  // without a watch no halt is noted
    }
    if (again != 0) Sys.raise(again);
}

HaltWatch::HaltWatch() { BeginHaltWatch(); }

HaltWatch::~HaltWatch() { EndHaltWatch(); }

bool HaltRequested() { return halted.load(); }

int HaltDescriptor() { return haltPipe[0].load(); }

}  // namespace linux_host
