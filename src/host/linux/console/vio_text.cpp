// SPDX-License-Identifier: MIT
// VioReadCharStr: the characters the screen shows. Inside tmux the script's
// own pane is captured (`tmux capture-pane`, run directly, only when the pane's
// terminal is the controlling terminal; its whole life bounded by a second); on a Linux
// virtual console its screen device is read. Elsewhere nothing is read.
#include "host/linux/console/vio_text.h"

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wchar.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "host/linux/console/console.h"
#include "host/linux/console/terminal.h"
#include "host/linux/base/clocks.h"
#include "host/linux/base/descriptor.h"
#include "host/linux/base/halt_watch.h"

namespace linux_host {

namespace {

// A screen as cells: the UTF-8 bytes of cell i are bytes[start[i], start[i+1]);
// the second cell of a wide character has none.
// The image holds the rows from `firstRow` on that a read needs, not always
// the whole screen.
struct ScreenImage {
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    std::uint16_t firstRow = 0;
    std::string bytes;
    std::vector<std::uint32_t> start;
};

// Output of tmux beyond this is not a screen.
constexpr std::size_t TmuxOutputLimit = 16 << 20;

// The number of cells a character takes, as the C library's UTF-8 locale
// counts them (tmux counts with the same tables): 0 for a combining mark.
int CellWidth(char32_t c) {
    if (c < 0x7F) return 1;
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) return 1;
    const locale_t before = uselocale(utf8);
    const int width = wcwidth(static_cast<wchar_t>(c));
    uselocale(before);
    return width < 0 ? 1 : width;
}

// One UTF-8 character at the start of `text`: its length, and its code point
// (an invalid byte is a character of one byte).
std::size_t NextCharacter(std::string_view text, char32_t& c) {
    const auto b = static_cast<unsigned char>(text[0]);
    std::size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || length > text.size()) {
        c = b;
        return 1;
    }
    c = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            c = b;
            return 1;
        }
        c = (c << 6) | (next & 0x3F);
    }
    return length;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void StartCell(ScreenImage& image) { image.start.push_back(static_cast<std::uint32_t>(image.bytes.size())); }

// One row of text as the screen's cells, padded with blanks to the width (and
// cut at it), so that a read runs on into the next row as on a text screen.
void AppendRow(ScreenImage& image, std::string_view line) {
    unsigned cells = 0;
    bool secondHalf = false;  // the cell after a wide character is still to come
    while (!line.empty()) {
        char32_t c;
        const std::size_t length = NextCharacter(line, c);
        int width = CellWidth(c);
        if (width == 0 && cells == 0) width = 1;
        if (width > 0) {
            if (secondHalf) StartCell(image), secondHalf = false;
            if (cells + static_cast<unsigned>(width) > image.columns) break;
            StartCell(image);
            cells += static_cast<unsigned>(width);
            secondHalf = width == 2;
        }
        image.bytes.append(line.substr(0, length));  // a combining mark joins its cell
        line.remove_prefix(length);
    }
    if (secondHalf) StartCell(image);
    for (; cells < image.columns; ++cells) {
        StartCell(image);
        image.bytes.push_back(' ');
    }
}

