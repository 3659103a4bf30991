// SPDX-License-Identifier: MIT
// The extended-attribute levels of an open file.
#pragma once

#include <cstdint>

#include "host/ea_records.h"

namespace linux_host {

APIRET QueryEasFromList(int fd, void* eaop, std::uint32_t size);
APIRET SetEas(int fd, void* eaop, std::uint32_t size);

}  // namespace linux_host
