// SPDX-License-Identifier: MIT
// libFuzzer target: a message file's bytes. The input is the file that every
// open of a message file finds (through the system-call table, read a few
// bytes at a time), so the whole read, the checks of the catalog, the lookup,
// the inserts and the cut run on it. Nothing may be read outside the input; a
// text found lies within it and ends before a NUL; SysGetMessage's answer is
// that text (with its inserts, cut to the buffer) exactly when the catalog
// holds it, and the missing-file text when the bytes are no catalog.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "host/linux/system/dos_messages.h"
#include "host/linux/system/system.h"
#include "host/linux/base/system_calls.h"

namespace {

constexpr int FileDescriptor = 1000;
std::string_view file;
std::size_t position = 0;

std::string Fetch(std::uint32_t number, APIRET& code) {
    static const std::string first = "first", second = "%1";
    const MessageInsert inserts[] = {{first.data(), first.size()}, {second.data(), second.size()}};
    char buffer[500];
    std::uint32_t length = 0;
    code = linux_host::DosGetMessage(inserts, 2, buffer, sizeof buffer, number, "fuzz.msg", &length);
    fuzz::Check(length <= sizeof buffer, "the length fits the buffer");
    return std::string(buffer, length);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unsetenv("NLSPATH");
    using linux_host::Sys;
    Sys.openat = [](int, const char*, int flags, mode_t) {
        fuzz::Check((flags & O_NONBLOCK) != 0, "a message file is opened without blocking");
        position = 0;
        return FileDescriptor;
    };
    // The name's status, read before it is opened: a regular file of the input's size.
    Sys.fstatat = [](int, const char*, struct stat* st, int) {
        *st = {};
        st->st_mode = S_IFREG | 0644;
        st->st_size = static_cast<off_t>(file.size());
        return 0;
    };
    Sys.fstat = [](int fd, struct stat* st) {
        fuzz::Check(fd == FileDescriptor, "the status of the open file");
        *st = {};
        st->st_mode = S_IFREG | 0644;
        st->st_size = static_cast<off_t>(file.size());
        return 0;
    };
    Sys.read = [](int fd, void* buffer, std::size_t count) -> ssize_t {
        fuzz::Check(fd == FileDescriptor, "a read of the open file");
        const std::size_t n = std::min({count, file.size() - position, std::size_t{4093}});
        std::memcpy(buffer, file.data() + position, n);
        position += n;
        return static_cast<ssize_t>(n);
    };
    Sys.close = [](int fd) {
        fuzz::Check(fd == FileDescriptor, "the open file is closed");
        return 0;
    };
    // No library folder: the input is the only file there is.
    Sys.dladdr = [](const void*, Dl_info*) { return 0; };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    file = std::string_view(reinterpret_cast<const char*>(data), size);
    linux_host::MessageCatalog catalog;
    const bool parsed = linux_host::ParseCatalog(file, catalog);

    // The numbers to ask for: those of the first triples, and a few others.
    std::vector<std::uint32_t> numbers = {1, 2, 317, 318};
    for (std::size_t at = 16; at + 4 <= size && numbers.size() < 12; at += 12) {
        std::uint32_t n;
        std::memcpy(&n, data + at, 4);
        numbers.push_back(n);
        numbers.push_back(__builtin_bswap32(n));
    }
    for (const std::uint32_t number : numbers) {
        std::string_view text;
        const bool found = parsed && linux_host::FindCatalogText(catalog, 1, number, text);
        if (found) {
            fuzz::Check(text.data() >= file.data() && text.data() + text.size() < file.data() + file.size(),
                        "a text lies within the file");
            fuzz::Check(text.data()[text.size()] == '\0', "a text ends before a NUL");
            fuzz::Check(number != 0, "no message 0");
        }
        APIRET code;
        const std::string answer = Fetch(number, code);
        if (found) {
            const std::string_view inserts[] = {"first", "%1"};
            const std::string expanded = linux_host::ExpandInserts(text, inserts);
            fuzz::Check(code == NO_ERROR, "a message the catalog holds is found");
            fuzz::Check(answer == expanded.substr(0, linux_host::WholeCharacterLength(expanded, 500)),
                        "the answer is the text, with its inserts, cut");
        } else {
            fuzz::Check(code == (parsed ? ERROR_MR_MID_NOT_FOUND : ERROR_MR_UN_ACC_MSGF),
                        "the code of what is missing");
        }
        if (!parsed)
            fuzz::Check(answer == "The message file fuzz.msg cannot be found or read.", "no catalog is a missing file");
    }
    return 0;
}
