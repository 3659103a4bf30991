// SPDX-License-Identifier: MIT
// Messages from message catalogs made by gencat, set 1, numbered as the caller
// numbers them.
//
// A name with a directory part is opened as it is; a bare name is looked for
// in the current directory, then along NLSPATH, then in the library's data
// folder. A candidate is opened only when its status by name shows a regular
// file (a FIFO or a device is never opened), checked again on the open file,
// and read whole into memory, at most LargestMessageFile bytes; the texts come
// from that copy, checked before use, so a file rewritten, cut short or
// swapped while it is read changes nothing but the answer.
#include "host/linux/system/dos_messages.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "host/linux/base/descriptor.h"
#include "host/linux/base/name_case.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/system/system.h"

namespace linux_host {

namespace {

constexpr int MessageSet = 1;
constexpr std::uint32_t CatalogMagic = 0x960408de;
constexpr std::size_t HeaderSize = 12;
// A triple in both copies of the table.
constexpr std::size_t TripleBytes = 2 * 3 * 4;

// The 32-bit word at `at` of `bytes`, in the byte order given.
std::uint32_t Word(std::string_view bytes, std::size_t at, bool bigEndian) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return bigEndian ? std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]
                     : std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// Word `word` of triple `index` of the table's first copy.
std::uint32_t TripleWord(const MessageCatalog& catalog, std::size_t index, std::size_t word) {
    return Word(catalog.bytes, HeaderSize + (3 * index + word) * 4, catalog.bigEndian);
}

// The whole of the regular file at `path`; false when it is no regular file
// or too short for a catalog's header (neither is opened), cannot be read, or
// holds more than LargestMessageFile bytes (counted as they are read: the
// file may grow meanwhile).
bool ReadMessageFile(const std::string& path, std::string& bytes) {
    struct stat st;
    const UniqueDescriptor file(OpenRegularFile(AT_FDCWD, path.c_str(), O_RDONLY, st, static_cast<off_t>(HeaderSize)));
    if (!file.IsOpen() || st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > LargestMessageFile) return false;
    try {
        return ReadAllWithin(file.fd, bytes, LargestMessageFile, static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A catalog read into memory: its bytes and the parse that points into them
// (so it is neither copied nor moved).
struct Catalog {
    std::string bytes;
    MessageCatalog parsed;
    Catalog() = default;
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;
};

// Reads the file at `path` into `catalog` when it is a regular file and a catalog.
bool TryCatalog(const std::string& path, Catalog& catalog) {
    return ReadMessageFile(path, catalog.bytes) && ParseCatalog(catalog.bytes, catalog.parsed);
}

// TryCatalog, and when names are case-blind and nothing is found as spelt,
// once more as spelt on disk. `path` is native: the native path of the name
// the caller gave when it has one (`given`), else a path made by the host.
bool TryCatalogInAnyCase(std::string path, Catalog& catalog, std::string_view given = {}) {
    if (TryCatalog(path, catalog)) return true;
    const bool respelt = given.empty() ? SpellAsOnDisk(path) : SpeltOnDisk(given, path);
    return respelt && TryCatalog(path, catalog);
}

// The message locale as the environment sets it.
std::string_view MessageLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value != nullptr && *value != 0) return value;
    return "C";
}

// The folder of the loaded library file, with its '/'; empty when unknown.
std::string LibraryFolder() {
    Dl_info info{};
    if (Sys.dladdr(reinterpret_cast<const void*>(&DosGetMessage), &info) == 0 || info.dli_fname == nullptr) return {};
    const std::string_view file = info.dli_fname;
    const auto slash = file.rfind('/');
    return slash == std::string_view::npos ? "./" : std::string(file.substr(0, slash + 1));
}

bool HasDirectoryPart(std::string_view name) {
    return name.find_first_of("/\\") != std::string_view::npos || IsDriveForm(name);
}

// Finds and opens the catalog `name` stands for.
bool OpenCatalog(std::string_view name, Catalog& catalog) {
    if (HasDirectoryPart(name)) {
        std::string native;
        return NativePath(name, native) == NO_ERROR && TryCatalogInAnyCase(std::move(native), catalog, name);
    }
    if (name.empty()) return false;
    if (TryCatalogInAnyCase(std::string(name), catalog)) return true;

    if (const char* nlspath = std::getenv("NLSPATH"); nlspath != nullptr) {
        const std::string_view locale = MessageLocale();
        std::string_view rest = nlspath;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::string_view element = rest.substr(0, colon);
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
            if (element.empty()) continue;
            const std::string path = ExpandCatalogTemplate(element, name, locale);
            if (!path.empty() && TryCatalogInAnyCase(path, catalog)) return true;
        }
    }

    const std::string folder = LibraryFolder();
    if (folder.empty()) return false;
    for (const char* below : {"", "../share/vormelak/", "../../share/vormelak/"})
        if (TryCatalogInAnyCase(folder + below + std::string(name), catalog)) return true;
    return false;
}

// The text of message `number` of the caller's set; false when the catalog has none.
bool CatalogText(const Catalog& catalog, std::uint32_t number, std::string& text) {
    std::string_view found;
    if (!FindCatalogText(catalog.parsed, MessageSet, number, found)) return false;
    text = found;
    return true;
}

// The default file's text for one of the message service's own codes, or the
// built-in sentence when that file or the text is missing.
std::string OwnText(std::uint32_t code, const char* builtIn) {
    Catalog catalog;
    std::string text;
    if (OpenCatalog(DEFAULT_MESSAGE_FILE, catalog) && CatalogText(catalog, code, text)) return text;
    return builtIn;
}

}  // namespace

