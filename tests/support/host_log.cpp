// SPDX-License-Identifier: MIT
#include "support/host_log.h"

#include <cstdio>
#include <tuple>
#include <type_traits>

namespace host_log {

namespace {

// Puts a wrapper in place of each listed entry of `Host`; the wrapper writes a line to the active
// log and forwards the call to a saved copy of the table. The entry list is expanded into indices,
// names, kinds and assignments in the same order, so one index fits them all. Install saves the
// table before overwriting it, and Remove copies it back. The saved table and the log pointer are
// plain globals without a lock, shared by all wrappers.
enum Kind { Value, Handle, TakesHandle, Unlogged };

enum Index : std::size_t {
#define VORMELAK_INDEX(name, kind) Index_##name,
    VORMELAK_HOST_ENTRIES(VORMELAK_INDEX)
#undef VORMELAK_INDEX
        Count
};

constexpr const char* Names[] = {
#define VORMELAK_NAME(name, kind) #name,
    VORMELAK_HOST_ENTRIES(VORMELAK_NAME)
#undef VORMELAK_NAME
};

constexpr Kind Kinds[] = {
#define VORMELAK_KIND(name, kind) kind,
    VORMELAK_HOST_ENTRIES(VORMELAK_KIND)
#undef VORMELAK_KIND
};

// Every entry is a function pointer, so the table is exactly as many of them.
static_assert(sizeof(HostTable) == Count * sizeof(void (*)()), "every entry of HostTable is in VORMELAK_HOST_ENTRIES");

HostTable below;
Log* active = nullptr;

// Values 0x5000, 0x7000, 0x5000 come out as #1, #2, #1: emplace leaves a known value's number
// alone. Zero stays 0 and takes no number, so a null handle remains visible.
void Ordinal(std::string& out, std::uint64_t value) {
    if (value == 0) {
        out += '0';
        return;
    }
    auto [it, added] = active->ordinals.emplace(value, static_cast<int>(active->ordinals.size()) + 1);
    out += '#';
    out += std::to_string(it->second);
}

void Text(std::string& out, const char* text) {
    if (text == nullptr) {
        out += "null";
        return;
    }
    out += '"';
    std::size_t i = 0;
    for (; text[i] != 0 && i < 96; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // Room for the backslash, the x, two digits and the closing NUL.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    // A text of exactly 96 bytes ends here at its NUL and gets no dots.
    if (text[i] != 0) out += "...";
    out += '"';
}

template <typename T>
void Argument(std::string& out, bool& first, T value, bool handle) {
    if (!first) out += ", ";
    first = false;
    if constexpr (std::is_integral_v<T>) {
        if (handle) {
            Ordinal(out, static_cast<std::uint64_t>(value));
            return;
        }
    }
    // Matches const char* exactly. A plain char* falls through to the underscore, since arguments
    // are written out before the call that would fill it.
    if constexpr (std::is_same_v<T, const char*>) {
        Text(out, value);
    } else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4) {
        out += std::to_string(value);
    } else if constexpr (std::is_integral_v<T>) {
        Ordinal(out, static_cast<std::uint64_t>(value));
    } else {
        out += '_';  // a record, or a buffer the entry fills
    }
}

// VioWrtTTY's text is counted, not NUL-terminated.
void CountedText(std::string& out, const char* text, std::uint16_t length) {
    // The copy adds the terminator Text needs. A zero byte inside the text ends the logged part
    // early.
    const std::string copy(text, length);
    Text(out, copy.c_str());
}

// Answers share their numbering with the arguments, so a handle returned as #3 shows as #3 when it
// is passed in later.
template <typename R>
void Answer(std::string& out, R value, Kind kind) {
    out += " = ";
    if (kind == Handle || sizeof(R) > 4) Ordinal(out, static_cast<std::uint64_t>(value));
    else out += std::to_string(value);
}

template <auto Field, std::size_t I>
struct Wrap;

// Splits the entry's type into R and A, so that Call has exactly the signature its slot in the
// table holds. A plain function pointer carries no state, hence the field and index as template
// arguments.
template <typename R, typename... A, R (*HostTable::*Field)(A...), std::size_t I>
struct Wrap<Field, I> {
    static R Call(A... a) {
        if (active == nullptr || Kinds[I] == Unlogged) return (below.*Field)(a...);
        std::string line = Names[I];
        line += '(';
        [[maybe_unused]] bool first = true;
        // The general path would read this text up to a NUL it need not have.
        if constexpr (I == Index_VioWrtTTY) {
            const auto arguments = std::make_tuple(a...);
            CountedText(line, std::get<0>(arguments), std::get<1>(arguments));
            line += ", " + std::to_string(std::get<1>(arguments)) + ", " + std::to_string(std::get<2>(arguments));
        } else {
            // The fold runs from left to right, so for a TakesHandle entry just the first argument
            // sees position 0.
            [[maybe_unused]] int position = 0;
            (Argument(line, first, a, Kinds[I] == TakesHandle && position++ == 0), ...);
        }
        line += ')';
        // The line is added after the entry returns, so calls that entry makes through `Host` are
        // logged before it.
        if constexpr (std::is_void_v<R>) {
            (below.*Field)(a...);
            active->calls.push_back(std::move(line));
        } else {
            const R result = (below.*Field)(a...);
            Answer(line, result, Kinds[I]);
            active->calls.push_back(std::move(line));
            return result;
        }
    }
};

}  // namespace

std::size_t EntryCount() { return Count; }

const char* EntryName(std::size_t index) { return index < Count ? Names[index] : nullptr; }

void Install(Log& log) {
    // Must come before the wrappers go in: with wrappers saved in `below`, a call would forward to
    // itself without end.
    below = Host;
    active = &log;
#define VORMELAK_WRAP(name, kind) Host.name = &Wrap<&HostTable::name, Index_##name>::Call;
    VORMELAK_HOST_ENTRIES(VORMELAK_WRAP)
#undef VORMELAK_WRAP
}

// Restores the whole table, so entries replaced since Install are undone as well.
void Remove() {
    Host = below;
    active = nullptr;
}

}  // namespace host_log
