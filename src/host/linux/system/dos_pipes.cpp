// SPDX-License-Identifier: MIT
// Named pipes as Unix-domain stream sockets. Waiting for one never connects
// (the server would see the connection): the kernel's socket diagnostics tell
// which Unix sockets listen and which file each is bound to, by device and
// inode, and the wait matches the socket file the name leads to. That holds
// whatever path text the server bound it by (relative, with "..", through a
// link). Where the kernel offers no socket diagnostics, /proc/net/unix is
// matched by the socket file's full name instead.
#include "host/linux/system/dos_pipes.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/linux/system/dos_system.h"
#include "host/linux/base/clocks.h"
#include "host/linux/base/descriptor.h"
#include "host/linux/base/errno_codes.h"
#include "host/linux/base/halt_watch.h"
#include "host/linux/base/name_case.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/system/system.h"

namespace linux_host {

namespace {

// The wait a timeout of 0 stands for, and the polling interval's bounds.
constexpr std::uint64_t DefaultWaitMs = 50;
constexpr std::uint64_t FirstIntervalMs = 5;
constexpr std::uint64_t LongestIntervalMs = 100;

// /proc/net/unix flag of a listening socket.
constexpr unsigned long AcceptingConnections = 0x10000;

constexpr std::size_t AnswerBufferSize = 64 * 1024;

enum class Listening { Yes, No, Unknown };

template <typename T>
T Load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

constexpr std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// The errno of a failure code (a negated errno); 0 for a code that is none,
// such as one below the largest errno (which could not even be negated).
constexpr int ErrnoOf(int code) { return code < 0 && code > -4096 ? -code : 0; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasPipePrefix(std::string_view name) {
    if (name.size() < 6 || !IsSeparator(name[0]) || !IsSeparator(name[5])) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        char c = name[1 + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != "PIPE"[i]) return false;
    }
    return true;
}

// The whole text of a file of /proc; false when it cannot be read.
bool ReadProcFile(const char* path, std::string& text) {
    const UniqueDescriptor file{OpenRetried(AT_FDCWD, path, O_RDONLY | O_CLOEXEC, 0)};
    return file.IsOpen() && ReadAll(file.fd, text);
}

// The socket file as the socket diagnostics name it: its inode, and the
// devices it may be listed under (what stat says, and the device of the file
// system of its mount where that differs; 0 when unknown).
struct SocketIdentity {
    std::uint32_t inode;
    std::uint32_t device;
    std::uint32_t mountDevice;
};

SocketIdentity IdentityOf(const std::string& path, const struct stat& socketFile) {
    SocketIdentity identity{static_cast<std::uint32_t>(socketFile.st_ino), KernelDevice(socketFile.st_dev), 0};
    struct statx status {};
    std::string mountinfo;
    if (Sys.statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &status) == 0 && (status.stx_mask & STATX_MNT_ID) != 0 &&
        ReadProcFile("/proc/self/mountinfo", mountinfo))
        identity.mountDevice = MountDevice(mountinfo, status.stx_mnt_id);
    return identity;
}

// Asks the kernel which Unix stream sockets listen, and whether one of them
// is bound to the socket file.
Listening ByDiagnostics(const SocketIdentity& socketFile) {
    const UniqueDescriptor netlink{Sys.socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (netlink.fd < 0) return Listening::Unknown;

    static std::atomic<std::uint32_t> lastSequence = 0;
    const std::uint32_t sequence = ++lastSequence;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = AF_UNIX;
    message.request.udiag_states = 1u << TCP_LISTEN;
    message.request.udiag_show = UDIAG_SHOW_VFS;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;

    const ssize_t sent = Retried([&] {
        return Sys.sendto(netlink.fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
                          sizeof kernel);
    });
    if (sent != static_cast<ssize_t>(sizeof message)) return Listening::Unknown;

    std::vector<unsigned char> buffer(AnswerBufferSize);
    std::vector<BoundSocketFile> listening;
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = Retried([&] {
            return Sys.recvfrom(netlink.fd, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                                &fromLength);
        });
        if (got <= 0 || static_cast<std::size_t>(got) > buffer.size()) return Listening::Unknown;
        // Only the kernel's answer counts, never a datagram another process sent.
        if (fromLength < sizeof from || from.nl_family != AF_NETLINK || from.nl_pid != 0) continue;
        const DiagReading reading =
            ReadUnixDiagAnswer({buffer.data(), static_cast<std::size_t>(got)}, sequence, listening);
        if (reading.status == DiagReading::Done) break;
        if (reading.status == DiagReading::Failed) return Listening::Unknown;
    }
    const bool found = std::any_of(listening.begin(), listening.end(), [&](const BoundSocketFile& f) {
        return f.inode == socketFile.inode &&
               (f.device == socketFile.device || (socketFile.mountDevice != 0 && f.device == socketFile.mountDevice));
    });
    return found ? Listening::Yes : Listening::No;
}

// The fallback: the listening sockets of /proc/net/unix, by their bound path.
Listening ByTable(const std::string& fullName) {
    std::string text;
    if (!ReadProcFile("/proc/net/unix", text)) return Listening::Unknown;
    return UnixTableListens(text, fullName) ? Listening::Yes : Listening::No;
}

// The user's folder in /tmp, where pipe folders are without XDG_RUNTIME_DIR.
std::string SharedPipeFolder() { return "/tmp/vormelak-" + std::to_string(Sys.getuid()); }

// Anyone may make a folder in /tmp, also one of another user's name: its
// sockets are trusted only when the folder is the caller's own, not a link,
// and nobody else may write in it.
APIRET TrustSharedPipeFolder() {
    struct stat folder;
    if (Sys.fstatat(AT_FDCWD, SharedPipeFolder().c_str(), &folder, AT_SYMLINK_NOFOLLOW) != 0)
        return PathMissingCode(errno);
    if (!S_ISDIR(folder.st_mode) || folder.st_uid != Sys.getuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return ERROR_ACCESS_DENIED;
    return NO_ERROR;
}

}  // namespace

std::uint32_t KernelDevice(std::uint64_t statDevice) {
    return static_cast<std::uint32_t>((major(statDevice) << 20) | (minor(statDevice) & 0xFFFFF));
}

std::string PipeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        return JoinPath(runtime, "vormelak/pipe");
    return SharedPipeFolder() + "/pipe";
}

