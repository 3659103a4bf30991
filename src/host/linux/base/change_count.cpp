// SPDX-License-Identifier: MIT
// The count of changes, one atomic word.
#include "host/linux/base/change_count.h"

#include <atomic>

namespace linux_host {

namespace {
std::atomic<std::uint64_t> changes = 0;
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "NoteChange must be safe in a signal handler");
}  // namespace

void NoteChange() { changes.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t ChangeCount() { return changes.load(); }

}  // namespace linux_host
