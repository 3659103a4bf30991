// SPDX-License-Identifier: MIT
// The system calls the Linux host makes, as one table of named entries (`Sys`).
//
// Every call of the host's Linux code into the kernel or the C library's file
// and time services goes through this table, so that a test can make any of
// them fail (an EIO, a full disk, a refused permission, an EINTR, a short
// read) and restore it afterwards, by assigning the field (the tests' support
// library also sets faults on the entries by name). Only this table's own
// file calls them directly; a check run by the tests holds the rest of the
// host to that.
//
// The entries that change a directory or an entry (creating, truncating,
// writing, removing, renaming, changing permissions or extended attributes)
// also add one to the change count (change_count.h), so that a search never
// describes an entry as it was before a change the host made.
#pragma once

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <termios.h>
#include <time.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct flock;
struct passwd;

namespace linux_host {

struct SystemCalls {
    // Files: opening, closing, reading and writing (pwrite changes the object
    // index in place: a line blanked, a folder's times noted), the status of
    // a file and of its file system, access, locks (fcntl_lock for the
    // open-file-description locks by which waiting writers take turns),
    // length, durability (a file is written to a temporary name, synced,
    // then moved into place) and permissions; pipes and waits on descriptors.
    int (*openat)(int directory, const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, std::size_t count);
    ssize_t (*write)(int fd, const void* buffer, std::size_t count);
    ssize_t (*pwrite)(int fd, const void* buffer, std::size_t count, off_t offset);
    int (*fstat)(int fd, struct stat* status);
    int (*fstatat)(int directory, const char* path, struct stat* status, int flags);
    int (*statx)(int directory, const char* path, int flags, unsigned int mask, struct statx* status);
    int (*statvfs)(const char* path, struct statvfs* status);
    int (*faccessat)(int directory, const char* path, int mode, int flags);
    int (*fcntl)(int fd, int command, long argument);
    int (*fcntl_lock)(int fd, int command, struct flock* lock);
    int (*flock)(int fd, int operation);
    int (*ftruncate)(int fd, off_t length);
    int (*fsync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchmodat)(int directory, const char* path, mode_t mode, int flags);
    int (*pipe2)(int fds[2], int flags);
    int (*poll)(struct pollfd* fds, nfds_t count, int timeout);

    // Directories and names. A new file never replaces what another process
    // made meanwhile: renameat2 with RENAME_NOREPLACE, or linkat where the
    // file system has no such rename.
    ssize_t (*getdents64)(int fd, void* buffer, std::size_t size);
    int (*mkdirat)(int directory, const char* path, mode_t mode);
    int (*unlinkat)(int directory, const char* path, int flags);
    int (*renameat)(int fromDirectory, const char* from, int toDirectory, const char* to);
    int (*renameat2)(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags);
    int (*linkat)(int fromDirectory, const char* from, int toDirectory, const char* to, int flags);
    ssize_t (*readlinkat)(int directory, const char* path, char* buffer, std::size_t size);
    char* (*getcwd)(char* buffer, std::size_t size);
    char* (*realpath)(const char* path, char* resolved);

    // Extended attributes. getxattrat reads one relative to a directory's
    // descriptor (Linux 6.13); older kernels answer ENOSYS.
    ssize_t (*fgetxattr)(int fd, const char* name, void* value, std::size_t size);
    int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
    int (*fremovexattr)(int fd, const char* name);
    ssize_t (*flistxattr)(int fd, char* list, std::size_t size);
    ssize_t (*getxattr)(const char* path, const char* name, void* value, std::size_t size);
    ssize_t (*getxattrat)(int directory, const char* path, int flags, const char* name, void* value, std::size_t size);

    // Time.
    int (*clock_gettime)(clockid_t clock, struct timespec* now);
    int (*clock_nanosleep)(clockid_t clock, int flags, const struct timespec* request, struct timespec* remaining);

