// SPDX-License-Identifier: MIT
// The trace's writer, the failure noted for it and the meanings of the codes.
#include "host/linux/base/trace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "host/linux/base/descriptor.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

// The last failure of this thread that came from an errno value.
struct NotedFailure {
    APIRET code;
    int error;
};
thread_local NotedFailure noted = {NO_ERROR, 0};

// Where the trace goes: null when it is not asked for.
const char* TraceTarget() {
    const char* target = std::getenv("VORMELAK_TRACE");
    return target != nullptr && *target != 0 ? target : nullptr;
}

bool ToStandardError(const char* target) { return std::strcmp(target, "1") == 0 || std::strcmp(target, "stderr") == 0; }

// The trace file, for appending: an existing one only when it is a regular
// file and no link (its status read first, so a FIFO is never opened), a
// missing one made new, for its owner alone. -1 when neither can be.
int OpenTraceFile(const char* path) {
    constexpr int Flags = O_WRONLY | O_APPEND | O_NOFOLLOW;
    struct stat status;
    int fd = OpenRegularFile(AT_FDCWD, path, Flags, status);
    if (fd >= 0 || errno != ENOENT) return fd;
    // O_EXCL: only a file made here and now is opened this way; one another
    // writer made meanwhile is opened as an existing one.
    fd = OpenRetried(AT_FDCWD, path, Flags | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
    return OpenRegularFile(AT_FDCWD, path, Flags, status);
}

void WriteLine(const char* target, const std::string& line) {
    if (ToStandardError(target)) {
        WriteAll(2, line.data(), line.size());
        return;
    }
    UniqueDescriptor file(OpenTraceFile(target));
    if (file.IsOpen()) WriteAll(file.fd, line.data(), line.size());
}

}  // namespace

void NoteFailure(APIRET code, int error) noexcept { noted = {code, error}; }

namespace {

// What a host return code means, as the trace says it ("file not found").
const char* CodeMeaning(APIRET code) {
    switch (code) {
        case NO_ERROR: return "no error";
        case ERROR_FILE_NOT_FOUND: return "file not found";
        case ERROR_PATH_NOT_FOUND: return "path not found";
        case ERROR_ACCESS_DENIED: return "access denied";
        case ERROR_INVALID_HANDLE: return "invalid handle";
        case ERROR_NOT_ENOUGH_MEMORY: return "not enough memory";
        case ERROR_INVALID_DRIVE: return "invalid drive";
        case ERROR_NO_MORE_FILES: return "no more files";
        case ERROR_WRITE_PROTECT: return "write protected";
        case ERROR_GEN_FAILURE: return "general failure";
        case ERROR_SHARING_VIOLATION: return "sharing violation";
        case ERROR_BAD_NET_NAME: return "network drive does not answer";
        case ERROR_INVALID_PARAMETER: return "invalid parameter";
        case ERROR_BUFFER_OVERFLOW: return "buffer overflow";
        case ERROR_DISK_FULL: return "disk full";
        case ERROR_SEM_TIMEOUT: return "timed out";
        case ERROR_NO_VOLUME_LABEL: return "no volume label";
        case ERROR_FILENAME_EXCED_RANGE: return "file name too long";
        case ERROR_BAD_PIPE: return "not a pipe";
        case ERROR_INVALID_EA_NAME: return "invalid attribute name";
        case ERROR_EAS_NOT_SUPPORTED: return "extended attributes not supported";
        case ERROR_MR_MID_NOT_FOUND: return "message not found";
        case ERROR_MR_UN_ACC_MSGF: return "message file not found";
        default: return "unknown code";
    }
}

}  // namespace

void DosTrace(const char* text, APIRET code) {
    const NotedFailure failure = noted;
    noted = {NO_ERROR, 0};
    const char* target = TraceTarget();
    if (target == nullptr) return;
    const ErrnoKept kept;
    std::string line = text;
    if (code != NO_ERROR) {
        line += ": " + std::to_string(code) + ", " + CodeMeaning(code);
        if (failure.code == code && failure.error != 0) {
            char reason[256];
            line += " (";
            line += strerror_r(failure.error, reason, sizeof reason);
            line += ")";
        }
    }
    line += '\n';
    WriteLine(target, line);
}

void TraceIgnoredLine(const char* file, std::size_t line, const char* why) noexcept try {
    const char* target = TraceTarget();
    if (target == nullptr) return;
    const ErrnoKept kept;
    std::string text;
    for (const char* c = file; *c != 0; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F) {
            static constexpr char Hex[] = "0123456789abcdef";
            text += "\\x";
            text += Hex[byte >> 4];
            text += Hex[byte & 15];
        } else {
            text += *c;
        }
    }
    text += ": line " + std::to_string(line) + " ignored: " + why + '\n';
    WriteLine(target, text);
} catch (const std::bad_alloc&) {
    // The line is lost; the reader's call goes on as it would without a trace.
}

}  // namespace linux_host
