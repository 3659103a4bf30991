// SPDX-License-Identifier: MIT
// When a call of one lower-level entry (a system call, a method of the
// profiles' SQLite file layer) is to fail: the plan a test sets on it, and the
// count of the entry's calls since then.
//
// A plan counts every call of its entry; with `nth` above 0 the nth call
// (1-based) fails, and so do the `times` - 1 calls after it (`times` 0: every
// call from the nth on). With `nth` 0 it only counts, so a test can first learn
// how many calls a service makes and then fail each of them in turn.
#pragma once

#include <atomic>

namespace linux_host {

struct FaultPlan {
    std::atomic<bool> armed{false};
    std::atomic<unsigned> calls{0};
    std::atomic<unsigned> failed{0};
    std::atomic<unsigned> nth{0};
    std::atomic<unsigned> times{1};
    std::atomic<int> error{0};

    void Arm(unsigned n, int e, unsigned t) {
        armed.store(false);  // no call is counted or fails while the plan changes
        calls.store(0);
        failed.store(0);
        error.store(e);
        times.store(t);
        nth.store(n);
        armed.store(true);
    }

    // No call is counted or fails any more; the counts stay readable.
    void Disarm() { armed.store(false); }

    // Counts one call; true when this one is to fail.
    bool Fires() {
        if (!armed.load(std::memory_order_relaxed)) return false;
        const unsigned n = calls.fetch_add(1, std::memory_order_relaxed) + 1;
        const unsigned first = nth.load(std::memory_order_relaxed);
        const unsigned count = times.load(std::memory_order_relaxed);
        if (first == 0 || n < first || (count != 0 && n - first >= count)) return false;
        failed.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
};

}  // namespace linux_host

namespace linux_host {

// A sweep: one count over the calls of every entry of the system-call table
// and every method of the profiles' file layer together, in the order they
// are made, so that the loop of a test can fail the nth lower-level call of a
// service whatever it is. `error` is an errno value; the file layer answers
// the SQLite code `profileCode` gives for it (a method whose code is
// SQLITE_OK is not counted). With `interruptedOnly` only the calls a signal
// can interrupt are counted.
struct SweepPlan {
    FaultPlan plan;
    std::atomic<bool> interruptedOnly{false};
    std::atomic<int (*)(const char* method, int error)> profileCode{nullptr};
    std::atomic<const char*> failedAt{nullptr};  // the entry or method that failed

    // Counts one call of `name`; true when this one is to fail.
    bool Fires(const char* name, bool interruptible) {
        if (!plan.armed.load(std::memory_order_relaxed)) return false;
        if (interruptedOnly.load(std::memory_order_relaxed) && !interruptible) return false;
        if (!plan.Fires()) return false;
        failedAt.store(name);
        return true;
    }
};

SweepPlan& Sweep();

}  // namespace linux_host
