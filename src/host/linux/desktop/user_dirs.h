// SPDX-License-Identifier: MIT
// The user's special folders as user-dirs.dirs names them
// (XDG_DESKTOP_DIR="$HOME/Desktop"). A pure function over bytes.
#pragma once

#include <string>
#include <string_view>

namespace linux_host {

// The folder that the text of a user-dirs.dirs file gives for `name`
// ("DESKTOP" reads XDG_DESKTOP_DIR): a double-quoted "$HOME/..." (or "$HOME"
// alone) with `home` put in, or an absolute "/..."; the shell escapes \" \\ \$
// and \` undone. The last valid line wins. False when no line gives one.
bool UserDirFromText(std::string_view text, std::string_view name, std::string_view home, std::string& folder);

}  // namespace linux_host