// Waits until `fd` is readable, at most until `deadline`: Ready, or TimedOut
// when the time ran out, or Halted when a halt signal arrived (the watch is held).
WaitResult WaitReadable(int fd, std::int64_t deadline) {
    for (;;) {
        const std::int64_t left = deadline - MonotonicMilliseconds();
        if (HaltRequested()) return WaitResult::Halted;
        if (left <= 0) return WaitResult::TimedOut;
        struct pollfd fds[2] = {{fd, POLLIN, 0}, {HaltDescriptor(), POLLIN, 0}};
        const int ready = Sys.poll(fds, fds[1].fd >= 0 ? 2 : 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return WaitResult::Failed;
        if (ready > 0 && fds[0].revents != 0) return WaitResult::Ready;
    }
}

// Waits until the child has ended, at most until `deadline`: true when it
// has. Without a process descriptor (a kernel before 5.3) the child is looked
// at every few milliseconds, waiting on the halt descriptor meanwhile; it is
// then reaped here (`reaped`, its status in `status`).
bool ChildEnded(pid_t child, std::int64_t deadline, int& status, bool& reaped) {
    if (const UniqueDescriptor ending(Sys.pidfd_open(child, 0)); ending.IsOpen())
        return WaitReadable(ending.fd, deadline) == WaitResult::Ready;
    for (;;) {
        const pid_t done = Sys.waitpid(child, &status, WNOHANG);
        if (done == child) return reaped = true;
        if (done < 0 && errno != EINTR) return errno == ECHILD;  // another handler reaped it
        const std::int64_t left = deadline - MonotonicMilliseconds();
        if (left <= 0 || HaltRequested()) return false;
        struct pollfd halt = {HaltDescriptor(), POLLIN, 0};
        Sys.poll(&halt, halt.fd >= 0 ? 1 : 0, left < 10 ? static_cast<int>(left) : 10);
    }
}

// Runs tmux with `arguments` (no shell), its output into `out`: true when it
// wrote its output, ended and ended with 0, all within the bound. The child's
// whole life is bounded: it runs in a process group of its own, which is
// killed when the bound runs out or a halt signal arrives (and after it ended,
// so that nothing it started outlives it); it is reaped on every way out.
bool RunTmux(std::vector<const char*> arguments, std::string& out) {
    // What may run out of memory comes first, before anything is to be undone.
    arguments.push_back(nullptr);
    HaltWatch watch;
    int pipe[2];
    if (Sys.pipe2(pipe, O_CLOEXEC) != 0) return false;
    UniqueDescriptor reading(pipe[0]), writing(pipe[1]);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writing.fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t child = -1;
    const int spawned =
        Sys.posix_spawnp(&child, "tmux", &actions, &attributes, const_cast<char* const*>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    writing.Close();
    if (spawned != 0) return false;

    bool ended = false;
    const std::int64_t deadline = MonotonicMilliseconds() + TmuxMilliseconds;
    try {
        char buffer[4096];
        while (WaitReadable(reading.fd, deadline) == WaitResult::Ready) {
            // Interrupted: waited for again within the bound, never read blocking.
            const ssize_t n = Sys.read(reading.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) ended = true;
            if (n <= 0 || out.size() + static_cast<std::size_t>(n) > TmuxOutputLimit) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        ended = false;
    }
    reading.Close();
    // The end of its output is not its end: a child that closed it early is
    // waited for within the same bound.
    int status = 0;
    bool reaped = false;
    if (ended) ended = ChildEnded(child, deadline, status, reaped);
    if (!reaped) {
        Sys.kill(-child, SIGKILL);
        const pid_t done = Retried([&] { return Sys.waitpid(child, &status, 0); });
        // A child another handler reaped first counts by its output alone.
        if (done != child) return ended && errno == ECHILD;
    }
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The pane named by $TMUX_PANE: %, then digits.
bool PaneId(const char* pane) {
    if (pane == nullptr || pane[0] != '%' || pane[1] == 0) return false;
    for (const char* p = pane + 1; *p != 0; ++p)
        if (*p < '0' || *p > '9' || p - pane > 10) return false;
    return true;
}

// The device of the terminal behind `fd` (/dev/tty itself has its own).
bool TerminalDevice(int fd, dev_t& device) {
    unsigned int number = 0;
    if (Sys.ioctl(fd, TIOCGDEV, &number) != 0) return false;
    device = static_cast<dev_t>(number);
    return true;
}

// The terminal at `path` is the device `controlling`.
bool SameTerminal(dev_t controlling, const std::string& path) {
    struct stat pane {};
    if (Sys.fstatat(AT_FDCWD, path.c_str(), &pane, 0) != 0) return false;
    return S_ISCHR(pane.st_mode) && major(pane.st_rdev) == major(controlling) &&
           minor(pane.st_rdev) == minor(controlling);
}

// The pane last found to be on the controlling terminal (server, pane and
// device): a pane keeps its terminal for its life, so later reads need not ask.
std::mutex paneLock;
std::string paneVerified;

// The pane's rows that `count` cells from `row`, `column` on reach.
bool CaptureTmuxPane(int fd, std::uint16_t row, std::uint16_t column, unsigned count, ScreenImage& image) {
    const char* server = std::getenv("TMUX");
    const char* pane = std::getenv("TMUX_PANE");
    if (server == nullptr || server[0] == 0 || !PaneId(pane)) return false;
    dev_t device;
    std::uint16_t height, width;
    // The pane's size is that of its terminal, the controlling one.
    if (!TerminalDevice(fd, device) || !TerminalSize(fd, height, width)) return false;
    const std::string key = std::string(server) + '\n' + pane + '\n' + std::to_string(device);
    {
        std::lock_guard hold(paneLock);
        if (key != paneVerified) {
            std::string tty;
            if (!RunTmux({"tmux", "display-message", "-p", "-t", pane, "#{pane_tty}"}, tty)) return false;
            while (!tty.empty() && (tty.back() == '\n' || tty.back() == '\r')) tty.pop_back();
            if (!SameTerminal(device, tty)) return false;
            paneVerified = key;
        }
    }
    std::string text;
    if (!RunTmux({"tmux", "capture-pane", "-p", "-t", pane}, text)) return false;
    image.rows = height;
    image.columns = width;
    image.firstRow = row;
    const unsigned lastRow = row + (column + count) / width;
    std::string_view rest = text;
    for (unsigned r = 0; r < height && r <= lastRow; ++r) {
        const std::size_t end = rest.find('\n');
        if (r >= row) AppendRow(image, rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    StartCell(image);
    return true;
}

bool CaptureVirtualConsole(int fd, ScreenImage& image) {
    dev_t device;
    if (!TerminalDevice(fd, device) || major(device) != 4) return false;
    const unsigned number = minor(device);
    if (number < 1 || number > 63) return false;
    VirtualScreen screen;
    if (!VirtualConsoleSource(static_cast<int>(number), screen) || screen.rows == 0 || screen.columns == 0)
        return false;
    image.rows = screen.rows;
    image.columns = screen.columns;
    const std::size_t cells = std::size_t{screen.rows} * screen.columns;
    for (std::size_t i = 0; i < cells; ++i) {
        StartCell(image);
        const std::uint32_t c = i < screen.cells.size() ? screen.cells[i] : ' ';
        if (c == 0xFFFFFFFF) continue;  // the second half of a wide character
        const bool valid = c >= 0x20 && c != 0x7F && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        AppendUtf8(image.bytes, valid ? c : U' ');
    }
    StartCell(image);
    return true;
}

// Reads the first `size` bytes of the file `path`, or fails.
bool ReadFileStart(const char* path, void* buffer, std::size_t size) {
    const UniqueDescriptor file(OpenRetried(AT_FDCWD, path, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0));
    return file.IsOpen() && ReadExactly(file.fd, buffer, size) == static_cast<ssize_t>(size);
}

}  // namespace

bool (*VirtualConsoleSource)(int number, VirtualScreen& screen) = ReadVirtualConsole;

bool ReadVirtualConsole(int number, VirtualScreen& screen) {
    try {
        const std::string n = std::to_string(number);
        unsigned char header[4];
        if (!ReadFileStart(("/dev/vcsa" + n).c_str(), header, sizeof header)) return false;
        screen.rows = header[0];
        screen.columns = header[1];
        screen.cells.assign(std::size_t{screen.rows} * screen.columns, 0);
        return ReadFileStart(("/dev/vcsu" + n).c_str(), screen.cells.data(), screen.cells.size() * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

APIRET VioReadCharStr(char* buffer, std::uint32_t size, std::uint16_t* count, std::uint16_t row, std::uint16_t column,
                      HVIO handle) {
    if (count == nullptr || (buffer == nullptr && size > 0)) return ERROR_VIO_INVALID_PARMS;
    const unsigned wanted = *count;
    *count = 0;
    if (handle != 0) return ERROR_VIO_INVALID_HANDLE;
    Terminal terminal;
    if (!terminal) return ERROR_VIO_INVALID_HANDLE;
    ScreenImage image;
    if (!CaptureTmuxPane(terminal.fd(), row, column, wanted, image)) {
        image = {};
        if (!CaptureVirtualConsole(terminal.fd(), image)) return ERROR_NOT_SUPPORTED;
    }
    if (row >= image.rows) return ERROR_VIO_ROW;
    if (column >= image.columns) return ERROR_VIO_COL;
    const std::size_t cells = image.start.size() - 1;  // held, up to the end of the screen
    std::size_t first = static_cast<std::size_t>(row - image.firstRow) * image.columns + column;
    const std::size_t last = first + wanted < cells ? first + wanted : cells;
    // Whole characters only, and never beyond the buffer (nor the count's range).
    const std::size_t limit = size < 0xFFFF ? size : 0xFFFF;
    std::size_t placed = 0;
    for (; first < last; ++first) {
        const std::size_t from = image.start[first], length = image.start[first + 1] - from;
        if (placed + length > limit) break;
        std::memcpy(buffer + placed, image.bytes.data() + from, length);
        placed += length;
    }
    *count = static_cast<std::uint16_t>(placed);
    return NO_ERROR;
}

}  // namespace linux_host
