// SPDX-License-Identifier: MIT
// libFuzzer target: the alias files' lines and their table. Every line is an
// alias, an empty line or an ignored one with a reason; the user's file
// keeps a name both files give; after chained places are dropped, no place
// alias leads to another one, and every alias is found by its own name.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "host/linux/desktop/aliases.h"
#include "host/linux/desktop/names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace linux_host;
    const auto parts = fuzz::Parts(data, size, 2);
    for (const std::string_view text : parts) {
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            Alias alias;
            const char* why = nullptr;
            const AliasLine kind = ParseAliasLine(text.substr(start, end - start), alias, why);
            if (kind == AliasLine::Alias) fuzz::Check(!alias.name.empty(), "an alias has a name");
            if (kind == AliasLine::Ignored) fuzz::Check(why != nullptr && *why != '\0', "an ignored line says why");
            start = end + 1;
        }
    }
    Aliases aliases;
    std::vector<IgnoredAliasLine> ignored;
    AddAliasText("user", parts[0], aliases, ignored);
    const std::vector<Alias> users = aliases.entries;
    AddAliasText("system", parts[1], aliases, ignored);
    for (const Alias& a : aliases.entries) {
        const Alias* found = FindAlias(aliases, a.kind, a.name);
        fuzz::Check(found != nullptr && EqualNoCase(found->name, a.name), "an alias is found by its name", a.name);
        if (a.file == "system")
            for (const Alias& u : users)
                fuzz::Check(!(u.kind == a.kind && EqualNoCase(u.name, a.name)), "the user's file keeps its name",
                            a.name);
    }
    DropChainedPlaces(aliases, ignored);
    for (const Alias& a : aliases.entries) {
        if (a.kind != AliasKind::Place) continue;
        const Alias* next = FindAlias(aliases, AliasKind::Place, a.target);
        fuzz::Check(next == nullptr, "no place alias leads to another", a.target);
        fuzz::Check(AliasedPlace(aliases, AliasedPlace(aliases, a.name)) == AliasedPlace(aliases, a.name),
                    "a place is aliased once", a.name);
    }
    for (const IgnoredAliasLine& l : ignored)
        fuzz::Check(l.line >= 1 && l.why != nullptr && (l.file == "user" || l.file == "system"),
                    "an ignored line says where and why");
    return 0;
}