APIRET PipePath(std::string_view name, std::string& path) {
    // When names are case-blind, the path is spelt as on disk (below the pipe
    // folder, for a pipe name).
    if (!HasPipePrefix(name)) return DiskPath(name, path);
    std::string rest;
    std::size_t at = 6;
    while (at <= name.size()) {
        std::size_t end = at;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        const std::string_view part = name.substr(at, end - at);
        if (part == "..") return ERROR_PATH_NOT_FOUND;
        if (!part.empty() && part != ".") {
            if (!rest.empty()) rest.push_back('/');
            rest.append(part);
        }
        at = end + 1;
    }
    if (rest.empty()) return ERROR_PATH_NOT_FOUND;
    const std::string folder = PipeFolder();
    if (folder.rfind(SharedPipeFolder() + "/", 0) == 0)
        if (const APIRET code = TrustSharedPipeFolder(); code != NO_ERROR) return code;
    path = JoinPath(folder, rest);
    SpellAsOnDisk(path, folder.size());
    return NO_ERROR;
}

DiagReading ReadUnixDiagAnswer(std::span<const unsigned char> bytes, std::uint32_t sequence,
                               std::vector<BoundSocketFile>& listening) {
    constexpr std::size_t HeaderSize = sizeof(nlmsghdr);
    constexpr std::size_t MessageSize = sizeof(unix_diag_msg);
    constexpr std::size_t AttributeHeaderSize = 4;
    std::size_t at = 0;
    while (bytes.size() - at >= HeaderSize) {
        const unsigned char* start = bytes.data() + at;
        const auto header = Load<nlmsghdr>(start);
        const std::size_t length = header.nlmsg_len;
        if (length < HeaderSize || length > bytes.size() - at) return {DiagReading::Failed, 0};
        if (header.nlmsg_seq == sequence) {
            if (header.nlmsg_type == NLMSG_DONE) {
                // A dump that ended in a failure says so after the header.
                const int code = length >= HeaderSize + sizeof(int) ? Load<int>(start + HeaderSize) : 0;
                if (code < 0) return {DiagReading::Failed, ErrnoOf(code)};
                return {DiagReading::Done, 0};
            }
            if (header.nlmsg_type == NLMSG_ERROR) {
                const int code = length >= HeaderSize + sizeof(int) ? Load<int>(start + HeaderSize) : 0;
                return {DiagReading::Failed, ErrnoOf(code)};
            }
            if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY && length >= HeaderSize + MessageSize) {
                const auto socket = Load<unix_diag_msg>(start + HeaderSize);
                if (socket.udiag_family == AF_UNIX && socket.udiag_type == SOCK_STREAM &&
                    socket.udiag_state == TCP_LISTEN) {
                    std::size_t attribute = HeaderSize + MessageSize;
                    while (length - attribute >= AttributeHeaderSize) {
                        const auto attributeLength = Load<std::uint16_t>(start + attribute);
                        const auto attributeType = Load<std::uint16_t>(start + attribute + 2);
                        if (attributeLength < AttributeHeaderSize || attributeLength > length - attribute) break;
                        if (attributeType == UNIX_DIAG_VFS &&
                            attributeLength >= AttributeHeaderSize + sizeof(unix_diag_vfs)) {
                            const auto file = Load<unix_diag_vfs>(start + attribute + AttributeHeaderSize);
                            listening.push_back({file.udiag_vfs_dev, file.udiag_vfs_ino});
                        }
                        const std::size_t next = Align4(attributeLength);
                        if (next >= length - attribute) break;
                        attribute += next;
                    }
                }
            }
        }
        const std::size_t next = Align4(length);
        if (next >= bytes.size() - at) break;
        at += next;
    }
    return {DiagReading::More, 0};
}

