// SPDX-License-Identifier: MIT
// Injected faults for unit tests: "the n-th call of X fails with E", over the
// system-call table (by entry name, errno values) and over the profiles' SQLite
// file layer (by method name, SQLite result codes); and what a test compares
// after a fault: the descriptors the process holds.
//
//   faults::SystemCall fail("fsetxattr", 1, ENOSPC);  // for the life of `fail`
//   faults::ProfileCall torn("xWrite", 2, SQLITE_FULL);
//
// FailEachCall runs a service once to count the calls it makes of one entry,
// then once for each of them with that call failing, so a test (or a loop over
// every entry and errno) reaches every failure path the service has.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace faults {

// The fault of one system-call entry, set for the life of the object.
struct SystemCall {
    std::string name;
    SystemCall(std::string_view entry, unsigned nth, int error, unsigned times = 1);
    ~SystemCall();
    unsigned Counted() const;  // calls since the fault was set
    unsigned Failed() const;   // of those, the ones that failed
    SystemCall(const SystemCall&) = delete;
    SystemCall& operator=(const SystemCall&) = delete;
};

// The fault of one method of the profiles' file layer, for the life of the object.
struct ProfileCall {
    std::string name;
    ProfileCall(std::string_view method, unsigned nth, int code, unsigned times = 1);
    ~ProfileCall();
    unsigned Counted() const;
    unsigned Failed() const;
    ProfileCall(const ProfileCall&) = delete;
    ProfileCall& operator=(const ProfileCall&) = delete;
};

enum class Layer { SystemCalls, ProfileFiles };

// Runs `service` with the calls of `name` counted, then once for each of them,
// n = 1, 2, ..., with the n-th call failing with `error` (an errno value for
// system calls, an SQLite result code for profile files). `check(n)` runs after
// each run, with the fault taken away again (n is 0 after the counting run), so
// it can also put back the state the next run starts from. Gives how many
// calls the counting run made.
unsigned FailEachCall(Layer layer, std::string_view name, int error, const std::function<void()>& service,
                      const std::function<void(unsigned nth)>& check);

// The SQLite result code a failing `method` of the profiles' file layer gives
// for `error`, as SQLite's own Unix layer maps it.
int ProfileCode(std::string_view method, int error);

// The descriptors the process holds, in order (the one used to list them left
// out). Settled() first closes the profile connections the host keeps open.
std::vector<int> Descriptors();
std::vector<int> Settled();

}  // namespace faults