bool ParseCatalog(std::string_view bytes, MessageCatalog& catalog) {
    catalog = MessageCatalog{};
    if (bytes.size() < HeaderSize) return false;
    bool bigEndian = false;
    if (Word(bytes, 0, true) == CatalogMagic) bigEndian = true;
    else if (Word(bytes, 0, false) != CatalogMagic) return false;
    const std::uint32_t size = Word(bytes, 4, bigEndian);
    const std::uint32_t depth = Word(bytes, 8, bigEndian);
    // Both copies of a table of size x depth triples fit in what follows the
    // header; asked without multiplying, so that no product can overflow.
    const std::size_t room = (bytes.size() - HeaderSize) / TripleBytes;
    if (size == 0 || depth == 0 || size > room || depth > room / size) return false;
    const std::size_t entries = std::size_t{size} * depth;
    const std::size_t texts = HeaderSize + entries * TripleBytes;
    const MessageCatalog parsed{bytes, bigEndian, entries, texts};

    // Every used triple's text ends within the bytes: its offset lies at or
    // before the last NUL of the texts. Unused triples are all zero.
    const std::string_view area = bytes.substr(texts);
    const std::size_t lastNul = area.rfind('\0');
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint32_t set = TripleWord(parsed, i, 0), number = TripleWord(parsed, i, 1);
        const std::uint32_t offset = TripleWord(parsed, i, 2);
        if (set == 0 && number == 0 && offset == 0) continue;
        if (lastNul == std::string_view::npos || offset > lastNul) return false;
    }
    catalog = parsed;
    return true;
}

bool FindCatalogText(const MessageCatalog& catalog, std::uint32_t set, std::uint32_t number, std::string_view& text) {
    // A catalog keeps a set's number plus one, so that 0 marks an unused triple.
    const std::uint64_t kept = std::uint64_t{set} + 1;
    if (number == 0 || kept > UINT32_MAX) return false;
    for (std::size_t i = 0; i < catalog.entries; ++i) {
        if (TripleWord(catalog, i, 0) != kept || TripleWord(catalog, i, 1) != number) continue;
        const std::string_view from = catalog.bytes.substr(catalog.texts + TripleWord(catalog, i, 2));
        text = from.substr(0, from.find('\0'));
        return true;
    }
    return false;
}

std::string ExpandInserts(std::string_view text, std::span<const std::string_view> inserts) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
            if (n < inserts.size()) {
                out.append(inserts[n]);
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::size_t WholeCharacterLength(std::string_view text, std::size_t size) {
    if (text.size() <= size) return text.size();
    // The first byte left out: when it continues a character, that character
    // starts at most three bytes earlier and goes too.
    const auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    if (!continues(size)) return size;
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const unsigned char lead = static_cast<unsigned char>(text[size - back]);
        if ((lead & 0xC0) == 0x80) continue;
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

std::string ExpandCatalogTemplate(std::string_view element, std::string_view name, std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    const std::string_view head = locale.substr(0, locale.find('@'));
    const std::string_view language = head.substr(0, head.find_first_of("_."));
    std::string_view territory, codeset;
    if (const auto underscore = head.find('_'); underscore != std::string_view::npos) {
        territory = head.substr(underscore + 1);
        territory = territory.substr(0, territory.find('.'));
    }
    if (const auto dot = head.find('.'); dot != std::string_view::npos) codeset = head.substr(dot + 1);

    std::string out;
    for (std::size_t i = 0; i < element.size(); ++i) {
        if (element[i] != '%' || i + 1 == element.size()) {
            out.push_back(element[i]);
            continue;
        }
        switch (element[i + 1]) {
            case 'N': out.append(name); break;
            case 'L': out.append(locale); break;
            case 'l': out.append(language); break;
            case 't': out.append(territory); break;
            case 'c': out.append(codeset); break;
            case '%': out.push_back('%'); break;
            default: out.push_back('%'); continue;
        }
        ++i;
    }
    return out;
}

APIRET DosGetMessage(const MessageInsert* inserts, std::uint32_t count, char* buffer, std::uint32_t size,
                     std::uint32_t number, const char* file, std::uint32_t* length) {
    if (length == nullptr) return ERROR_INVALID_PARAMETER;
    *length = 0;
    if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
    const std::string_view name = file != nullptr ? file : DEFAULT_MESSAGE_FILE;
    std::vector<std::string_view> given;
    for (std::uint32_t i = 0; inserts != nullptr && i < count && i < MAX_MESSAGE_INSERTS; ++i)
        given.emplace_back(inserts[i].text != nullptr ? inserts[i].text : "", inserts[i].length);

    APIRET code = NO_ERROR;
    std::string text;
    Catalog catalog;
    if (!OpenCatalog(name, catalog)) {
        code = ERROR_MR_UN_ACC_MSGF;
        const std::string_view own[] = {name};
        text = ExpandInserts(OwnText(code, MissingFileText), own);
    } else if (std::string found; CatalogText(catalog, number, found)) {
        text = ExpandInserts(found, given);
    } else {
        code = ERROR_MR_MID_NOT_FOUND;
        const std::string digits = std::to_string(number);
        const std::string_view own[] = {digits, name};
        text = ExpandInserts(OwnText(code, MissingNumberText), own);
    }
    const std::size_t kept = WholeCharacterLength(text, size);
    if (kept > 0) std::memcpy(buffer, text.data(), kept);
    *length = static_cast<std::uint32_t>(kept);
    return code;
}

}  // namespace linux_host
