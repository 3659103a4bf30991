// SPDX-License-Identifier: MIT
// libFuzzer target: the reader of user-dirs.dirs. A folder it gives is
// absolute: the home folder with what follows it, or a path of its own.
#include <string>

#include "fuzz_input.h"
#include "host/linux/desktop/user_dirs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::Parts(data, size, 2);
    for (const char* name : {"DESKTOP", "DOCUMENTS", "X"}) {
        std::string folder = "unchanged";
        if (linux_host::UserDirFromText(parts[1], name, "/home/user", folder))
            fuzz::Check(!folder.empty() && folder[0] == '/', "a folder is absolute", folder);
        else fuzz::Check(folder == "unchanged", "no folder leaves the answer as it was");
        std::string own;
        linux_host::UserDirFromText(parts[1], parts[0], parts[0], own);
    }
    return 0;
}
