#include "host/linux/console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "host/linux/base/halt_watch.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

constexpr char ShowCursor[] = "\x1b[?25h";
constexpr char HideCursor[] = "\x1b[?25l";

// The raw session in force, for the stop handler and the exit hook, which may
// run at any moment: the descriptor is published only once both modes are set.
struct RawSession {
    std::atomic<int> fd{-1};
    struct termios saved {};
    struct termios raw {};
    struct sigaction previousStop {};
    bool stopHandled = false;
};
RawSession session;

std::atomic<bool> cursorHidden = false;

void WriteQuietly(int fd, const char* text, std::size_t count) {
    while (count > 0) {
        const ssize_t n = Sys.write(fd, text, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        count -= static_cast<std::size_t>(n);
    }
}

// Ctrl-Z during a read: the terminal as it was (cursor included) before the
// stop, raw again once the job goes on. Only async-signal-safe calls here.
void OnStop(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    const int fd = session.fd.load();
    if (fd >= 0) {
        Sys.tcsetattr(fd, TCSANOW, &session.saved);
        if (cursorHidden.load()) WriteQuietly(fd, ShowCursor, sizeof ShowCursor - 1);
    }
    const struct sigaction& before = session.previousStop;
    if ((before.sa_flags & SA_SIGINFO) != 0) {
        before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
    } else {
        // Stop now, with the default action; ours is not blocked while it runs.
        struct sigaction stop {};
        stop.sa_handler = SIG_DFL;
        sigemptyset(&stop.sa_mask);
        struct sigaction ours {};
        Sys.sigaction(SIGTSTP, &stop, &ours);
        Sys.raise(SIGTSTP);
        Sys.sigaction(SIGTSTP, &ours, nullptr);
    }
    if (fd >= 0) {
        Sys.tcsetattr(fd, TCSANOW, &session.raw);
        if (cursorHidden.load()) WriteQuietly(fd, HideCursor, sizeof HideCursor - 1);
    }
    errno = saved;
}

// At exit: a read still in raw mode is put back, a hidden cursor is shown.
void AtExit() {
    const int fd = session.fd.exchange(-1);
    if (fd >= 0) Sys.tcsetattr(fd, TCSANOW, &session.saved);
    if (cursorHidden.exchange(false)) {
        Terminal terminal;
        if (terminal) WriteQuietly(terminal.fd, ShowCursor, sizeof ShowCursor - 1);
    }
}

void RegisterExitHook() {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(AtExit); });
}

// SIGTSTP held back while the session changes, so that a stop never finds it
// half set up or half put back.
struct StopsHeld {
    sigset_t previous;
    StopsHeld() {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        Sys.pthread_sigmask(SIG_BLOCK, &stop, &previous);
    }
    ~StopsHeld() { Sys.pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
};

}  // namespace

Terminal::Terminal() { fd = OpenRetried(AT_FDCWD, "/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0); }

Terminal::~Terminal() {
    if (fd >= 0) Sys.close(fd);
}

bool WriteTerminal(int fd, const char* bytes, std::size_t count) {
    std::optional<HaltWatch> watch;
    while (count > 0) {
        const ssize_t n = Sys.write(fd, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (watch && HaltRequested()) return false;
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        // Output held back: wait until it may go on, or a halt.
        if (!watch) watch.emplace();
        struct pollfd fds[2] = {{fd, POLLOUT, 0}, {HaltDescriptor(), POLLIN, 0}};
        const int ready = Sys.poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
        if (HaltRequested() || (ready > 0 && (fds[1].revents & POLLIN))) return false;
        if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

bool TerminalSize(int fd, std::uint16_t& rows, std::uint16_t& columns) {
    struct winsize size {};
    if (Sys.ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
    rows = size.ws_row;
    columns = size.ws_col;
    return true;
}

RawMode::RawMode(int fd) {
    StopsHeld held;
    if (Sys.tcgetattr(fd, &session.saved) != 0) return;
    session.raw = session.saved;
    session.raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    session.raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    session.raw.c_cc[VMIN] = 1;
    session.raw.c_cc[VTIME] = 0;
    RegisterExitHook();

    struct sigaction before {};
    Sys.sigaction(SIGTSTP, nullptr, &before);
    session.stopHandled = (before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_IGN;
    if (session.stopHandled) {
        session.previousStop = before;
        struct sigaction ours {};
        ours.sa_sigaction = OnStop;
        ours.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
        sigemptyset(&ours.sa_mask);
        Sys.sigaction(SIGTSTP, &ours, nullptr);
    }
    session.fd.store(fd);
    int rc;
    do rc = Sys.tcsetattr(fd, TCSANOW, &session.raw);
    while (rc != 0 && errno == EINTR);
    active = rc == 0;
    if (!active) {
        session.fd.store(-1);
        if (session.stopHandled) Sys.sigaction(SIGTSTP, &session.previousStop, nullptr);
    }
}

RawMode::~RawMode() {
    if (!active) return;
    StopsHeld held;
    const int fd = session.fd.exchange(-1);
    if (session.stopHandled) Sys.sigaction(SIGTSTP, &session.previousStop, nullptr);
    if (fd >= 0) {
        int rc;
        do rc = Sys.tcsetattr(fd, TCSANOW, &session.saved);
        while (rc != 0 && errno == EINTR);
    }
}

TerminalInput& PendingInput() {
    static TerminalInput input;
    return input;
}

WaitResult WaitForInput(int fd, int milliseconds) {
    const std::int64_t deadline = milliseconds < 0 ? 0 : MonotonicMilliseconds() + milliseconds;
    for (;;) {
        int timeout = -1;
        if (milliseconds >= 0) {
            const std::int64_t left = deadline - MonotonicMilliseconds();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        // The halt descriptor is there only while a halt watch is held.
        struct pollfd fds[2] = {{fd, POLLIN, 0}, {HaltDescriptor(), POLLIN, 0}};
        const bool watched = fds[1].fd >= 0;
        const int ready = Sys.poll(fds, watched ? 2 : 1, timeout);
        if (watched && HaltRequested()) return WaitResult::Halted;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Failed;
        }
        if (ready == 0) return WaitResult::TimedOut;
        if (watched && (fds[1].revents & POLLIN)) return WaitResult::Halted;
        if (fds[0].revents & POLLIN) return WaitResult::Ready;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return WaitResult::Failed;
    }
}

ReadResult ReadInput(int fd, std::string& into) {
    if (into.size() >= PendingInputLimit) return ReadResult::Nothing;
    char byte;
    const ssize_t n = Sys.read(fd, &byte, 1);
    if (n > 0) {
        into.push_back(byte);
        return ReadResult::Bytes;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return ReadResult::Nothing;
    return ReadResult::HungUp;
}

void NoteCursorHidden(bool hidden) {
    if (hidden) RegisterExitHook();
    cursorHidden.store(hidden);
}

bool CursorHiddenOnTerminal() { return cursorHidden.load(); }

}  // namespace linux_host
