// Reading the characters the screen shows: inside tmux from the script's own
// pane, on a Linux virtual console from its screen device.
#pragma once

#include <cstdint>

#include "host/console_records.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

APIRET VioReadCharStr(char* buffer, std::uint32_t size, std::uint16_t* count, std::uint16_t row, std::uint16_t column,
                      HVIO handle);

// The raw source of a virtual console's screen: /dev/vcsaN for its size,
// /dev/vcsuN for its characters.
bool ReadVirtualConsole(int number, VirtualScreen& screen);

// How long tmux may take to answer.
constexpr int TmuxMilliseconds = 1000;

}  // namespace linux_host
