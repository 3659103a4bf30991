// SPDX-License-Identifier: MIT
// Why a call is refused, and which host failure a function reports: the lines
// of the trace (VORMELAK_TRACE), which the host writes when it is asked for.
//
// An entry refuses a call with one of the Refuse operations, which give
// INVALID_ROUTINE, so that every refusal carries its reason. A line names
// the function, the argument by its position and, for a name, a keyword, a
// number or an option, its text; the text of a value (a value written, a
// setup string, a search target, a message insert) is never shown. Texts are
// quoted with their control characters escaped and cut when long, so a line
// is always one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "frame/rexx_interface.h"
#include "frame/stem.h"
#include "host/host.h"

// The call being checked: the function's name as scripts write it, and its
// arguments. Making it tells the host that a call starts (DosBeginCall):
// every function that hands names to the host makes one first; those that
// hand it none (SysCls, SysTextScreenSize, SysVeskVer) make one only to refuse.
struct Invocation {
    const char* function;
    ULONG argc;
    const RXSTRING* argv;
    Invocation(const char* name, ULONG count, const RXSTRING* arguments) noexcept
        : function(name), argc(count), argv(arguments) {
        Host.DosBeginCall();
    }
};

// "F: argument N "TEXT" REASON"; INVALID_ROUTINE. An argument beyond the count
// or omitted shows no text.
ULONG Refuse(const Invocation& call, ULONG position, const char* reason);

// The same without the argument's text: for a value, which the trace never shows.
ULONG RefuseValue(const Invocation& call, ULONG position, const char* reason);

// "F: argument N is omitted" or "... is empty", as the argument is.
ULONG RefuseMissing(const Invocation& call, ULONG position);

// "F: N arguments given, it takes ACCEPTED"; INVALID_ROUTINE.
ULONG RefuseCount(const Invocation& call, const char* accepted);

// "F: REASON", for a refusal that belongs to no single argument.
ULONG RefuseCall(const Invocation& call, const char* reason);

// The first of `positions` (counted from 1) whose argument is omitted or
// empty, or 0 when each holds text.
ULONG WithoutText(const Invocation& call, std::initializer_list<ULONG> positions);

// The first of `positions` whose argument holds a NUL before the end of its
// length (NameIsWhole), or 0.
ULONG WithNul(const Invocation& call, std::initializer_list<ULONG> positions);

// Reads argument `position` (one the call has) as a whole number that is not
// negative, required non-empty: VALID_ROUTINE (0), or the call refused with
// its reason.
ULONG WholeArgument(const Invocation& call, ULONG position, std::int32_t& value);

// PrepareStemName and PrepareVariableName for argument `position`:
// VALID_ROUTINE (0), or the call refused with the reason the name is unusable.
ULONG PrepareStem(const Invocation& call, ULONG position, StemName& stem, char* area, std::size_t size);
ULONG PrepareVariable(const Invocation& call, ULONG position, StemName& name, char* area, std::size_t size);

// "F: NAME: CODE, MEANING (REASON)" for a host failure the function reports
// in its result; nothing for NO_ERROR. The name is the one the host was given.
void TraceFailure(const char* function, const char* name, APIRET code);

// The same with the name given by its length (an argument's bytes).
void TraceFailure(const char* function, const RXSTRING& name, APIRET code);

// The host's code as the result, and in the trace when it is a failure.
void SetTracedCode(RXSTRING* result, const char* function, const RXSTRING& name, APIRET code);

// "F: NAME: WHAT", for a failure a function reports without a host code
// (SysIni's ERROR:).
void TraceOutcome(const char* function, const char* name, const char* what);

// Reasons shared by several functions.
inline constexpr const char* HoldsNul = "holds a NUL character";
inline constexpr const char* NotWholeNumber = "is not a whole number";
inline constexpr const char* IsNegative = "is negative";
inline constexpr const char* StemTooLong = "is too long for a stem name";
inline constexpr const char* VariableTooLong = "is too long for a variable name";
inline constexpr const char* NameRefused = "is a variable name the interpreter refused";
