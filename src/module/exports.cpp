// SPDX-License-Identifier: MIT
// The module's export list: the 31 functions in registration order, with their
// upper-case entry names and ordinals, from the one list of frame/entries.h.
#include "frame/contract.h"

#define VORMELAK_ROW(registered, entry, ordinal) {registered, #entry, ordinal, entry},

const std::array<FunctionEntry, 31> FunctionTable = {{VORMELAK_FUNCTIONS(VORMELAK_ROW)}};
