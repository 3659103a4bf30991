// SPDX-License-Identifier: MIT
// libFuzzer target: values and lists as desktop entries hold them, the names
// of objects, and whole entry texts. An escaped value reads back as it was
// and can add no line; a list reads back item for item; a file name made for
// an object stays in its folder; an entry text the reader accepts is written
// back so that it reads the same, and is written the same again.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "host/linux/desktop/escapes.h"
#include "host/linux/desktop/names.h"
#include "host/linux/desktop/entry_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::Parts(data, size, 4);
    const std::string_view value = parts[0];

    const std::string escaped = linux_host::EscapeEntryValue(value);
    fuzz::Check(escaped.find_first_of("\r\n") == std::string::npos, "an escaped value is one line", value);
    fuzz::Check(escaped.empty() || (escaped.front() != ' ' && escaped.back() != ' '), "no blank around a value");
    fuzz::Check(linux_host::UnescapeEntryValue(escaped) == value, "a value reads back", value);

    std::vector<std::string> items;
    for (std::size_t i = 0; i < 3 && i < value.size(); ++i) items.emplace_back(value.substr(i * value.size() / 3));
    const std::string list = linux_host::EncodeEntryList(items);
    fuzz::Check(linux_host::DecodeEntryList(list) == items, "a list reads back", list);
    linux_host::DecodeEntryList(value);
    linux_host::UnescapeEntryValue(value);

    const std::string file = linux_host::EntryFileName(parts[1], parts[2]);
    if (!file.empty()) {
        fuzz::Check(file.ends_with(".desktop") && file.size() <= 255, "an entry's file name", file);
        fuzz::Check(file.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") ==
                        std::string::npos,
                    "an entry's file name has only safe bytes", file);
    }
    const std::string folder = linux_host::FolderDirectoryName(parts[2]);
    if (!folder.empty())
        fuzz::Check(folder != "." && folder != ".." && folder.find_first_of("/\\") == std::string::npos &&
                        folder.size() == parts[2].size(),
                    "a folder name stays in its folder", parts[2]);
    if (linux_host::IsObjectIdentifier(parts[1]))
        fuzz::Check(parts[1].size() >= 3 && parts[1].front() == '<' && parts[1].back() == '>', "an identifier");

    linux_host::EntryText entry;
    if (linux_host::ParseEntryText(parts[3], entry)) {
        const std::string text = linux_host::FormatEntryText(entry);
        linux_host::EntryText again;
        fuzz::Check(linux_host::ParseEntryText(text, again), "a written entry reads", text);
        fuzz::Check(linux_host::FormatEntryText(again) == text, "a written entry is written the same", text);
        fuzz::Check(linux_host::IsDesktopEntryText(text), "a read entry is a desktop entry", text);
        for (const linux_host::EntryGroup& group : entry.groups) linux_host::DecodedFields(group);
        for (const linux_host::EntryType type :
             {linux_host::EntryType::Application, linux_host::EntryType::Link, linux_host::EntryType::Directory})
            linux_host::EntryTextIsValid(entry, type, file.empty() ? "x.desktop" : file);
    }
    std::string found;
    linux_host::EntryTextValue(parts[3], "Name", found);
    return 0;
}
