// SPDX-License-Identifier: MIT
#include "support/fake_terminal.h"

#include <signal.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "console/console_ops.h"
#include "host/linux/base/halt_watch.h"
#include "host/linux/console/terminal.h"
#include "host/linux/base/system_calls.h"

namespace fake {

using linux_host::LinuxSystemCalls;
using linux_host::Sys;

// Plays the terminal behind /dev/tty for code that goes through the Sys table; calls on other
// descriptors pass on to LinuxSystemCalls. A test scripts events, and a poll that finds nothing
// readable takes the next one, which may add bytes, set a lasting state or raise a signal. The
// read after it drains the bytes or reports the end or error. The replaced calls capture nothing
// and share this pointer, which TerminalSwap sets and clears, so only one swap can be in use at a
// time.
FakeTerminal* T = nullptr;

Event Typed(const std::string& bytes) { return {Event::Bytes, bytes}; }

namespace {

// One match is enough for the script to answer the whole poll; the other descriptors in the set
// are then not polled.
bool Ours(const struct pollfd* fds, nfds_t n) {
    for (nfds_t i = 0; i < n; ++i)
        if (fds[i].fd == FakeTerminal::Fd) return true;
    return false;
}

int FakePoll(struct pollfd* fds, nfds_t n, int timeout) {
    if (!Ours(fds, n)) return LinuxSystemCalls.poll(fds, n, timeout);
    T->polls += 1;
    T->timeouts.push_back(timeout);
    for (nfds_t i = 0; i < n; ++i) fds[i].revents = 0;
    // The answer goes into the first entry, whichever one matched, so the terminal must come first
    // in the set.
    auto ready = [&](short events) {
        fds[0].revents = events;
        return 1;
    };
    // Unread bytes, a hang-up and an I/O error last from poll to poll and come before the script,
    // so the next event waits until the bytes are read.
    if (!T->readable.empty() || T->hungUp || T->eio) return ready(POLLIN);
    if (T->events.empty()) return timeout >= 0 ? 0 : ready(POLLNVAL);  // nothing will come: never hang
    const Event e = T->events.front();
    T->events.pop_front();
    switch (e.kind) {
        case Event::Bytes: T->readable += e.bytes; return ready(POLLIN);
        case Event::Timeout: return 0;
        case Event::HangUp: T->hungUp = true; return ready(POLLIN | POLLHUP);
        case Event::Eio: T->eio = true; return ready(POLLIN);
        // Unlike HangUp this sets no state: only this one poll reports it.
        case Event::PollHangUp: return ready(POLLHUP);
        // Bytes of a halt or a stop come with it: the rest of what was being
        // sent, or what was typed while stopped.
        case Event::Halt:
            T->readable += e.bytes;
            ::raise(SIGINT);
            break;
        case Event::Stop:
            T->readable += e.bytes;
            ::raise(SIGTSTP);
            break;
        case Event::Signal: break;
    }
    // Halt, Stop and Signal end like a poll broken off by a signal. errno is set after the raise,
    // since a handler may change it.
    errno = EINTR;
    return -1;
}

}  // namespace

TerminalSwap::TerminalSwap() {
    T = &terminal;
    Host = LinuxHost;
    original.c_iflag = ICRNL | IXON | BRKINT | IMAXBEL | IUTF8;
    original.c_oflag = OPOST | ONLCR;
    original.c_cflag = CS8 | CREAD;
    original.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    original.c_cc[VINTR] = 3;
    original.c_cc[VMIN] = 1;
    original.c_cc[VTIME] = 0;
    // A copy, so that `original` still holds the starting mode after the code under test has
    // changed the terminal's.
    terminal.mode = original;
    // The pending input is shared beyond this object, so leftovers of earlier use are cleared, and
    // `halts` starts level with the count so far.
    linux_host::TerminalInput& input = linux_host::PendingInput();
    input.pending.clear();
    input.reportBegun.clear();
    input.unansweredReports = 0;
    input.halts = linux_host::HaltsSoFar();
    PendingKey.flag = 0;
    Sys.openat = [](int directory, const char* path, int flags, mode_t m) {
        if (std::strcmp(path, "/dev/tty") != 0) return LinuxSystemCalls.openat(directory, path, flags, m);
        if (!T->present) {
            errno = ENXIO;
            return -1;
        }
        T->opens += 1;
        return FakeTerminal::Fd;
    };
    Sys.close = [](int fd) {
        if (fd != FakeTerminal::Fd) return LinuxSystemCalls.close(fd);
        T->closes += 1;
        return 0;
    };
    Sys.read = [](int fd, void* buffer, std::size_t count) -> ssize_t {
        if (fd != FakeTerminal::Fd) return LinuxSystemCalls.read(fd, buffer, count);
        if (!T->readable.empty()) {
            // Hands out at most `count` bytes and keeps the rest: of three readable bytes, a read
            // of one leaves two for the next.
            const std::size_t n = std::min(count, T->readable.size());
            std::memcpy(buffer, T->readable.data(), n);
            T->readable.erase(0, n);
            return static_cast<ssize_t>(n);
        }
        // Reached only with no bytes left, so what came before a hang-up or error is read first.
        // Otherwise it answers EAGAIN, as a non-blocking descriptor does, and never waits.
        if (T->hungUp) return 0;
        errno = T->eio ? EIO : EAGAIN;
        return -1;
    };
    Sys.write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
        if (fd != FakeTerminal::Fd) return LinuxSystemCalls.write(fd, buffer, count);
        const std::string text(static_cast<const char*>(buffer), count);
        T->written += text;
        // Runs inside the write, so a reply it queues is in the script before the writer's next
        // poll.
        if (T->answer) T->answer(text);
        return static_cast<ssize_t>(count);
    };
    Sys.poll = FakePoll;
    Sys.tcgetattr = [](int fd, struct termios* m) {
        if (fd != FakeTerminal::Fd) return LinuxSystemCalls.tcgetattr(fd, m);
        *m = T->mode;
        return 0;
    };
    Sys.tcsetattr = [](int fd, int when, const struct termios* m) {
        if (fd != FakeTerminal::Fd) return LinuxSystemCalls.tcsetattr(fd, when, m);
        T->mode = *m;
        T->modes.push_back(*m);
        return 0;
    };
    Sys.ioctl = [](int fd, unsigned long request, void* argument) {
        if (fd != FakeTerminal::Fd) return LinuxSystemCalls.ioctl(fd, request, argument);
        // With the size unknown this falls through to ENOTTY at the end.
        if (request == TIOCGWINSZ && T->sizeKnown) {
            std::memcpy(argument, &T->size, sizeof T->size);
            return 0;
        }
        if (request == TIOCSTI) {
            // Pushed bytes are only recorded; they do not become readable.
            T->pushed.push_back(*static_cast<const char*>(argument));
            return 0;
        }
        // Counts bytes that a poll has already delivered, not those in events still queued.
        if (request == FIONREAD) {
            *static_cast<int*>(argument) = static_cast<int>(T->readable.size());
            return 0;
        }
        if (request == TIOCGDEV) {
            *static_cast<unsigned*>(argument) = static_cast<unsigned>(T->device);
            return 0;
        }
        errno = ENOTTY;
        return -1;
    };
    Sys.raise = [](int signal) {
        if (signal != SIGTSTP) return LinuxSystemCalls.raise(signal);
        T->stops += 1;  // the stop itself: the test goes on at once
        return 0;
    };
}

TerminalSwap::~TerminalSwap() {
    linux_host::NoteCursorHidden(false);
    // The next test starts with nothing kept.
    linux_host::TerminalInput& input = linux_host::PendingInput();
    input.pending.clear();
    input.reportBegun.clear();
    input.unansweredReports = 0;
    // The terminal ends with this object, so the pointer must not outlast it.
    T = nullptr;
}

// The terminal answers each position request with `report`.
void AnswerWith(FakeTerminal& t, const std::string& report) {
    // Holds `t` by reference, so the terminal must outlive the callback. The report joins the end
    // of the script, behind events already queued, and one write gets one report however many
    // requests it holds.
    t.answer = [&t, report](const std::string& text) {
        if (text.find("\x1b[6n") != std::string::npos) t.events.push_back(Typed(report));
    };
}

}  // namespace fake
