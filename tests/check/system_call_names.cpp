// SPDX-License-Identifier: MIT
// Prints the names of the system-call table, one a line, for the check that
// the host's Linux code makes none of those calls directly.
#include <cstdio>

#include "host/linux/base/system_calls.h"
#include "support/system_call_faults.h"

int main() {
    for (const char* name : linux_host::SystemCallNames()) std::printf("%s\n", name);
    return 0;
}
