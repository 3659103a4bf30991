// SPDX-License-Identifier: MIT
// The SQLite file layer (VFS) every profile is opened through: the default VFS
// with each call passed through, a change counted for each call that changes
// a file or a folder, and no open of a name that is not a regular file. The
// sqlite3_* calls of the profiles stay direct; this layer sits below SQLite,
// where it reads and writes the files.
#pragma once

namespace linux_host {

// The name to open profiles with (the layer is registered on first use), or
// null when SQLite could not register it; the default VFS is used then.
const char* ProfileVfsName();

}  // namespace linux_host