    // Processes and signals: the process, its user and the kernel's name;
    // where the library's file (and so its message files) lies; signal
    // actions, the signal mask around terminal mode changes, which thread
    // passes a chained handler's signal on and whether one is pending once a
    // handler passed to returns; the child processes run for screen reads
    // (tmux). pidfd_open gives a descriptor that becomes readable when the
    // child `pid` ends (Linux 5.3; older kernels answer ENOSYS).
    pid_t (*getpid)();
    pid_t (*gettid)();
    uid_t (*getuid)();
    struct passwd* (*getpwuid)(uid_t uid);
    int (*uname)(struct utsname* name);
    int (*dladdr)(const void* address, Dl_info* info);
    int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* previous);
    int (*sigpending)(sigset_t* set);
    int (*pthread_sigmask)(int how, const sigset_t* set, sigset_t* previous);
    int (*raise)(int signal);
    int (*kill)(pid_t pid, int signal);
    int (*posix_spawnp)(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                        const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]);
    pid_t (*waitpid)(pid_t pid, int* status, int options);
    int (*pidfd_open)(pid_t pid, unsigned flags);

    // The terminal: its modes and its window size.
    int (*tcgetattr)(int fd, struct termios* mode);
    int (*tcsetattr)(int fd, int when, const struct termios* mode);
    int (*ioctl)(int fd, unsigned long request, void* argument);

    // Sockets: the socket-diagnostics query of a named pipe's wait.
    int (*socket)(int domain, int type, int protocol);
    ssize_t (*sendto)(int fd, const void* buffer, std::size_t length, int flags, const struct sockaddr* to,
                      socklen_t toLength);
    ssize_t (*recvfrom)(int fd, void* buffer, std::size_t length, int flags, struct sockaddr* from,
                        socklen_t* fromLength);
};

// The result of `call`, made again for as long as it fails with EINTR (a
// signal handler ran meanwhile). Not for close, which must never be repeated.
template <typename Call>
auto Retried(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

// Keeps errno as it was for its scope, on every way out of it: for work a
// caller must not see in errno (a listing read, a trace line written).
struct ErrnoKept {
    int saved = errno;
    ErrnoKept() = default;
    ErrnoKept(const ErrnoKept&) = delete;
    ErrnoKept& operator=(const ErrnoKept&) = delete;
    ~ErrnoKept() { errno = saved; }
};

// Reads `fd` to its end, appending what it reads to `text` (a read a signal
// interrupted is made again); false when a read fails, with what came before
// the failure appended.
bool ReadAll(int fd, std::string& text);

// Reads `fd` to its end into `text`, in place of what it held: at most
// `bound` bytes, counted as they come (a file may grow while it is read), and
// no more than one byte past the bound. `expected` is the size the file is
// likely to have (its status's), so that one read takes it whole when it
// holds. False when a read fails or more than `bound` bytes come.
bool ReadAllWithin(int fd, std::string& text, std::size_t bound, std::size_t expected);

// Reads `size` bytes into `buffer`, fewer only where the file ends (again
// after a signal); the count read, or -1 when a read fails.
ssize_t ReadExactly(int fd, void* buffer, std::size_t size);

// Writes all `size` bytes of `buffer`, going on after a short write (and
// after a signal); false when a write fails or writes nothing. It makes no
// call but write, so a signal handler may use it.
bool WriteAll(int fd, const void* buffer, std::size_t size);

// The same at `offset` of the file (pwrite), which the file's own offset
// never moves by.
bool WriteAllAt(int fd, const void* buffer, std::size_t size, off_t offset);

// The table the host calls through, and the table as the library ships it.
extern SystemCalls Sys;
extern const SystemCalls LinuxSystemCalls;

// openat made again when a signal interrupted it: an open can wait (a FIFO, a
// file of a network file system) and then ends with EINTR.
inline int OpenRetried(int directory, const char* path, int flags, mode_t mode) {
    return Retried([&] { return Sys.openat(directory, path, flags, mode); });
}

// Opens the entry `path` (relative to `directory`, with `flags`, O_NONBLOCK,
// O_NOCTTY and O_CLOEXEC) only when it is a regular file. Its status is read
// by name first, as `find` and `grep -r` read it, so that nothing else is
// ever opened: the open of a FIFO releases its blocked writer, a terminal's
// open allocates it. With O_NOFOLLOW in `flags` the status is the link's own,
// so a link is refused. A caller that reads only files of at least
// `leastSize` bytes has smaller ones refused unopened too: a file of the
// kernel's that shows size 0 and gives records to whoever reads it
// (/proc/kmsg) is then never opened. Never creates anything. -1 when it
// fails, with errno set: EACCES for an entry that is not a regular file or
// is too small, as for one that may not be read. The caller checks the open
// file again (OpenedRegular).
int OpenIfRegular(int directory, const char* path, int flags, off_t leastSize = 0);

// The status of the open file `fd` in `status`; false when it cannot be read
// (errno set), or is no regular file (errno EACCES): the check after an open,
// which refuses an entry swapped in after its name was looked at.
bool OpenedRegular(int fd, struct stat& status);

// OpenIfRegular and then OpenedRegular, with the open file's status in
// `status`; a descriptor refused by the check is closed again.
int OpenRegularFile(int directory, const char* path, int flags, struct stat& status, off_t leastSize = 0);

}  // namespace linux_host
