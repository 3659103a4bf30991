// SPDX-License-Identifier: MIT
// Setup strings split into pairs: separators, escapes, what fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/linux/desktop/setup.h"

namespace {

using linux_host::ParseSetupString;
using linux_host::SetupPair;

// Pairs written as "key=item|item" per pair, joined by blanks.
std::string Show(const std::vector<SetupPair>& pairs) {
    std::string out;
    for (const SetupPair& p : pairs) {
        if (!out.empty()) out += " ";
        out += p.key + "=";
        for (std::size_t i = 0; i < p.items.size(); ++i) out += (i > 0 ? "|" : "") + p.items[i];
    }
    return out;
}

TEST(SetupStrings, PairsItemsAndEscapes) {
    struct Case {
        std::string setup;
        std::string pairs;
    };
    const Case cases[] = {
        {"", ""},
        {";", ""},
        {"Exec=nano;", "Exec=nano"},
        {"Exec=nano", "Exec=nano"},  // the last pair may lack its ';'
        {"a=1;b=2", "a=1 b=2"},
        {"a=1;;b=2;;", "a=1 b=2"},  // empty pieces are no pairs
        {"a=;", "a="},
        {"a=", "a="},
        {"Categories=Utility,TextEditor;", "Categories=Utility|TextEditor"},
        {"c=x,,y,", "c=x||y|"},
        {"t=a^;b;", "t=a;b"},
        {"t=a^,b;", "t=a,b"},
        {"t=a^^b;", "t=a^b"},
        {"t=a^^;b=1", "t=a^ b=1"},  // "^^" is one '^'; the ';' after it ends the pair
        {"t=a^b^", "t=a^b^"},       // '^' before anything else stays
        {"p=C:\\data\\x;", "p=C:\\data\\x"},
        {"x=a=b;", "x=a=b"},  // only the first '=' separates
        {"k y=1", "k y=1"},   // keys are judged later
        {std::string("n=a\0b", 5), std::string("n=a\0b", 5)},
    };
    for (const Case& c : cases) {
        std::vector<SetupPair> pairs;
        ASSERT_TRUE(ParseSetupString(c.setup, pairs)) << c.setup;
        EXPECT_EQ(Show(pairs), c.pairs) << c.setup;
    }
}

TEST(SetupStrings, APairWithoutEqualsOrKeyFails) {
    for (const std::string setup : {"Exec", "Exec;", "a=1;b", "a=1;b;c=2", "=x", "=x;", "a=1;=2", "^;=1"}) {
        std::vector<SetupPair> pairs;
        EXPECT_FALSE(ParseSetupString(setup, pairs)) << setup;
    }
}

TEST(SetupStrings, ItemsJoinBackForSingleValues) {
    std::vector<SetupPair> pairs;
    ASSERT_TRUE(ParseSetupString("ICONPOS=10,20;T=a^,b", pairs));
    EXPECT_EQ(linux_host::JoinSetupItems(pairs[0].items), "10,20");
    EXPECT_EQ(linux_host::JoinSetupItems(pairs[1].items), "a,b");
}

}  // namespace
