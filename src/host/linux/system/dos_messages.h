// SPDX-License-Identifier: MIT
// Messages: numbered texts from message catalogs, with inserts filled in (the
// entry is in system.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/system_records.h"

namespace linux_host {

// The texts DosGetMessage falls back on for its own two messages when the
// default message file cannot be found; the same words as that file holds.
constexpr const char* MissingNumberText = "Message %1 is not in the message file %2.";
constexpr const char* MissingFileText = "The message file %1 cannot be found or read.";

// The largest message file read; a larger one counts as no catalog.
constexpr std::size_t LargestMessageFile = 4 << 20;

// A message catalog as gencat writes it, read from the bytes of its file: a
// magic word (whose byte order is the file's), the plane size and depth of a
// table of (set, number, offset) triples, the table twice (in the file's byte
// order, then swapped), and the NUL-terminated texts the offsets lead into.
// Made only by ParseCatalog, which has checked every triple against the bytes.
struct MessageCatalog {
    std::string_view bytes;
    bool bigEndian = false;
    std::size_t entries = 0;  // the triples of one copy of the table
    std::size_t texts = 0;    // where the texts begin
};

// Takes `bytes` as a catalog; false when they are none: too short, a wrong
// magic word, a table that does not fit, or a used triple whose text does not
// end, with its NUL, within the bytes.
bool ParseCatalog(std::string_view bytes, MessageCatalog& catalog);

// The text of message `number` of set `set`, up to its NUL; false when the
// catalog has none (it cannot hold message 0).
bool FindCatalogText(const MessageCatalog& catalog, std::uint32_t set, std::uint32_t number, std::string_view& text);

// `text` with every %1 to %9 that has an insert replaced by it, in one pass
// from left to right; inserted texts are not scanned again, and every other
// '%' stays as it is.
std::string ExpandInserts(std::string_view text, std::span<const std::string_view> inserts);

// How many of the first bytes of `text` to keep so that at most `size` remain
// and no UTF-8 character is cut in two.
std::size_t WholeCharacterLength(std::string_view text, std::size_t size);

// One element of NLSPATH made a file name: %N the catalog's name, %L the
// message locale, %l its language, %t its territory, %c its codeset, %% a
// '%'; any other '%' stays.
std::string ExpandCatalogTemplate(std::string_view element, std::string_view name, std::string_view locale);

}  // namespace linux_host
