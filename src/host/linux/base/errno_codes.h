// errno values as the host's return codes, in one place.
#pragma once

#include "host/host.h"

namespace linux_host {

// The host's return code for an errno value (the generic mapping; callers that
// must tell 2 from 3 for ENOENT use HostMissingCode).
APIRET HostCodeFromErrno(int error);

// 2 when the directory of `nativePath` exists (only the last component is
// missing), otherwise 3.
APIRET HostMissingCode(const char* nativePath);

// The return code of a call on `nativePath` that failed with `error`: ENOENT
// told apart by HostMissingCode, everything else by HostCodeFromErrno.
APIRET HostFailureCode(int error, const char* nativePath);

}  // namespace linux_host
