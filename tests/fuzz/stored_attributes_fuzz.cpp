// SPDX-License-Identifier: MIT
// libFuzzer target: the stored-attribute text ("0xHH SECONDS.NNNNNNNNN") and
// the attribute word made from it. A text that parses is written back the
// same way; the word keeps the directory and read-only bits of the file and
// takes only hidden, system and archive from the text.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "host/file_records.h"
#include "host/linux/files/dos_attributes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t kind = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    linux_host::StoredAttributes stored{};
    if (linux_host::ParseStoredAttributes(text, length, stored)) {
        fuzz::Check(stored.word <= 0xFF && stored.mtime.tv_nsec >= 0 && stored.mtime.tv_nsec < 1000000000,
                    "a parsed text's word and nanoseconds");
        char again[64];
        std::snprintf(again, sizeof again, "0x%02X %lld.%09ld", stored.word,
                      static_cast<long long>(stored.mtime.tv_sec), stored.mtime.tv_nsec);
        // Written back, unless its seconds have leading zeros (or a "-0").
        const std::string given(text, length);
        const bool negative = given[5] == '-';
        const bool leadingZero = given[negative ? 6 : 5] == '0' && (negative || given[6] != '.');
        if (!leadingZero) fuzz::Check(given == again, "a text reads as it is written", given);
    }
    struct stat st {};
    st.st_mode = (kind & 1 ? S_IFDIR : S_IFREG) | (kind & 2 ? 0644 : 0444);
    st.st_mtim = stored.mtime;
    const std::uint32_t word = linux_host::AttributeWord(st, kind & 4 ? ".name" : "name", text,
                                                         kind & 8 ? -1 : static_cast<std::ptrdiff_t>(length));
    fuzz::Check(((word & FILE_DIRECTORY) != 0) == ((kind & 1) != 0), "the directory bit is the file's");
    fuzz::Check(((word & FILE_READONLY) != 0) == ((kind & 2) == 0), "the read-only bit is the file's");
    fuzz::Check((word & ~(FILE_DIRECTORY | FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED)) == 0,
                "only the five attribute bits");
    return 0;
}