std::uint32_t MountDevice(std::string_view mountinfo, std::uint64_t mount) {
    // ID, parent ID, major:minor, then more; one mount a line.
    const std::string id = std::to_string(mount) + " ";
    for (std::size_t at = 0; at < mountinfo.size();) {
        std::size_t end = mountinfo.find('\n', at);
        if (end == std::string_view::npos) end = mountinfo.size();
        std::string_view line = mountinfo.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, id.size()) != id) continue;
        line.remove_prefix(id.size());
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return 0;
        line.remove_prefix(blank + 1);
        unsigned long major = 0, minor = 0;
        char colon = 0, after = 0;
        if (std::sscanf(std::string(line.substr(0, line.find(' '))).c_str(), "%lu%c%lu%c", &major, &colon, &minor,
                        &after) != 3 ||
            colon != ':' || major > 0xFFF || minor > 0xFFFFF)
            return 0;
        return static_cast<std::uint32_t>((major << 20) | minor);
    }
    return 0;
}

bool UnixTableListens(std::string_view table, std::string_view fullName) {
    // Num: RefCount Protocol Flags Type St Inode Path, one socket a line; the
    // path, when there is one, is the rest of the line after the inode.
    std::size_t at = table.find('\n');
    while (at != std::string_view::npos && at < table.size()) {
        const std::size_t start = at + 1;
        at = table.find('\n', start);
        std::string_view line = table.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        std::string_view fields[7];
        std::size_t count = 0;
        while (count < 7) {
            const std::size_t begin = line.find_first_not_of(' ');
            if (begin == std::string_view::npos) break;
            line.remove_prefix(begin);
            const std::size_t end = std::min(line.find(' '), line.size());
            fields[count++] = line.substr(0, end);
            line.remove_prefix(end);
        }
        if (count < 7 || line.empty()) continue;
        line.remove_prefix(1);
        const unsigned long flags = std::strtoul(std::string(fields[3]).c_str(), nullptr, 16);
        if ((flags & AcceptingConnections) != 0 && fields[4] == "0001" && line == fullName) return true;
    }
    return false;
}

APIRET DosWaitNPipe(const char* name, std::uint32_t timeout) {
    if (name == nullptr) return ERROR_PATH_NOT_FOUND;
    std::string path;
    if (const APIRET code = PipePath(name, path); code != NO_ERROR) return code;
    std::string fullName;
    if (FullName(path, fullName) != NO_ERROR) fullName = path;

    const bool forever = timeout == NP_INDEFINITE_WAIT;
    const std::uint64_t wait = timeout == NP_DEFAULT_WAIT ? DefaultWaitMs : timeout;
    const std::int64_t deadline = NowNanoseconds() + static_cast<std::int64_t>(wait) * 1000000;
    std::uint64_t interval = FirstIntervalMs;
    SocketIdentity identity{};
    bool known = false;
    HaltWatch watch;
    for (bool first = true;; first = false) {
        // What the name leads to is decided by the first look; later the
        // socket file may come and go while its server restarts.
        struct stat socketFile;
        if (Sys.fstatat(AT_FDCWD, path.c_str(), &socketFile, 0) != 0) {
            if (first) return PathMissingCode(errno);
        } else if (!S_ISSOCK(socketFile.st_mode)) {
            if (first) return ERROR_BAD_PIPE;
        } else {
            // Connecting needs write permission on the socket file.
            if (first && Sys.faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
                return ERROR_ACCESS_DENIED;
            // Worked out again only when the socket file was replaced.
            if (!known || identity.inode != static_cast<std::uint32_t>(socketFile.st_ino) ||
                identity.device != KernelDevice(socketFile.st_dev)) {
                identity = IdentityOf(path, socketFile);
                known = true;
            }
            Listening listening = ByDiagnostics(identity);
            if (listening == Listening::Unknown) listening = ByTable(fullName);
            if (listening == Listening::Yes) return NO_ERROR;
            if (listening == Listening::Unknown) return ERROR_GEN_FAILURE;
        }
        std::uint64_t slice = interval;
        if (!forever) {
            const std::int64_t left = deadline - NowNanoseconds();
            if (left <= 0) return ERROR_SEM_TIMEOUT;
            slice = std::min(slice, static_cast<std::uint64_t>(left + 999999) / 1000000);
        }
        if (!WaitUnlessHalted(slice)) return ERROR_SEM_TIMEOUT;
        interval = std::min(interval * 2, LongestIntervalMs);
    }
}

}  // namespace linux_host
