// SPDX-License-Identifier: MIT
// Sleeping, for any length of time and ended early only by a halt, and the
// version values of the running kernel.
#include "host/linux/system/dos_system.h"

#include <poll.h>
#include <sys/utsname.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "host/linux/base/clocks.h"
#include "host/linux/base/halt_watch.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/system/system.h"

namespace linux_host {

bool WaitUnlessHalted(std::uint64_t milliseconds) {
    // The deadline is kept on the monotonic clock, so a signal that wakes the
    // wait (SIGWINCH, SIGCHLD) only makes it go on for the time that is left.
    constexpr std::uint64_t Longest = std::uint64_t{1} << 42;  // 139 years
    const std::int64_t deadline =
        NowNanoseconds() + static_cast<std::int64_t>(std::min(milliseconds, Longest)) * 1000000;
    struct pollfd halt {};
    halt.events = POLLIN;
    for (;;) {
        if (HaltRequested()) return false;
        const std::int64_t left = deadline - NowNanoseconds();
        if (left <= 0) return true;
        // poll counts whole milliseconds in an int: rounded up, so the wait is
        // never short; longer waits take several rounds.
        const int slice = static_cast<int>(std::min<std::int64_t>((left + 999999) / 1000000, INT_MAX));
        // Without the watch's descriptor a halt still interrupts the poll, and
        // the signal's note is read above.
        halt.fd = HaltDescriptor();
        if (Sys.poll(&halt, 1, slice) > 0 && (halt.revents & POLLIN) != 0) return false;
    }
}

APIRET DosSleep(std::uint64_t milliseconds) {
    if (milliseconds == 0) return NO_ERROR;
    HaltWatch watch;
    return WaitUnlessHalted(milliseconds) ? NO_ERROR : ERROR_TS_WAKEUP;
}

KernelVersion ParseKernelRelease(std::string_view release) {
    KernelVersion version;
    std::uint32_t* fields[] = {&version.major, &version.minor, &version.revision};
    std::size_t at = 0;
    for (std::uint32_t* field : fields) {
        std::uint64_t value = 0;
        std::size_t digits = 0;
        while (at < release.size() && release[at] >= '0' && release[at] <= '9' && digits < 9) {
            value = value * 10 + static_cast<std::uint32_t>(release[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0) break;
        *field = static_cast<std::uint32_t>(value);
        if (at >= release.size() || release[at] != '.') break;
        ++at;
    }
    return version;
}

APIRET DosQuerySysInfo(std::uint32_t first, std::uint32_t last, void* buffer, std::uint32_t size) {
    if (buffer == nullptr || first < QSV_VERSION_MAJOR || last < first || last > QSV_VERSION_REVISION)
        return ERROR_INVALID_PARAMETER;
    const std::uint64_t needed = (std::uint64_t{last} - first + 1) * sizeof(std::uint32_t);
    if (needed > size) return ERROR_BUFFER_OVERFLOW;

    KernelVersion kernel;
    struct utsname name {};
    if (Sys.uname(&name) == 0) kernel = ParseKernelRelease(name.release);

    auto* words = static_cast<std::uint32_t*>(buffer);
    for (std::uint32_t index = first; index <= last; ++index) {
        std::uint32_t value = 0;
        switch (index) {
            case QSV_VERSION_MAJOR: value = kernel.major * 10; break;
            case QSV_VERSION_MINOR: value = kernel.minor; break;
            default: value = kernel.revision; break;
        }
        std::memcpy(&words[index - first], &value, sizeof value);
    }
    return NO_ERROR;
}

}  // namespace linux_host
