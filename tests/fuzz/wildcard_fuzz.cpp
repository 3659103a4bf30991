// SPDX-License-Identifier: MIT
// libFuzzer harness: the directory search's wildcard matcher against the plain
// reference, exact in case and without regard to ASCII case (the reference
// given both texts with those letters in lower case). The input is a pattern
// and a name separated by the first NUL.
// A mismatch aborts; a loop shows as a timeout (-timeout=SECONDS).
//
// Built by `make fuzz`, run by tests/fuzz/run.sh wildcard SECONDS.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/linux/files/wildcard.h"
#include "support/reference_match.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const void* split = std::memchr(text, 0, size);
    if (split == nullptr) return 0;
    const std::size_t patternLength = static_cast<std::size_t>(static_cast<const char*>(split) - text);
    const std::string_view pattern(text, patternLength);
    const std::string_view name(text + patternLength + 1, size - patternLength - 1);
    if (name.find('\0') != std::string_view::npos || name.size() > 255) return 0;
    const bool ours = linux_host::NameMatches(pattern, name);
    if (ours != reference::Matches(pattern, name)) {
        std::fprintf(stderr, "mismatch: the matcher says %d\n", ours ? 1 : 0);
        std::abort();
    }
    const auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    const bool blind = linux_host::NameMatchesIgnoringCase(pattern, name);
    if (blind != reference::Matches(lower(pattern), lower(name)) || (ours && !blind)) {
        std::fprintf(stderr, "mismatch: the matcher without regard to case says %d\n", blind ? 1 : 0);
        std::abort();
    }
    return 0;
}
