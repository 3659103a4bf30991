// SPDX-License-Identifier: MIT
// The names of desktop objects: the built-in classes, object identifiers,
// the file an entry is written to, the folder a Folder object is. Pure functions over bytes; no
// name they accept or make can leave the folder it is used in.
#pragma once

#include <string>
#include <string_view>

#include "host/linux/base/name_case.h"
#include "host/linux/desktop/keys.h"

namespace linux_host {

// The built-in classes: Application and Link objects are entries of those
// types, Folder objects folders with an entry of type Directory.
inline constexpr std::string_view BuiltInClasses[] = {"Application", "Link", "Folder"};

// The type of the objects of the built-in class `name`, named exactly; false
// for any other name.
bool BuiltInClassType(std::string_view name, EntryType& type);
bool IsBuiltInClass(std::string_view name);

// The built-in class that `name` spells without regard to case, or null.
const std::string_view* BuiltInClassNoCase(std::string_view name);

// An object identifier: "<name>", the name not empty and holding no '<' or '>'.
bool IsObjectIdentifier(std::string_view text);

// The desktop and applications folders, which the identifiers <DESKTOP> and
// <APPLICATIONS> name: places, and objects of their own that no other object
// may take the identifier of.
enum class UserPlace { None, Desktop, Applications };

// The folder `identifier` names, exactly as written; None for any other text.
UserPlace UserPlaceOf(std::string_view identifier);

// The file name of an entry: the identifier without its brackets when there
// is one, else the title; every byte outside A-Z a-z 0-9 . _ - made '_', then
// ".desktop". Empty when the name would be longer than a file name may be.
std::string EntryFileName(std::string_view identifier, std::string_view title);

// The directory a Folder titled `title` is: the title with each '/' made
// '_' (the title itself stays the folder's Name). Empty when refused: a name
// that is empty, "." or "..", holds '\' (which separates directories in
// names the host receives) or a control character, or is longer than a file
// name may be.
std::string FolderDirectoryName(std::string_view title);

// True for a file name whose part before ".desktop" is a D-Bus well-known
// name in reverse-DNS form (org.example.App): what an entry with
// DBusActivatable=true must be named.
bool IsReverseDnsFileName(std::string_view fileName);

}  // namespace linux_host
