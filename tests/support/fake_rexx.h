// SPDX-License-Identifier: MIT
// A fake interpreter for the unit tests: a variable pool that records every
// assignment in order and refuses names by rule, a registration log, and a way
// to call an entry with present, empty and omitted arguments.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frame/contract.h"
#include "host/host.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/console/vio_text.h"
#include "host/linux/files/dos_drives.h"

namespace fake {

struct Assignment {
    std::string name;
    std::string value;
};

struct Interpreter {
    std::vector<Assignment> assignments;             // in order
    std::map<std::string, std::string> variables;    // current values
    std::function<bool(const std::string&)> refuse;  // true: answer 8
    std::vector<std::string> registered;             // "function|module|entry"
    std::vector<std::string> deregistered;
    int poolCalls = 0;

    // Names refused from the n-th assignment on (1-based), a common rule.
    void RefuseFrom(int n);
    void Reset();
};

// The interpreter of the calling thread.
Interpreter& Rexx();

// An argument: std::nullopt is an omitted one.
using Arg = std::optional<std::string>;
inline const Arg Omitted = std::nullopt;

struct CallResult {
    ULONG code;
    std::string text;  // the result bytes, by length
    bool newBuffer;    // the entry replaced the supplied buffer
};

// Calls `entry` with the arguments and a supplied result buffer of `bufferSize`.
CallResult Call(RexxFunctionHandler* entry, const std::vector<Arg>& args, std::size_t bufferSize = 256);

// DosAllocMem and DosFreeMem over new and delete, for scripted hosts: each call
// is noted in `log` ("DosAllocMem SIZE", followed by " bad flags" unless the
// flags are PAG_COMMIT | PAG_WRITE; "DosFreeMem"), the blocks outstanding are
// counted, and with `fails` every allocation fails. Installs the two entries.
struct CountedMemory {
    std::vector<std::string>* log = nullptr;
    bool fails = false;
    int outstanding = 0;
};
void InstallCountedMemory(CountedMemory& memory);

// Replaces host entries, system calls and the host's raw sources (mount
// table, labels, virtual console) for the life of the object, then restores
// them all.
struct HostSwap {
    HostTable saved;
    linux_host::SystemCalls savedCalls;
    decltype(linux_host::MountTableSource) savedMounts = linux_host::MountTableSource;
    decltype(linux_host::LabelLinksSource) savedLabels = linux_host::LabelLinksSource;
    decltype(linux_host::VirtualConsoleSource) savedScreen = linux_host::VirtualConsoleSource;
    HostSwap() : saved(Host), savedCalls(linux_host::Sys) {}
    ~HostSwap() {
        Host = saved;
        linux_host::Sys = savedCalls;
        linux_host::MountTableSource = savedMounts;
        linux_host::LabelLinksSource = savedLabels;
        linux_host::VirtualConsoleSource = savedScreen;
    }
    HostSwap(const HostSwap&) = delete;
    HostSwap& operator=(const HostSwap&) = delete;
};

}  // namespace fake
