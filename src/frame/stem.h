// SPDX-License-Identifier: MIT
// Stem variable output: STEM.1 .. STEM.n assigned as items are produced, then
// STEM.0 = n. A refused name (the pool answers 8) ends the call with 40.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/rexx_interface.h"

// One assignment through the variable pool; false when the name was refused.
bool SetRexxVariable(const char* name, std::size_t nameLength, const char* value, std::size_t valueLength);

// The stem name area of a call: the upper-cased stem with its '.', then the
// index of the element being assigned.
struct StemName {
    char* area;
    std::size_t size;
    std::size_t length;   // L: characters of the stem name with its final '.'
    std::uint32_t count;  // elements assigned so far
};

// Copies and upper-cases the stem argument and gives it its final '.'. False
// when the name, its '.', ten index digits and the NUL would not fit the area,
// or when the name holds a NUL: the call is then invalid before any host call.
bool PrepareStemName(StemName& stem, char* area, std::size_t size, const RXSTRING& argument);

// Assigns the next element; false when the pool refused the name.
bool AssignStemElement(StemName& stem, const char* value, std::size_t valueLength);

// Assigns element 0 with the count; false when the pool refused the name.
bool AssignStemCount(StemName& stem);

// A single plain variable (no '.', no index): copies the name into the area and
// upper-cases it over its length. False when it does not fit or holds a NUL.
bool PrepareVariableName(StemName& name, char* area, std::size_t size, const RXSTRING& argument);
