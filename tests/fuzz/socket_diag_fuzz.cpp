// SPDX-License-Identifier: MIT
// libFuzzer target: the reader of socket-diagnostics answers, of
// /proc/self/mountinfo and of /proc/net/unix, over any bytes. The answer
// reader checks every length it reads; what it adds comes from whole
// messages of the asked sequence.
#include <span>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "host/linux/system/dos_pipes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint32_t sequence = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    const std::span<const std::uint8_t> answer(data + 4, size - 4);
    std::vector<linux_host::BoundSocketFile> listening;
    const linux_host::DiagReading reading = linux_host::ReadUnixDiagAnswer(answer, sequence, listening);
    fuzz::Check(reading.status != linux_host::DiagReading::Failed || reading.error >= 0, "a failure's errno");
    // Each socket file found is an attribute of its own, of 12 bytes at least.
    fuzz::Check(listening.size() * 12 <= answer.size(), "no more sockets than the bytes hold");

    const std::string_view text(reinterpret_cast<const char*>(answer.data()), answer.size());
    const std::uint32_t device = linux_host::MountDevice(text, sequence % 64);
    fuzz::Check((device >> 20) <= 0xFFF, "a device's major number");
    linux_host::UnixTableListens(text, "/tmp/x");
    return 0;
}
