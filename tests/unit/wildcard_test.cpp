// SPDX-License-Identifier: MIT
// The wildcard matcher of the directory search against the plain reference:
// inputs the fuzz harness found (a matcher that looped for ever on them, or
// answered wrongly), patterns that are not UTF-8 against names that are, and
// a fixed-seed random sweep. Every batch first runs in a child process with a
// time guard, so a loop fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/linux/files/wildcard.h"
#include "support/reference_match.h"
#include "support/time_guard.h"

namespace {

struct Pair {
    std::string pattern;
    std::string name;
};

// Each pair must end, within a generous bound, and agree with the reference.
void ExpectAgreement(const std::vector<Pair>& pairs) {
    const bool ends = scratch::FinishesWithin(300, [&] {
        for (const Pair& c : pairs) linux_host::NameMatches(c.pattern, c.name);
    });
    ASSERT_TRUE(ends) << "the matcher did not end";
    for (const Pair& c : pairs)
        EXPECT_EQ(linux_host::NameMatches(c.pattern, c.name), reference::Matches(c.pattern, c.name))
            << testing::PrintToString(c.pattern) << " against " << testing::PrintToString(c.name);
}

TEST(Wildcards, PatternsThatAreNotUtf8AgainstNamesThatAre) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A Latin-1 'ä*' is E4 2A; '中文.txt' starts with E4.
    const Case cases[] = {
        {"caf\xc3*", "caf\xc3\xa9", true},
        {"caf\xc3*x", "caf\xc3\xa9", false},
        {"caf\xc3*x", "caf\xc3\xa9x", true},
        {"\xe4*", "\xe4\xb8\xad\xe6\x96\x87.txt", true},
        {"\xe4*.txt", "\xe4\xb8\xad\xe6\x96\x87.txt", true},
        {"\xe4?", "\xe4\xb8\xad", false},  // inside a character '?' takes one byte
        {"\xe4??", "\xe4\xb8\xad", true},
        {"\xe4*", "\xc3\xa4", false},
        {"*\xa9", "caf\xc3\xa9", false},  // a star takes whole characters
        {"*\xc3\xa9", "caf\xc3\xa9", true},
        {"*\xed*\x8b", "\xed\x8b\x8b\xed\x8b\x8b", true},
    };
    const bool ends = scratch::FinishesWithin(300, [&] {
        for (const Case& c : cases) linux_host::NameMatches(c.pattern, c.name);
    });
    ASSERT_TRUE(ends) << "the matcher did not end";
    for (const Case& c : cases) {
        EXPECT_EQ(linux_host::NameMatches(c.pattern, c.name), c.matches)
            << testing::PrintToString(c.pattern) << " against " << testing::PrintToString(c.name);
        EXPECT_EQ(reference::Matches(c.pattern, c.name), c.matches) << testing::PrintToString(c.pattern);
    }
}

TEST(Wildcards, InputsTheFuzzerFound) {
    // Pattern, then name.
    const std::vector<Pair> found = {
        {"\xe0\xb1*", "\xe0\xb1\xa3"},
        {"*\xe7*", ".\xe7\x87\x8b"},
        {"\xc4?**\xd5", "\xc4\xac"},
        {"\xed?\x87\x87", "\xed\x87\x87"},
        {"\xf0\x91*", "\xf0\x91\x9a\x91"},
        {"\xef\x8b*", "\xef\x8b\x96|t"},
        {"\xf4**\x8b", "\xf4\x87\x87\x8b"},
        {"*\xd5***", "\xd2\x8b\xd5\x8b"},
        {"*\xef*\x0a\x99", ")\xef\x91\x93"},
        {"*\xf4*\x01", ",\xf4\x87\x87\x8b"},
        {"**\xef\x91**", "*\xef\x91\x93"},
        {"*\xed*\x8b", "\xed\x8b\x8b\xed\x8b\x8b"},
        {"****\xd2*?\xaa", "a\xd2\x87"},
        {"*\xe6\xa4**1*", "\xe6\xa4\xa4/"},
        {"******\xd2?", "a&\xd2\x87"},
        {"\xf4*t\x83\x93"
         "atx",
         "\xf4\x83\x93\xba"},
        {"0\xf4\x87****\x10", "0\xf4\x87\x85\x8b*"},
        {"***\xf4\x87*\x87", "\x0b****\xf4\x87\x87\x8b"},
        {"*a\xc8*", "*****a\xc8\x8b**txx"},
        {"***\x0b\x0b\xf4\x87\x87**.*", "\x0b\x0b\xf4\x87\x87\x87"},
        {"**\xf1\x91****\x9a?:*U", "\xf1\x91\x9a\x93*"},
        {"*\xed*", "*.*a((%(\xed\x8b\x8b(\xed\x8b\x8b"},
        {"\xdc***??*?\xff\xff\xff****\xd5", "\xdc\x8b"},
        {"*9999,\xf4*\x10", "99999,\xf4\x87\x84\x8b"},
        {"*?\xdc*,*$x\xfc\x87\x0b*", "*a*?\xdc\x87\x0b\x03"},
        {"*\xef*.j***", ".*a\xc8\x8b*\xe7\x87\x8b\xef\x87\x8b"},
        {"*?\x0f\xef?*\xe6\x0f", "~??.\x0f\x0f\xef\x8b\x96\x1f??.g"},
    };
    ExpectAgreement(found);
}

// Random pairs over an alphabet rich in the pieces that matter: wildcards,
// dots, ASCII, lead and continuation bytes, whole characters, invalid bytes.
TEST(Wildcards, AgreeWithTheReferenceOnRandomPairs) {
    const std::vector<std::string> pieces = {"*",
                                             "?",
                                             ".",
                                             "a",
                                             "b",
                                             "\xc3",
                                             "\xa9",
                                             "\xc3\xa9",
                                             "\xe4",
                                             "\xb8\xad",
                                             "\xe4\xb8\xad",
                                             "\xf0\x9f\x98\x80",
                                             "\xff",
                                             "\x8b",
                                             "\xed\x8b\x8b",
                                             ".*",
                                             "x"};
    std::mt19937 random(20240611);
    auto text = [&](std::size_t most, bool wild) {
        std::string s;
        const std::size_t n = random() % (most + 1);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& piece = pieces[random() % pieces.size()];
            if (!wild && (piece.find_first_of("*?") != std::string::npos)) continue;
            s += piece;
        }
        return s;
    };
    std::vector<Pair> pairs;
    for (int i = 0; i < 100000; ++i) pairs.push_back({text(8, true), text(10, i % 2 == 0)});
    ExpectAgreement(pairs);
}

}  // namespace
