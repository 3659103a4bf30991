// SPDX-License-Identifier: MIT
#include "frame/stem.h"

#include <cstring>

#include "frame/contract.h"
#include "frame/format.h"
#include "frame/text.h"

// Builds variable names in a caller's buffer and assigns them through the variable pool, one
// request block per call. PrepareStemName writes the fixed prefix once; AssignStemElement then
// rewrites only the index behind it. AssignStemCount comes last, when count is final. Only
// RXSHV_BADN counts as failure here.
bool SetRexxVariable(const char* name, std::size_t nameLength, const char* value, std::size_t valueLength) {
    SHVBLOCK block;
    block.shvnext = nullptr;
    block.shvname.strlength = nameLength;
    block.shvname.strptr = const_cast<char*>(name);
    block.shvvalue.strlength = valueLength;
    block.shvvalue.strptr = const_cast<char*>(value);
    block.shvnamelen = nameLength;
    block.shvvaluelen = valueLength;
    block.shvcode = RXSHV_SET;
    block.shvret = 0;
    return RexxVariablePool(&block) != RXSHV_BADN;
}

bool PrepareStemName(StemName& stem, char* area, std::size_t size, const RXSTRING& argument) {
    stem = {area, size, 0, 0};
    const std::size_t length = argument.strlength;
    // The name, a possible '.', up to 10 index digits and the NUL; a NUL
    // within the name would make the pool see a shorter one.
    if (argument.strptr == nullptr || length + 1 + 10 + 1 > size || !NameIsWhole(argument)) return false;
    std::memcpy(area, argument.strptr, length);
    area[length] = 0;
    UpperCaseInPlace(area, length);
    stem.length = length;
    // "abc" and "abc." both end as "ABC." with length 4, so an index can be written directly at
    // area + length.
    if (length == 0 || area[length - 1] != '.') {
        area[length] = '.';
        stem.length = length + 1;
        area[stem.length] = 0;
    }
    return true;
}

bool AssignStemElement(StemName& stem, const char* value, std::size_t valueLength) {
    stem.count += 1;
    // With "ABC." and count 9 before the call, "10" lands at offset 4 and the name passed is 6
    // characters long.
    const int digits = NumberToText(stem.count, stem.area + stem.length, 10);
    return SetRexxVariable(stem.area, stem.length + static_cast<std::size_t>(digits), value, valueLength);
}

bool AssignStemCount(StemName& stem) {
    // Overwrites the last index: "ABC.12" becomes "ABC.0". The prefix stays, and with no elements
    // assigned the value is "0".
    stem.area[stem.length] = '0';
    stem.area[stem.length + 1] = 0;
    char value[34];
    const int digits = NumberToText(stem.count, value, 10);
    return SetRexxVariable(stem.area, stem.length + 1, value, static_cast<std::size_t>(digits));
}

bool PrepareVariableName(StemName& name, char* area, std::size_t size, const RXSTRING& argument) {
    name = {area, size, 0, 0};
    // The one extra byte is for the NUL; an empty name with a non-null pointer passes.
    if (argument.strptr == nullptr || argument.strlength + 1 > size || !NameIsWhole(argument)) return false;
    std::memcpy(area, argument.strptr, argument.strlength);
    area[argument.strlength] = 0;
    UpperCaseInPlace(area, argument.strlength);
    name.length = argument.strlength;
    return true;
}
