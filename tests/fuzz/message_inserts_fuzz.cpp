// SPDX-License-Identifier: MIT
// libFuzzer target: the inserts of a message text, the cut at whole UTF-8
// characters and the catalog name templates. Inserts are placed in one pass
// and never scanned again; a cut never splits a character of valid text.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "host/linux/system/dos_messages.h"
#include "host/linux/base/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The text, then up to nine inserts; a size byte for the cut comes first.
    if (size == 0) return 0;
    const std::size_t cut = data[0];
    const auto parts = fuzz::Parts(data + 1, size - 1, 11);
    const std::string_view text = parts[0];
    std::vector<std::string_view> inserts;
    for (std::size_t i = 1; i < 10 && !parts[i].empty(); ++i) inserts.push_back(parts[i]);

    // The rule, read another way: each '%' followed by a digit that names an
    // insert becomes that insert.
    std::string expected;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool directive = text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
                               static_cast<std::size_t>(text[i + 1] - '1') < inserts.size();
        if (directive) expected.append(inserts[static_cast<std::size_t>(text[++i] - '1')]);
        else expected.push_back(text[i]);
    }
    const std::string expanded = linux_host::ExpandInserts(text, inserts);
    fuzz::Check(expanded == expected, "the inserts", text);

    const std::size_t kept = linux_host::WholeCharacterLength(expanded, cut);
    fuzz::Check(kept <= cut && kept <= expanded.size(), "a cut keeps at most the size");
    if (expanded.size() <= cut) fuzz::Check(kept == expanded.size(), "a text that fits is kept whole");
    else fuzz::Check(kept + 3 >= cut, "a cut drops at most one character");
    if (linux_host::ValidUtf8(expanded))
        fuzz::Check(linux_host::ValidUtf8(std::string_view(expanded).substr(0, kept)), "a cut of valid text is valid");

    const std::string path = linux_host::ExpandCatalogTemplate(parts[10], text, parts[1]);
    if (parts[10].find('%') == std::string_view::npos)
        fuzz::Check(path == parts[10], "a template without '%' is its own name");
    return 0;
}
