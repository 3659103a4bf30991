// SPDX-License-Identifier: MIT
#include "host/linux/console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <span>

#include "host/linux/base/clocks.h"
#include "host/linux/base/halt_watch.h"
#include "host/linux/base/signal_chain.h"
#include "host/linux/base/signal_mask.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/console/key_decoder.h"

namespace linux_host {

namespace {

constexpr char ShowCursor[] = "\x1b[?25h";
constexpr char HideCursor[] = "\x1b[?25l";
constexpr char AltPrefixOn[] = "\x1b[?1036s\x1b[?1036h";
constexpr char AltPrefixBack[] = "\x1b[?1036r";

// The raw session in force, for the signal handlers and the exit hook, which
// may run at any moment: the descriptor is published only once both modes are
// set; `applied` tells whether the terminal is in raw mode now (not between a
// stop and the job's going on, nor after a change a halt ended).
struct RawSession {
    std::atomic<int> fd{-1};
    std::atomic<bool> applied{false};
    struct termios saved {};
    struct termios raw {};
    struct sigaction previousStop {};
    bool stopHandled = false;
    // Bytes still to come that the terminal took in its normal mode, when
    // that turned CR into LF.
    bool crBecameLf = false;
    std::atomic<std::size_t> cooked{0};
};
RawSession session;

// The bytes the terminal holds for reading now.
std::size_t QueuedBytes(int fd) {
    int count = 0;
    return Sys.ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

std::atomic<bool> cursorHidden = false;

// The terminal on which an AltAsPrefix holds mode 1036, or -1.
std::atomic<int> altPrefixFd = -1;

// The signals whose default action ends the process, but for the halt signals
// (the halt watch's): while the terminal is raw or the cursor hidden, each
// puts both back first. Built once; SIGRTMIN is known only at run time.
void OnFatal(int signal, siginfo_t* info, void* context);
void MakeFatal(const struct sigaction& next, struct sigaction& ours);
constexpr int MostFatal = 64;
struct FatalGuard {
    int holders = 0;  // the raw session and the hidden cursor
    int count = 0;
    SignalChain chains[MostFatal] = {};
};
std::mutex fatalLock;
FatalGuard fatal;

// Writes what it can of `text`, from a signal handler too (WriteAll makes
// only write calls), and lets a failure pass: nothing is left to tell.
void WriteQuietly(int fd, const char* text, std::size_t count) { WriteAll(fd, text, count); }

// Sets the mode, going on after an interrupting signal unless a halt was
// asked for. In a background job the kernel stops the process (SIGTTOU) as
// other terminal programs stop; a halt then ends the change (the watch's
// handler does not restart it) and the mode stays as it was.
bool SetMode(int fd, const struct termios& mode) {
    for (;;) {
        if (Sys.tcsetattr(fd, TCSANOW, &mode) == 0) return true;
        if (errno != EINTR || HaltRequested()) return false;
    }
}

// The terminal as it was and the cursor shown, from a signal handler: only
// async-signal-safe calls; SIGTTOU is blocked by the handlers' masks.
void PutTerminalBack() {
    const int fd = session.fd.load();
    if (fd >= 0 && session.applied.load()) Sys.tcsetattr(fd, TCSANOW, &session.saved);
    if (const int alt = altPrefixFd.load(); alt >= 0) WriteQuietly(alt, AltPrefixBack, sizeof AltPrefixBack - 1);
    if (!cursorHidden.load()) return;
    if (fd >= 0) {
        WriteQuietly(fd, ShowCursor, sizeof ShowCursor - 1);
        return;
    }
    const int tty = Sys.openat(AT_FDCWD, "/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0);
    if (tty < 0) return;
    WriteQuietly(tty, ShowCursor, sizeof ShowCursor - 1);
    Sys.close(tty);
}

// Raw mode and a hidden cursor again, after a handler passed on to returned.
void TakeTerminalAgain() {
    const int fd = session.fd.load();
    if (fd >= 0 && session.applied.load()) Sys.tcsetattr(fd, TCSANOW, &session.raw);
    if (const int alt = altPrefixFd.load(); alt >= 0) WriteQuietly(alt, AltPrefixOn, sizeof AltPrefixOn - 1);
    if (!cursorHidden.load()) return;
    const int tty = fd >= 0 ? fd : Sys.openat(AT_FDCWD, "/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0);
    if (tty < 0) return;
    WriteQuietly(tty, HideCursor, sizeof HideCursor - 1);
    if (tty != fd) Sys.close(tty);
}

// Whether the process ends once the handler returns: a handler passed on to
// set the default action back and raised the signal again (as a second
// copy's guard does, and handlers that tidy up and then end the process).
bool EndIsComing(int signal) {
    struct sigaction now {};
    sigset_t pending;
    return Sys.sigaction(signal, nullptr, &now) == 0 && IsDefault(now) && Sys.sigpending(&pending) == 0 &&
           sigismember(&pending, signal) == 1;
}

// A signal that would end the process while the library holds the terminal:
// the terminal and the cursor are put back; a handler of the interpreter then
// runs (and when it returns, the terminal is taken again); the default action
// ends the process as it would have. Chained as the halt watch's handler is
// (signal_chain.h): its own work once, each earlier action once.
void OnFatal(int signal, siginfo_t* info, void* context) {
    int i = 0;
    while (i < fatal.count && fatal.chains[i].signal != signal) ++i;
    if (i == fatal.count) return;
    SignalChain& chain = fatal.chains[i];
    const int saved = errno;
    const ChainPass pass = EnterChain(chain);
    const bool first = pass.role == ChainPass::First;
    if (first) PutTerminalBack();
    if (pass.to != nullptr && IsHandler(*pass.to)) {
        errno = saved;
        CallHandler(*pass.to, signal, info, context);
        if (first && !EndIsComing(signal)) TakeTerminalAgain();
    } else if (pass.to != nullptr && IsDefault(*pass.to)) {
        struct sigaction end {};
        end.sa_handler = SIG_DFL;
        sigemptyset(&end.sa_mask);
        Sys.sigaction(signal, &end, nullptr);
        Sys.raise(signal);  // taken when this handler returns
    }
    LeaveChain(chain, pass);
    errno = saved;
}

// Ours in front of `next`: its restart behaviour and mask, and SIGTTOU held
// while the terminal is put back.
void MakeFatal(const struct sigaction& next, struct sigaction& ours) {
    ours.sa_flags = IsHandler(next) ? next.sa_flags & (SA_RESTART | SA_ONSTACK) : SA_RESTART;
    ours.sa_mask = next.sa_mask;
    sigaddset(&ours.sa_mask, SIGTTOU);
}

void ListFatalSignals() {
    constexpr int Fixed[] = {SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,  SIGPIPE,
                             SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,  SIGPWR,  SIGSTKFLT};
    auto add = [](int signal) {
        SignalChain& chain = fatal.chains[fatal.count++];
        chain.signal = signal;
        chain.ours = OnFatal;
        chain.make = MakeFatal;
    };
    for (int signal : Fixed) add(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX && fatal.count < MostFatal; ++signal) add(signal);
}

// Ours in front of each action (an ignored signal stays ignored), each
// earlier action read and kept before ours is in place, so that a signal in
// between finds what it is passed on to.
void HoldFatalSignals() {
    std::lock_guard hold(fatalLock);
    if (fatal.holders++ > 0) return;
    if (fatal.count == 0) ListFatalSignals();
    for (int i = 0; i < fatal.count; ++i) TakeFront(fatal.chains[i]);
}

// The actions as they were where ours is still in front; one set since by
// someone else is left alone (ours, behind it, goes on passing on).
void ReleaseFatalSignals() {
    std::lock_guard hold(fatalLock);
    if (fatal.holders == 0 || --fatal.holders > 0) return;
    for (int i = 0; i < fatal.count; ++i) LeaveFront(fatal.chains[i]);
}

// Ctrl-Z during a read: the terminal as it was (cursor included) before the
// stop, raw again once the job goes on. Only async-signal-safe calls here.
void OnStop(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    const int fd = session.fd.load();
    if (fd >= 0) {
        if (session.applied.exchange(false)) Sys.tcsetattr(fd, TCSANOW, &session.saved);
        if (cursorHidden.load()) WriteQuietly(fd, ShowCursor, sizeof ShowCursor - 1);
    }
    const int alt = altPrefixFd.load();
    if (alt >= 0) WriteQuietly(alt, AltPrefixBack, sizeof AltPrefixBack - 1);
    const struct sigaction& before = session.previousStop;
    if (IsHandler(before)) {
        CallHandler(before, signal, info, context);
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
    // After a halt the terminal stays as it was: the read is ending.
    if (fd >= 0 && !HaltRequested()) {
        session.applied.store(SetMode(fd, session.raw));
        // What was typed while stopped, the terminal took in its normal mode.
        if (session.crBecameLf) session.cooked.store(QueuedBytes(fd));
        if (cursorHidden.load()) WriteQuietly(fd, HideCursor, sizeof HideCursor - 1);
    }
    if (alt >= 0 && !HaltRequested()) WriteQuietly(alt, AltPrefixOn, sizeof AltPrefixOn - 1);
    errno = saved;
}

// At exit: a read still in raw mode is put back and a hidden cursor is
// shown. Keys kept and never read are lost: nothing is ever put into the
// terminal's input.
void AtExit() {
    // SIGTTOU (and SIGTSTP) held back while the terminal is put back as it
    // was: a job that has been sent to the background still undoes its own
    // change, and never stops for it.
    const SignalsHeld held{SIGTTOU, SIGTSTP};
    const int fd = session.fd.exchange(-1);
    if (fd >= 0 && session.applied.exchange(false)) Sys.tcsetattr(fd, TCSANOW, &session.saved);
    if (const int alt = altPrefixFd.exchange(-1); alt >= 0) WriteQuietly(alt, AltPrefixBack, sizeof AltPrefixBack - 1);
    if (!cursorHidden.exchange(false)) return;
    Terminal terminal;
    if (terminal) WriteQuietly(terminal.fd(), ShowCursor, sizeof ShowCursor - 1);
}

// Its destructor runs AtExit when the process exits, as an atexit function
// would; made once, on the first session.
struct ExitHook {
    ExitHook() = default;
    ExitHook(const ExitHook&) = delete;
    ExitHook& operator=(const ExitHook&) = delete;
    ~ExitHook() { AtExit(); }
};

void RegisterExitHook() { static const ExitHook hook; }

}  // namespace

AltAsPrefix::AltAsPrefix(int terminal) : fd(terminal) {
    WriteTerminal(fd, AltPrefixOn, sizeof AltPrefixOn - 1);
    altPrefixFd.store(fd);
}

AltAsPrefix::~AltAsPrefix() {
    // Put back once: the exit hook may have done so already.
    if (altPrefixFd.exchange(-1) == fd) WriteTerminal(fd, AltPrefixBack, sizeof AltPrefixBack - 1);
}

Terminal::Terminal() : file(OpenRetried(AT_FDCWD, "/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0)) {}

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
            if (HaltRequested()) return false;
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
    // SIGTSTP held back while the session changes, so that a stop never finds
    // it half set up or half put back.
    const SignalsHeld held{SIGTSTP};
    if (Sys.tcgetattr(fd, &session.saved) != 0) return;
    session.raw = session.saved;
    session.raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    session.raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    session.raw.c_cc[VMIN] = 1;
    session.raw.c_cc[VTIME] = 0;
    RegisterExitHook();

    struct sigaction before {};
    Sys.sigaction(SIGTSTP, nullptr, &before);
    session.stopHandled = !IsIgnored(before);
    // Ours left in place (by a session that ended on another thread) is
    // never taken for the action before it.
    const bool oursAlready = (before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction == OnStop;
    if (session.stopHandled) {
        if (!oursAlready) session.previousStop = before;
        struct sigaction ours {};
        ours.sa_sigaction = OnStop;
        ours.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
        sigemptyset(&ours.sa_mask);
        Sys.sigaction(SIGTSTP, &ours, nullptr);
    }
    HoldFatalSignals();
    // Applied before it is so: a signal during the change puts back the mode
    // from before, which is harmless if the change had not been made yet.
    session.applied.store(true);
    session.fd.store(fd);
    session.crBecameLf = (session.saved.c_iflag & ICRNL) != 0 && (session.saved.c_iflag & IGNCR) == 0;
    session.cooked.store(0);
    active = SetMode(fd, session.raw);
    // Counted once raw: an Enter typed meanwhile comes as CR in any case.
    if (active && session.crBecameLf) session.cooked.store(QueuedBytes(fd));
    if (!active) {
        session.fd.store(-1);
        session.applied.store(false);
        ReleaseFatalSignals();
        if (session.stopHandled) Sys.sigaction(SIGTSTP, &session.previousStop, nullptr);
    }
}

RawMode::~RawMode() {
    if (!active) return;
    // Held back as at exit (AtExit).
    const SignalsHeld held{SIGTTOU, SIGTSTP};
    const int fd = session.fd.exchange(-1);
    if (session.stopHandled) Sys.sigaction(SIGTSTP, &session.previousStop, nullptr);
    if (fd >= 0 && session.applied.exchange(false)) {
        Retried([&] { return Sys.tcsetattr(fd, TCSANOW, &session.saved); });
    }
    session.cooked.store(0);
    ReleaseFatalSignals();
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

namespace {

std::span<const std::uint8_t> AsBytes(const std::string& text, std::size_t from = 0) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()) + from, text.size() - from};
}

// Whether the next byte read is one the terminal took in its normal mode.
bool TakenCooked() {
    const std::size_t left = session.cooked.load();
    if (left == 0) return false;
    session.cooked.store(left - 1);
    return true;
}

}  // namespace

void DropKeysAfterHalt(TerminalInput& input) {
    const unsigned halts = HaltsSoFar();
    if (halts == input.halts) return;
    input.halts = halts;
    if (input.unansweredReports > 0 && input.reportBegun.empty()) {
        const std::size_t at = input.pending.rfind('\x1b');
        if (at != std::string::npos && ParsePositionReport(AsBytes(input.pending, at)).state == PositionReport::Partial)
            SetAsideBegunReport(input, at);
    }
    input.pending.clear();
}

void SetAsideBegunReport(TerminalInput& input, std::size_t at) {
    input.reportBegun.append(input.pending, at);
    input.pending.erase(at);
}

bool EndsBegun(const TerminalInput& input) {
    if (!input.reportBegun.empty()) return true;
    const std::size_t at = input.pending.rfind('\x1b');
    return at != std::string::npos && !DecodeKey(AsBytes(input.pending, at), false).complete;
}

ReadResult ReadInput(int fd, TerminalInput& input) {
    if (input.pending.size() >= PendingInputLimit) return ReadResult::Nothing;
    char byte;
    const ssize_t n = Sys.read(fd, &byte, 1);
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return ReadResult::Nothing;
        return ReadResult::HungUp;
    }
    // Enter typed before the read began, turned into LF by icrnl.
    if (TakenCooked() && byte == '\n') byte = '\r';
    if (input.reportBegun.empty()) {
        input.pending.push_back(byte);
        return ReadResult::Bytes;
    }
    input.reportBegun.push_back(byte);
    const PositionReport::State state = ParsePositionReport(AsBytes(input.reportBegun)).state;
    if (state == PositionReport::Partial) return ReadResult::Bytes;
    // Found, and taken out; or the byte shows that the rest was lost (the
    // kernel drops typed-ahead input on Ctrl-C): the byte is input.
    input.reportBegun.clear();
    if (state == PositionReport::None) input.pending.push_back(byte);
    if (input.unansweredReports > 0) input.unansweredReports -= 1;
    return ReadResult::Bytes;
}

void ReadRestOfBegun(int fd, TerminalInput& input) {
    // A sequence is never longer than this; a report shorter still.
    constexpr int LongestSequence = 32;
    for (int n = 0; n < LongestSequence && EndsBegun(input); ++n)
        if (ReadInput(fd, input) != ReadResult::Bytes) return;
}

void NoteCursorHidden(bool hidden) {
    if (hidden) RegisterExitHook();
    const bool was = cursorHidden.exchange(hidden);
    if (hidden && !was) HoldFatalSignals();
    if (!hidden && was) ReleaseFatalSignals();
}

bool CursorHiddenOnTerminal() { return cursorHidden.load(); }

}  // namespace linux_host
