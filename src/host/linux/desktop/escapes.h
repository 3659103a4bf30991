// SPDX-License-Identifier: MIT
// Values as desktop entries hold them: the escapes of the desktop-entry
// format, for one value and for lists. Pure functions over bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace linux_host {

// A value as written after "Key=": '\' as "\\", newline as "\n", tab as "\t",
// carriage return as "\r", and a space at its start or end as "\s" (readers
// drop blanks around a value). So no value can add a line or a key.
std::string EscapeEntryValue(std::string_view value);

// A list as written: each item escaped as a value, its ';' as "\;", and
// followed by ';'. No items give the empty text.
std::string EncodeEntryList(const std::vector<std::string>& items);

// The value a written text stands for: "\s", "\n", "\t", "\r" and "\\"
// decoded; any other '\' stays as it is.
std::string UnescapeEntryValue(std::string_view written);

// The items of a written list: split at each ';' that is not escaped, "\;"
// giving ';', each item decoded as a value; a last ';' ends the list (an
// empty text is no items).
std::vector<std::string> DecodeEntryList(std::string_view written);

}  // namespace linux_host
