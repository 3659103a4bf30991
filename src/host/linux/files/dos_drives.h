// SPDX-License-Identifier: MIT
// Drives: the map of letters, attachment types, space and volume labels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/drive_records.h"

namespace linux_host {

APIRET DosQueryCurrentDisk(std::uint32_t* current, std::uint32_t* map);
APIRET DosQueryFSAttach(const char* device, std::uint32_t ordinal, std::uint32_t level, FSQBUFFER2* buffer,
                        std::uint32_t* length);
APIRET DosQueryFSInfo(std::uint32_t drive, std::uint32_t level, void* buffer, std::uint32_t size);

// One link of the by-label folder: its name as listed (escapes such as \x20
// kept) and the device it leads to, as an absolute path.
struct LabelLink {
    std::string name;
    std::string device;
};

// The raw source of the labels: the links of /dev/disk/by-label (false when
// the folder cannot be read).
bool ReadLabelLinks(std::vector<LabelLink>& links);

// What the volume query reads the labels with: ReadLabelLinks, unless a test
// put another source here.
extern bool (*LabelLinksSource)(std::vector<LabelLink>& links);

}  // namespace linux_host
