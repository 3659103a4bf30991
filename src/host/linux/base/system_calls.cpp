// SPDX-License-Identifier: MIT
// The system-call table as the library ships it.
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

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "host/linux/base/change_count.h"

namespace linux_host {

namespace {

// getxattrat is newer than the C library: its system call number and arguments.
constexpr long GetxattratNumber = 464;
// The kernel gets this struct together with its size, so the layout has to stay 8 + 4 + 4 = 16
// bytes. The pointer travels as a 64-bit integer, which keeps that size the same for 32-bit
// builds.
struct XattrArgs {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};

// Goes through syscall(), so a failure gives -1 with errno set; a kernel that lacks the call
// answers ENOSYS. `size` is narrowed to 32 bits on the way.
ssize_t GetxattrAt(int directory, const char* path, int flags, const char* name, void* value, std::size_t size) {
    XattrArgs args{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
    return syscall(GetxattratNumber, directory, path, flags, name, &args, sizeof args);
}

// The calls that change a directory or an entry count a change, whether they
// succeed or not (a failure may still have changed it).
template <typename Result>
Result Changed(Result result) {
    // The system call has already run when its result arrives here, so the count moves after the
    // change. Callers read errno afterwards, so whatever runs here must leave it alone.
    NoteChange();
    return result;
}

}  // namespace

// Designated initializers must follow the order in which the members are declared. The lambdas
// capture nothing and so become plain function pointers; they stand where a call counts a change,
// is variadic (fcntl, ioctl) or goes through syscall(). Being constexpr lets `Sys` start from this
// table at compile time.
constexpr SystemCalls LinuxSystemCalls = {
    .openat =
        [](int directory, const char* path, int flags, mode_t mode) {
            const int fd = ::openat(directory, path, flags, mode);
            // Only an open that may create or empty a file counts; a plain O_RDONLY open leaves
            // the count as it is.
            return (flags & (O_CREAT | O_TRUNC)) != 0 ? Changed(fd) : fd;
        },
    .close = ::close,
    .read = ::read,
    .write = [](int fd, const void* buffer, std::size_t count) { return Changed(::write(fd, buffer, count)); },
    .pwrite = [](int fd, const void* buffer, std::size_t count,
                 off_t offset) { return Changed(::pwrite(fd, buffer, count, offset)); },
    .fstat = ::fstat,
    .fstatat = ::fstatat,
    .statx = ::statx,
    .statvfs = ::statvfs,
    .faccessat = ::faccessat,
    .fcntl = [](int fd, int command, long argument) { return ::fcntl(fd, command, argument); },
    .fcntl_lock = [](int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); },
    .flock = ::flock,
    .ftruncate = [](int fd, off_t length) { return Changed(::ftruncate(fd, length)); },
    .fsync = ::fsync,
    .fchmod = [](int fd, mode_t mode) { return Changed(::fchmod(fd, mode)); },
    .fchmodat = [](int directory, const char* path, mode_t mode,
                   int flags) { return Changed(::fchmodat(directory, path, mode, flags)); },
    .pipe2 = ::pipe2,
    .poll = ::poll,

    .getdents64 = [](int fd, void* buffer,
                     std::size_t size) { return static_cast<ssize_t>(syscall(SYS_getdents64, fd, buffer, size)); },
    .mkdirat = [](int directory, const char* path, mode_t mode) { return Changed(::mkdirat(directory, path, mode)); },
    .unlinkat = [](int directory, const char* path, int flags) { return Changed(::unlinkat(directory, path, flags)); },
    .renameat = [](int fromDirectory, const char* from, int toDirectory,
                   const char* to) { return Changed(::renameat(fromDirectory, from, toDirectory, to)); },
    .renameat2 = [](int fromDirectory, const char* from, int toDirectory, const char* to,
                    unsigned flags) { return Changed(::renameat2(fromDirectory, from, toDirectory, to, flags)); },
    .linkat = [](int fromDirectory, const char* from, int toDirectory, const char* to,
                 int flags) { return Changed(::linkat(fromDirectory, from, toDirectory, to, flags)); },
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

    .clock_gettime = ::clock_gettime,
    .clock_nanosleep = ::clock_nanosleep,

    .getpid = ::getpid,
    .gettid = ::gettid,
    .getuid = ::getuid,
    .getpwuid = ::getpwuid,
    .uname = ::uname,
    .dladdr = [](const void* address, Dl_info* info) { return ::dladdr(address, info); },
    .sigaction = ::sigaction,
    .sigpending = ::sigpending,
    .pthread_sigmask = ::pthread_sigmask,
    .raise = ::raise,
    .kill = ::kill,
    .posix_spawnp = ::posix_spawnp,
    .waitpid = ::waitpid,
    .pidfd_open = [](pid_t pid, unsigned flags) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, flags)); },

    .tcgetattr = ::tcgetattr,
    .tcsetattr = ::tcsetattr,
    .ioctl = [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); },

    .socket = ::socket,
    .sendto = ::sendto,
    .recvfrom = ::recvfrom,
};

