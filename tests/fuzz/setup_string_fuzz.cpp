// SPDX-License-Identifier: MIT
// libFuzzer target: setup strings. Whatever a string parses into, written
// again with every ';', ',' and '^' of its items escaped, parses into the
// same pairs; no pair has an empty key. A value quoted as an Exec argument
// (the form SET pairs take) comes back from a launcher's split whole, as one
// argument between two others.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "host/linux/desktop/keys.h"
#include "host/linux/desktop/setup.h"

namespace {

std::string Escaped(const std::string& item) {
    std::string out;
    for (const char c : item) {
        if (c == ';' || c == ',' || c == '^') out.push_back('^');
        out.push_back(c);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view setup(reinterpret_cast<const char*>(data), size);
    std::vector<linux_host::SetupPair> pairs;
    if (!linux_host::ParseSetupString(setup, pairs)) return 0;
    std::string written;
    for (const linux_host::SetupPair& pair : pairs) {
        fuzz::Check(!pair.key.empty() && pair.key.find_first_of("=;") == std::string::npos, "a pair's key", setup);
        fuzz::Check(!pair.items.empty(), "a pair has a value");
        written += pair.key + "=";
        for (std::size_t i = 0; i < pair.items.size(); ++i) written += (i > 0 ? "," : "") + Escaped(pair.items[i]);
        written += ";";
        // The key a setup key is written as is one an entry may hold.
        std::string key;
        if (linux_host::SetupKeyName(pair.key, key))
            fuzz::Check(linux_host::IsEntryKeyName(key), "a setup key becomes an entry key", pair.key);
    }
    // Any value a SET pair may carry, quoted for an Exec and split again.
    std::string quoted;
    if (linux_host::QuoteExecArgument(setup, quoted)) {
        std::vector<linux_host::ExecArgument> arguments;
        const std::string exec = "env " + quoted + " prog";
        fuzz::Check(linux_host::ExecArguments(exec, arguments) && arguments.size() == 3, "one argument", exec);
        std::string launched;
        for (std::size_t i = 0; i < arguments[1].text.size(); ++i) {
            launched.push_back(arguments[1].text[i]);
            if (arguments[1].text[i] == '%') {
                fuzz::Check(i + 1 < arguments[1].text.size() && arguments[1].text[i + 1] == '%', "%% alone", exec);
                ++i;
            }
        }
        fuzz::Check(launched == setup && arguments[2].text == "prog", "the value whole", exec);
    }
    std::vector<linux_host::SetupPair> again;
    fuzz::Check(linux_host::ParseSetupString(written, again), "a written setup string parses", written);
    fuzz::Check(again.size() == pairs.size(), "the same number of pairs", written);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        fuzz::Check(again[i].key == pairs[i].key && again[i].items == pairs[i].items, "the same pairs", written);
    return 0;
}
