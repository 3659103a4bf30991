// SPDX-License-Identifier: MIT
// Named pipes: Unix-domain stream sockets, waited for without connecting (the
// entry is in system.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/system_records.h"

namespace linux_host {

// The socket path a pipe name stands for: "\PIPE\name" (prefix in any case,
// either slash) in the pipe folder, anything else through the path model.
// ERROR_PATH_NOT_FOUND for a "\PIPE\" name with a ".." component or none.
// The pipe folder in /tmp counts only when it is the caller's own and nobody
// else may write in it (ERROR_ACCESS_DENIED otherwise).
APIRET PipePath(std::string_view name, std::string& path);

// The pipe folder: $XDG_RUNTIME_DIR/vormelak/pipe, else /tmp/vormelak-UID/pipe.
std::string PipeFolder();

// A socket file a listening socket is bound to, as the kernel's socket
// diagnostics give it: the device in the kernel's own encoding (major << 20 |
// minor) and the inode.
struct BoundSocketFile {
    std::uint32_t device;
    std::uint32_t inode;
};

// The kernel's device number for a device as stat gives it.
std::uint32_t KernelDevice(std::uint64_t statDevice);

// Reads one datagram of a socket-diagnostics answer to a dump of listening
// Unix sockets, adding the listening stream sockets bound to a file to
// `listening`. The answer's messages must carry `sequence`; others are passed
// over. Every length in the bytes is checked, so any bytes are safe to read.
struct DiagReading {
    enum Status { More, Done, Failed } status;
    int error;  // the errno of a Failed answer, 0 when it was malformed
};
DiagReading ReadUnixDiagAnswer(std::span<const unsigned char> bytes, std::uint32_t sequence,
                               std::vector<BoundSocketFile>& listening);

// The device of the file system whose mount has the ID `mount`, from the text
// of /proc/self/mountinfo, in the kernel's encoding; 0 when it is not listed.
// This is the device the socket diagnostics give, which on btrfs and overlay
// mounts differs from the one stat reports for the socket file.
std::uint32_t MountDevice(std::string_view mountinfo, std::uint64_t mount);

// True when the text of /proc/net/unix lists a listening stream socket bound
// to `fullName`.
bool UnixTableListens(std::string_view table, std::string_view fullName);

}  // namespace linux_host
