// SPDX-License-Identifier: MIT
// Drives: the map of letters, attachment types, space and volume labels (the
// entries are in files.h); where the volume labels are read from.
#pragma once

#include <string>
#include <vector>

namespace linux_host {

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
