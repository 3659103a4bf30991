// SPDX-License-Identifier: MIT
// errno values as the host's return codes, in one place.
#pragma once

#include "host/host.h"

namespace linux_host {

// The host's return code for an errno value (the generic mapping; callers that
// must tell 2 from 3 for ENOENT use MissingCode).
APIRET CodeFromErrno(int error);

// 2 when the directory of `nativePath` exists (only the last component is
// missing), otherwise 3.
APIRET MissingCode(const char* nativePath);

// `code`, which the errno value `error` made, noted for the trace as
// CodeFromErrno notes its own: for a mapping of its own at a call.
APIRET NotedCode(APIRET code, int error);

// ENOENT as 3 (path not found), noted, everything else by CodeFromErrno: for
// a call where a missing name can only be a missing directory on the way.
APIRET PathMissingCode(int error);

// The return code of a call on `nativePath` that failed with `error`: ENOENT
// told apart by MissingCode, everything else by CodeFromErrno.
APIRET FailureCode(int error, const char* nativePath);

}  // namespace linux_host
