// SPDX-License-Identifier: MIT
// libFuzzer target: the key decoder and the position-report reader over any
// bytes a terminal may send. A key takes at least one byte and no more than
// there are; once the Escape wait ran out every key is complete; a key found
// complete before the wait ran out is the same key whatever bytes follow
// (else what a script gets would depend on how fast the bytes arrived); an
// extended key has the prefix 0x00 or 0xE0.
#include <span>
#include <string>

#include "fuzz_input.h"
#include "host/linux/console/key_decoder.h"

namespace {

using linux_host::DecodedKey;

bool Same(const DecodedKey& a, const DecodedKey& b) {
    return a.complete == b.complete && a.character == b.character && a.scan == b.scan && a.extended == b.extended &&
           a.shift == b.shift && a.consumed == b.consumed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    std::size_t at = 0;
    while (at < size) {
        const auto rest = input.subspan(at);
        const DecodedKey key = linux_host::DecodeKey(rest, true);
        fuzz::Check(key.complete, "a key is complete once the wait ran out");
        fuzz::Check(key.consumed >= 1 && key.consumed <= rest.size(), "a key takes one byte or more, never too many");
        if (key.extended) fuzz::Check(key.character == 0x00 || key.character == 0xE0, "the prefix of an extended key");
        // The same bytes before the wait ran out: either more may come, or
        // the same key; and so for every longer input that begins the same.
        for (std::size_t n = 1; n <= rest.size(); ++n) {
            const DecodedKey early = linux_host::DecodeKey(rest.first(n), false);
            if (!early.complete) continue;
            fuzz::Check(early.consumed <= n, "an early key takes only the bytes there");
            const DecodedKey later = linux_host::DecodeKey(rest, false);
            fuzz::Check(Same(early, later), "a complete key does not change with the bytes after it");
            break;
        }
        at += key.consumed;
    }
    fuzz::Check(!linux_host::DecodeKey(input.first(0), false).complete, "no key in no input");

    const linux_host::PositionReport report = linux_host::ParsePositionReport(input);
    if (report.state == linux_host::PositionReport::Found) {
        fuzz::Check(report.length >= 6 && report.length <= size && data[0] == 0x1B && data[report.length - 1] == 'R',
                    "a report is ESC ... R within the input");
        const auto again = linux_host::ParsePositionReport(input.first(report.length));
        fuzz::Check(again.state == report.state && again.row == report.row && again.column == report.column,
                    "a report read alone reads the same");
    }
    if (report.state == linux_host::PositionReport::Partial) fuzz::Check(size > 0 && data[0] == 0x1B, "a begun report");
    return 0;
}