// constinit puts the table in place before any constructor of a static object runs, so code called
// that early can already use it. It is a copy that can be written to, so single entries can be
// replaced.
constinit SystemCalls Sys = LinuxSystemCalls;

// Looks at the name before opening it, because merely opening a FIFO can block and opening a
// device can act on it. A name that is not a regular file, or is smaller than `leastSize`, gives
// -1 with EACCES.
int OpenIfRegular(int directory, const char* path, int flags, off_t leastSize) {
    struct stat named;
    // The look follows symbolic links just when the open would: with O_NOFOLLOW a link is seen as
    // itself and refused as not regular.
    if (Sys.fstatat(directory, path, &named, (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0) != 0) return -1;
    if (!S_ISREG(named.st_mode) || named.st_size < leastSize) {
        errno = EACCES;
        return -1;
    }
    // The name may stand for something else by now. Without O_CREAT a vanished file gives an
    // error, not a new empty one; O_NONBLOCK keeps a FIFO from stalling the open, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    return OpenRetried(directory, path, (flags & ~O_CREAT) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
}

// Judges the open descriptor, which can no longer change what it refers to. On false the
// descriptor is still open, and closing it is the caller's part.
bool OpenedRegular(int fd, struct stat& status) {
    if (Sys.fstat(fd, &status) != 0) return false;
    if (S_ISREG(status.st_mode)) return true;
    errno = EACCES;
    return false;
}

// Checks by name, opens, then checks what was opened. `status` describes the opened file when a
// descriptor is returned; `leastSize` is compared with the size seen before the open.
int OpenRegularFile(int directory, const char* path, int flags, struct stat& status, off_t leastSize) {
    const int fd = OpenIfRegular(directory, path, flags, leastSize);
    if (fd < 0 || OpenedRegular(fd, status)) return fd;
    // close may overwrite errno, and the caller needs the reason for the refusal.
    const int error = errno;
    Sys.close(fd);
    errno = error;
    return -1;
}

// Appends to what `text` already holds; after a failed read the parts read so far stay in it.
bool ReadAll(int fd, std::string& text) {
    char chunk[16384];
    for (;;) {
        const ssize_t got = Retried([&] { return Sys.read(fd, chunk, sizeof chunk); });
        if (got < 0) return false;
        if (got == 0) return true;
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

// Replaces `text`. With bound 100 and expected 10 the buffer starts at 11 bytes: a 10-byte file
// leaves one byte free, and the next read finds the end. A 200-byte file fills the 11, the buffer
// grows to 101, and once that is full the result is false. `expected` is only a hint, and `text`
// has no useful content after false.
bool ReadAllWithin(int fd, std::string& text, std::size_t bound, std::size_t expected) {
    // One byte more than the bound is room enough to tell that it was passed.
    const std::size_t most = bound < SIZE_MAX ? bound + 1 : bound;
    // A byte more than expected, so that the end shows in the first read.
    text.assign(std::min(expected, most - 1) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (got > bound) return false;
            // Doubles, by at least 8192 bytes, up to bound + 1. The buffer must grow here, since a
            // read of zero bytes would return 0 and pass for the end of the file.
            text.resize(std::min(got + std::max<std::size_t>(got, 8192), most));
        }
        const ssize_t n = Retried([&] { return Sys.read(fd, text.data() + got, text.size() - got); });
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > bound) return false;
    // Cuts off the zero bytes that were never read into.
    text.resize(got);
    return true;
}

// Gives fewer bytes than `size` only when the end comes first, so callers compare the result with
// `size`. An error gives -1 even after some bytes have arrived.
ssize_t ReadExactly(int fd, void* buffer, std::size_t size) {
    auto* at = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = Retried([&] { return Sys.read(fd, at + got, size - got); });
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool WriteAll(int fd, const void* buffer, std::size_t size) {
    const auto* at = static_cast<const char*>(buffer);
    while (size > 0) {
        const ssize_t put = Retried([&] { return Sys.write(fd, at, size); });
        // Zero counts as failure too, or the loop could go round without progress. Parts written
        // before that stay written.
        if (put <= 0) return false;
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Leaves the descriptor's own file position alone, so the offset is moved on here: if 4 of 10
// bytes go out at 100, the other 6 follow at 104.
bool WriteAllAt(int fd, const void* buffer, std::size_t size, off_t offset) {
    const auto* at = static_cast<const char*>(buffer);
    while (size > 0) {
        const ssize_t put = Retried([&] { return Sys.pwrite(fd, at, size, offset); });
        if (put <= 0) return false;
        at += put;
        offset += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace linux_host
