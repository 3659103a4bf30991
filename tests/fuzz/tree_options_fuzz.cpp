// SPDX-License-Identifier: MIT
// libFuzzer target: the options and attribute masks of the tree search, the
// file specification's split and the tree lines. The input holds the options
// text, two mask texts, a file specification, a full name and the bytes of a
// found entry, cut at NULs.
#include <cstring>
#include <string>

#include "filesys/filetree.h"
#include "fuzz_input.h"

namespace {

bool Has(std::string_view text, char letter) {
    for (const char c : text)
        if (c == letter || c == letter + 32) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::Parts(data, size, 6);

    // Options: each letter anywhere, in either case; B wins over D, D over F.
    const std::string_view text = parts[0];
    const TreeOptions o = ParseTreeOptions(text.data(), text.size());
    fuzz::Check(o.recurse == Has(text, 'S') && o.namesOnly == Has(text, 'O') && o.compactTime == Has(text, 'T'),
                "the letters S, O, T", text);
    const bool both = Has(text, 'B') || (!Has(text, 'D') && !Has(text, 'F'));
    fuzz::Check(o.listFiles == (both || !Has(text, 'D')) && o.listDirectories == (both || Has(text, 'D')),
                "the letters F, D, B", text);

    // Masks: five positions, '+' and '-' only; what a mask sets, it matches.
    AttributeMask masks[2];
    for (int m = 0; m < 2; ++m) {
        const std::string_view mask = parts[1 + m];
        masks[m] = ParseAttributeMask(mask.data(), mask.size());
        for (std::size_t i = 0; i < 5; ++i) {
            const int expected = i < mask.size() ? (mask[i] == '+' ? 1 : mask[i] == '-' ? -1 : 0) : 0;
            fuzz::Check(masks[m].position[i] == expected, "a mask position", mask);
        }
    }
    const std::string_view entryBytes = parts[5];
    FILEFINDBUF3 entry{};
    if (!entryBytes.empty())
        std::memcpy(&entry, entryBytes.data(), std::min(entryBytes.size(), offsetof(FILEFINDBUF3, isLink)));
    const std::uint32_t word = entry.attrFile;
    fuzz::Check(MatchAttributeMask(masks[0], ApplyAttributeMask(masks[0], word)), "an applied mask matches");
    fuzz::Check(MatchAttributeMask(NoAttributeMask, word) && ApplyAttributeMask(NoAttributeMask, word) == word,
                "no mask matches all and changes nothing");

    // The split: the directory part ends at the last separator, or after a drive.
    const std::string_view spec = parts[3];
    const std::size_t split = SplitFileSpec(spec.data(), spec.size());
    fuzz::Check(split <= spec.size(), "the split is within the file specification");
    if (split > 0 && !(split == 2 && spec[1] == ':'))
        fuzz::Check(spec[split - 1] == '/' || spec[split - 1] == '\\', "the directory part ends at a separator", spec);
    for (std::size_t i = split; i < spec.size(); ++i)
        fuzz::Check(spec[i] != '/' && spec[i] != '\\', "no separator in the name part", spec);

    // A line: in its area, with the full name at its end. The entry is a link,
    // so no mask reaches a file.
    const std::string fullName(parts[4].substr(0, std::min<std::size_t>(parts[4].find('\0'), LongestPath)));
    entry.isLink = true;
    entry.cchName = 0;
    static char line[LineArea];
    std::uint32_t shown = 0;
    for (const bool namesOnly : {false, true}) {
        for (const bool compact : {false, true}) {
            const std::size_t length =
                FormatTreeLine(entry, fullName.c_str(), fullName.c_str(), namesOnly, compact, masks[1], line, &shown);
            fuzz::Check(length < LineArea && std::strlen(line) == length, "a line fits its area");
            fuzz::Check(std::string_view(line, length).ends_with(fullName), "a line ends with the full name");
            fuzz::Check(shown == word, "a link's attributes are never changed");
        }
    }
    return 0;
}
