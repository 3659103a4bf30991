// SPDX-License-Identifier: MIT
// The module name this library was loaded under, from the name of its file:
// the interpreter opens libNAME.so for the module NAME, so a link
// liboldpack.so -> libvormelak.so is the module oldpack, and the functions
// SysLoadFuncs registers under that name are found in this very file, not in
// another copy of the library the interpreter would look for by another name.
#include "host/linux/system/dos_module.h"
#include "host/linux/system/system.h"

#include <dlfcn.h>

#include <cstring>

#include "host/linux/base/system_calls.h"

namespace linux_host {

std::string_view ModuleNameOfFile(std::string_view file) {
    const auto slash = file.rfind('/');
    std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    constexpr std::string_view Prefix = "lib", Suffix = ".so";
    if (name.size() <= Prefix.size() + Suffix.size() || !name.starts_with(Prefix) || !name.ends_with(Suffix)) return {};
    return name.substr(Prefix.size(), name.size() - Prefix.size() - Suffix.size());
}

APIRET DosQueryModuleName(char* buffer, std::uint32_t size) {
    Dl_info info{};
    if (Sys.dladdr(reinterpret_cast<const void*>(&DosQueryModuleName), &info) == 0 || info.dli_fname == nullptr)
        return ERROR_FILE_NOT_FOUND;
    const std::string_view module = ModuleNameOfFile(info.dli_fname);
    if (module.empty()) return ERROR_FILE_NOT_FOUND;
    if (module.size() + 1 > size) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(buffer, module.data(), module.size());
    buffer[module.size()] = 0;
    return NO_ERROR;
}

}  // namespace linux_host
