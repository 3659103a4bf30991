// SPDX-License-Identifier: MIT
// libFuzzer target: the whole-number parser and the case-blind comparison,
// each against the plain rule: an optional '-' and 1 to 9 decimal digits,
// nothing else; only the 26 ASCII letters folded.
#include <cstring>
#include <string>

#include "frame/text.h"
#include "fuzz_input.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, so two results agree when their direction does,
// whatever their size.
int Sign(int v) { return (v > 0) - (v < 0); }

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::Parts(data, size, 2);
    const std::string text(parts[0]);
    std::int32_t value = 12345;
    const int ok = ParseWholeNumber(text.c_str(), &value);
    // "-12" has size 3 and 2 digits, so the scan below starts at index 1; a lone "-" leaves 0
    // digits and is invalid.
    const std::size_t digits = text.size() - (!text.empty() && text[0] == '-' ? 1 : 0);
    bool valid = digits >= 1 && digits <= 9;
    for (std::size_t i = text.size() - digits; valid && i < text.size(); ++i) valid = text[i] >= '0' && text[i] <= '9';
    fuzz::Check(ok == (valid ? 1 : 0), "ParseWholeNumber accepts exactly '-'? and 1 to 9 digits", text);
    // Nine digits reach at most 999999999, which fits an int, so std::stoi cannot throw here.
    if (valid) fuzz::Check(value == std::stoi(text), "ParseWholeNumber gives the number", text);
    else fuzz::Check(value == 12345, "a refused text leaves the result untouched", text);

    // CompareNoCase against ASCII folding, by sign.
    const std::string other(parts[1].substr(0, parts[1].find('\0')));
    int expected = 0;
    // Needs no bound: the loop ends at the first difference or at a shared NUL. "ab" against "abc"
    // stops at index 2 with 0 against 'c', giving -1.
    for (std::size_t i = 0;; ++i) {
        const unsigned char a = Lower(static_cast<unsigned char>(text.c_str()[i]));
        const unsigned char b = Lower(static_cast<unsigned char>(other.c_str()[i]));
        if (a != b || a == 0) {
            expected = Sign(static_cast<int>(a) - static_cast<int>(b));
            break;
        }
    }
    fuzz::Check(Sign(CompareNoCase(text.c_str(), other.c_str())) == expected, "CompareNoCase folds ASCII only");

    // Works on a copy, because the loop below still needs the original bytes.
    std::string upper = text;
    char* end = UpperCaseInPlace(upper.data(), upper.size());
    fuzz::Check(end == upper.data() + upper.size(), "UpperCaseInPlace gives the end");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The cast keeps a byte such as 0xE9 at 233; as a signed char it would be negative and
        // never equal c.
        fuzz::Check(static_cast<unsigned char>(upper[i]) == (c >= 'a' && c <= 'z' ? c - 32 : c),
                    "UpperCaseInPlace folds ASCII only");
    }
    return 0;
}
