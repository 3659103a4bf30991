// Messages as POSIX message catalogs (made by gencat), set 1, numbered as the
// caller numbers them.
//
// A name with a directory part is opened as it is; a bare name is looked for
// in the current directory, then along NLSPATH, then in the library's data
// folder. catopen is always handed a path, never a bare name (it would search
// by itself), and only once the path is known to be a regular file, so no name
// can make the call block on a FIFO or a device.
#include "host/linux/system/dos_messages.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

constexpr int MessageSet = 1;
const nl_catd NoCatalog = reinterpret_cast<nl_catd>(-1);

// An open catalog, closed when it goes.
struct Catalog {
    nl_catd handle = NoCatalog;
    Catalog() = default;
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;
    ~Catalog() {
        if (handle != NoCatalog) Sys.catclose(handle);
    }
    bool Open() const { return handle != NoCatalog; }
};

// Opens the file at `path` when it is a regular file and a catalog.
bool TryCatalog(const std::string& path, Catalog& catalog) {
    struct stat st;
    if (Sys.fstatat(AT_FDCWD, path.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
    catalog.handle = Sys.catopen(path.c_str(), 0);
    return catalog.Open();
}

// A path catopen takes as one: a name without '/' gets "./" in front.
std::string AsPath(std::string path) {
    if (path.find('/') == std::string::npos) path.insert(0, "./");
    return path;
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
        return NativePath(name, native) == NO_ERROR && TryCatalog(AsPath(native), catalog);
    }
    if (name.empty()) return false;
    if (TryCatalog(AsPath(std::string(name)), catalog)) return true;

    if (const char* nlspath = std::getenv("NLSPATH"); nlspath != nullptr) {
        const std::string_view locale = MessageLocale();
        std::string_view rest = nlspath;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::string_view element = rest.substr(0, colon);
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
            if (element.empty()) continue;
            const std::string path = ExpandCatalogTemplate(element, name, locale);
            if (!path.empty() && TryCatalog(AsPath(path), catalog)) return true;
        }
    }

    const std::string folder = LibraryFolder();
    if (folder.empty()) return false;
    for (const char* below : {"", "../share/vormelak/", "../../share/vormelak/"})
        if (TryCatalog(AsPath(folder + below + std::string(name)), catalog)) return true;
    return false;
}

// The text of message `number`; false when the catalog has none (a catalog
// cannot hold message 0).
bool CatalogText(const Catalog& catalog, std::uint32_t number, std::string& text) {
    if (number == 0 || number > INT_MAX) return false;
    static const char absent[] = "";
    const char* found = Sys.catgets(catalog.handle, MessageSet, static_cast<int>(number), absent);
    if (found == nullptr || found == absent) return false;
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
    try {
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
    } catch (...) {
        *length = 0;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace linux_host
