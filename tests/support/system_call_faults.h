// SPDX-License-Identifier: MIT
// Faults on the host's system-call table and on its raw sources (the mount
// table, the by-label links, a virtual console's screen), by entry name, for
// the unit tests, the fuzz targets and the benchmarks. Nothing of this is in
// the shipped library: it works by putting wrappers into the table (`Sys`) and
// the sources, which the library leaves open to replacement.
#pragma once

#include <span>
#include <string_view>

namespace linux_host {

// Puts back the Linux call of the entry or source `name`, or of every entry
// and source when `name` is empty; false for a name there is none of.
bool RestoreSystemCall(std::string_view name = {});

// The names of the table's entries, in the order of the table.
std::span<const char* const> SystemCallNames();

// FailSystemCall puts a wrapper in front of the entry `name` (a row of the
// table or one of the raw sources ReadMountTable, ReadLabelLinks,
// ReadVirtualConsole) as it stands (the Linux call or a test's replacement)
// that counts its calls and makes the `nth` of them fail with `error`, and the
// `times` - 1 calls after it (`times` 0: every call from the nth on); `nth` 0
// only counts. A failing call does not reach the entry (except close, which
// releases the descriptor even when it fails, as Linux does): it sets errno
// and gives the entry's failure value (-1, a null pointer, false). Setting a
// fault again on the same entry starts a new count. False for a name there is
// none of, or an entry that cannot fail (getuid).
bool FailSystemCall(std::string_view name, unsigned nth, int error, unsigned times = 1);

// The calls of `name` counted since its fault was set, and how many of them
// failed; 0 without a fault.
unsigned SystemCallsCounted(std::string_view name);
unsigned SystemCallsFailed(std::string_view name);

// Takes the wrapper away again: the entry is what it was when the fault was set.
void ClearSystemCallFault(std::string_view name);

// A sweep for a fault loop: every entry and raw source and every method of the
// profiles' file layer counted in one sequence, in the order the calls are
// made, with the `nth` call of that sequence failing (`nth` 0 only counts).
// A system call fails with the errno value `error` (as above); a method of the
// file layer answers the SQLite code `profileCode` gives for its name and
// `error`, and is not counted when that code is SQLITE_OK. With EINTR only
// the calls a signal can interrupt on Linux are counted (open, read, write,
// flock, ftruncate, statvfs, clock_nanosleep, poll, sendto, recvfrom,
// tcsetattr, waitpid: the rows marked Interruptible in the table). Calls that
// cannot fail with the arguments the host gives them (sigaction,
// pthread_sigmask, raise, getpid, clock_gettime, uname: the rows marked
// NeverFailsHere) are not counted. The wrappers stand in front of the entries
// as they stand when the sweep begins; EndFaultSweep takes them away again.
void BeginFaultSweep(unsigned nth, int error, int (*profileCode)(const char* method, int error));
void EndFaultSweep();

// The calls the sweep counted, how many of them failed, and the name of the
// entry or method that failed ("" when none did).
unsigned SweptCalls();
unsigned SweptFailures();
const char* SweptFailure();

}  // namespace linux_host
