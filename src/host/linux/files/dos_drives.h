// Drives: the map of letters, attachment types, space and volume labels.
#pragma once

#include <cstdint>
#include <vector>

#include "host/drive_records.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

APIRET DosQueryCurrentDisk(std::uint32_t* current, std::uint32_t* map);
APIRET DosQueryFSAttach(const char* device, std::uint32_t ordinal, std::uint32_t level, FSQBUFFER2* buffer,
                        std::uint32_t* length);
APIRET DosQueryFSInfo(std::uint32_t drive, std::uint32_t level, void* buffer, std::uint32_t size);

// The raw source of the labels: the links of /dev/disk/by-label.
bool ReadLabelLinks(std::vector<LabelLink>& links);

}  // namespace linux_host
