// Messages: numbered texts from message catalogs, with inserts filled in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/system_records.h"

namespace linux_host {

APIRET DosGetMessage(const MessageInsert* inserts, std::uint32_t count, char* buffer, std::uint32_t size,
                     std::uint32_t number, const char* file, std::uint32_t* length);

// The texts DosGetMessage falls back on for its own two messages when the
// default message file cannot be found; the same words as that file holds.
constexpr const char* MissingNumberText = "Message %1 is not in the message file %2.";
constexpr const char* MissingFileText = "The message file %1 cannot be found or read.";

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
