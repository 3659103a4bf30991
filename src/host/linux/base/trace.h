// SPDX-License-Identifier: MIT
// The trace (VORMELAK_TRACE): one line for each refused call and each host
// failure a function reports, written when the variable asks for it and
// never otherwise. "1" or "stderr" writes to standard error; any other text
// names a file, opened for appending on every line (made 0600 when it does
// not exist, never truncated, never reached through a link, written only
// when it is a regular file). A line that cannot be written is lost and
// changes nothing else. Unset or empty, a line costs one getenv.
#pragma once

#include <cstddef>

#include "host/host.h"

namespace linux_host {

// DosTrace: `text`, then for a code other than NO_ERROR ": CODE, MEANING",
// and " (REASON)" when the code is the one this thread's last failure noted
// with an errno value (the system's reason for it); then the line end.
void DosTrace(const char* text, APIRET code);

// Notes the errno value that made `code`, for the next line of the trace on
// this thread; the errno mapping calls it.
void NoteFailure(APIRET code, int error) noexcept;

// Reports a line of a configuration file of the host (the desktop's alias
// file) that was ignored: "FILE: line N ignored: WHY". The line's own text is
// never shown. The reader calls it once for each ignored line each time it
// reads the file. It throws nothing: without memory the line is lost.
void TraceIgnoredLine(const char* file, std::size_t line, const char* why) noexcept;

}  // namespace linux_host
