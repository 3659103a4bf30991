// SPDX-License-Identifier: MIT
#include "support/faults.h"

#include <dirent.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/linux/profiles/prf_profiles.h"
#include "host/linux/profiles/prf_vfs.h"
#include "host/linux/base/system_calls.h"
#include "support/profile_faults.h"
#include "support/system_call_faults.h"

namespace faults {

// Sets faults by name for the length of a scope and drives a service through the failure of one
// call after another. The plans and counts are kept by the host's two layers, not by the objects
// here: a constructor sets a fault, a destructor clears it under the same name, and the counts are
// read while the object still lives. FailEachCall builds on this through Run, which makes one such
// object per run. ProfileCode turns an errno value into the SQLite code for a profile fault, and
// the descriptor lists give a test something to compare before and after.
SystemCall::SystemCall(std::string_view entry, unsigned nth, int error, unsigned times) : name(entry) {
    EXPECT_TRUE(linux_host::FailSystemCall(name, nth, error, times)) << name;
}
SystemCall::~SystemCall() { linux_host::ClearSystemCallFault(name); }
unsigned SystemCall::Counted() const { return linux_host::SystemCallsCounted(name); }
unsigned SystemCall::Failed() const { return linux_host::SystemCallsFailed(name); }

ProfileCall::ProfileCall(std::string_view method, unsigned nth, int code, unsigned times) : name(method) {
    EXPECT_TRUE(linux_host::FailProfileCall(name, nth, code, times)) << name;
}
ProfileCall::~ProfileCall() { linux_host::ClearProfileFault(name); }
unsigned ProfileCall::Counted() const { return linux_host::ProfileCallsCounted(name); }
unsigned ProfileCall::Failed() const { return linux_host::ProfileCallsFailed(name); }

namespace {

// The calls of `name` a run of `service` makes, with the n-th failing (0: none).
unsigned Run(Layer layer, std::string_view name, unsigned nth, int error, const std::function<void()>& service,
             unsigned& failed) {
    // Both branches copy the counts out while `fault` is alive. It is destroyed on return, so the
    // caller's `check` runs with the fault gone.
    if (layer == Layer::SystemCalls) {
        const SystemCall fault(name, nth, error);
        service();
        failed = fault.Failed();
        return fault.Counted();
    }
    const ProfileCall fault(name, nth, error);
    service();
    failed = fault.Failed();
    return fault.Counted();
}

}  // namespace

// A service that makes 3 calls is run 4 times: once counting, then with call 1, 2 and 3 failing,
// with `check` given 0, 1, 2 and 3.
unsigned FailEachCall(Layer layer, std::string_view name, int error, const std::function<void()>& service,
                      const std::function<void(unsigned nth)>& check) {
    unsigned failed = 0;
    const unsigned calls = Run(layer, name, 0, error, service, failed);
    check(0);
    for (unsigned nth = 1; nth <= calls; ++nth) {
        Run(layer, name, nth, error, service, failed);
        // The bound comes from the counting run. A later run that makes fewer than `nth` calls
        // leaves `failed` at 0, which shows that `service` or `check` did not restore the starting
        // state.
        EXPECT_EQ(failed, 1u) << name << " call " << nth << " of " << calls << " was not made";
        check(nth);
    }
    return calls;
}

int ProfileCode(std::string_view method, int error) {
    // SQLite's Unix layer retries an interrupted call itself, tells a full disk
    // from other write failures and a lock held elsewhere from a failed lock,
    // and gives each method one code for everything else.
    if (error == EINTR) return SQLITE_OK;
    // These two cases must come before the table, whose rows for xWrite and xLock would give the
    // general code.
    if (method == "xWrite" && (error == ENOSPC || error == EDQUOT)) return SQLITE_FULL;
    if (method == "xLock" && (error == EACCES || error == EAGAIN || error == EBUSY)) return SQLITE_BUSY;
    struct Io {
        std::string_view method;
        int code;
    };
    constexpr Io codes[] = {
        {"xOpen", SQLITE_CANTOPEN},           {"xDelete", SQLITE_IOERR_DELETE},
        {"xAccess", SQLITE_IOERR_ACCESS},     {"xFullPathname", SQLITE_CANTOPEN},
        {"xRead", SQLITE_IOERR_READ},         {"xWrite", SQLITE_IOERR_WRITE},
        {"xTruncate", SQLITE_IOERR_TRUNCATE}, {"xSync", SQLITE_IOERR_FSYNC},
        {"xFileSize", SQLITE_IOERR_FSTAT},    {"xLock", SQLITE_IOERR_LOCK},
        {"xUnlock", SQLITE_IOERR_UNLOCK},     {"xCheckReservedLock", SQLITE_IOERR_CHECKRESERVEDLOCK},
    };
    for (const Io& io : codes)
        if (io.method == method) return io.code;
    return SQLITE_IOERR;
}

std::vector<int> Descriptors() {
    std::vector<int> out;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return out;
    // Opening the directory takes a descriptor too, which would show up in its own listing.
    const int own = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        // Skips "." and "..", which atoi would turn into a false descriptor 0.
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        if (fd != own) out.push_back(fd);
    }
    closedir(dir);
    // readdir promises no order; sorted, two lists can be compared directly.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<int> Settled() {
    linux_host::CloseIdleProfiles();
    return Descriptors();
}

}  // namespace faults
