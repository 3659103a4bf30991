// SPDX-License-Identifier: MIT
// The keys of desktop entries and the values each may hold.
#include "host/linux/desktop/keys.h"

#include <algorithm>
#include <array>

#include "host/linux/desktop/names.h"
#include "host/linux/base/utf8_text.h"

namespace linux_host {

namespace {

// Decides which keys a desktop entry may hold and which values fit them, and turns Exec text into
// arguments and back. A key as written is split into name and locale, and the name is looked up in
// a table that gives its kind of value and the entry types it belongs to. EntryFieldsAreValid
// checks a main group: required and mutually exclusive keys first, then each field through
// ValueFits, then that every action group is listed. ActionFieldsAreValid applies a narrower set
// of rules to an action group. No state is kept between calls.
enum class Kind { String, LocaleString, Icon, Boolean, Strings, LocaleStrings };

// Which entry types a key belongs to.
enum Types : unsigned { ForApplication = 1, ForLink = 2, ForDirectory = 4, ForAll = 7 };

// One row of the table below. The kind settles both whether the key may carry a locale and whether
// its value is a list; types is a mask of the bits above, tested against TypeBit.
struct KeySpec {
    std::string_view name;
    Kind kind;
    unsigned types;
};

// No two names are equal even without regard to case, so the exact and the case-blind lookup each
// find at most one row. A key that is not here is refused in a main group unless it begins with
// "X-".
constexpr KeySpec Keys[] = {
    {"Type", Kind::String, ForAll},
    {"Version", Kind::String, ForAll},
    {"Name", Kind::LocaleString, ForAll},
    {"GenericName", Kind::LocaleString, ForAll},
    {"NoDisplay", Kind::Boolean, ForAll},
    {"Comment", Kind::LocaleString, ForAll},
    {"Icon", Kind::Icon, ForAll},
    {"Hidden", Kind::Boolean, ForAll},
    {"OnlyShowIn", Kind::Strings, ForAll},
    {"NotShowIn", Kind::Strings, ForAll},
    {"DBusActivatable", Kind::Boolean, ForApplication},
    {"TryExec", Kind::String, ForApplication},
    {"Exec", Kind::String, ForApplication},
    {"Path", Kind::String, ForApplication},
    {"Terminal", Kind::Boolean, ForApplication},
    {"Actions", Kind::Strings, ForApplication},
    {"MimeType", Kind::Strings, ForApplication},
    {"Categories", Kind::Strings, ForApplication},
    {"Implements", Kind::Strings, ForAll},
    {"Keywords", Kind::LocaleStrings, ForAll},
    {"StartupNotify", Kind::Boolean, ForApplication},
    {"StartupWMClass", Kind::String, ForApplication},
    {"URL", Kind::String, ForLink},
    {"PrefersNonDefaultGPU", Kind::Boolean, ForApplication},
};

// Compared as text, not as numbers: "1.0" fits, "1" and "1.00" do not.
constexpr std::string_view Versions[] = {"1.0", "1.1", "1.2", "1.3", "1.4"};

// The registered categories of the freedesktop.org menu format.
constexpr std::string_view Categories[] = {
    "AudioVideo", "Audio", "Video", "Development", "Education", "Game", "Graphics", "Network", "Office", "Science",
    "Settings", "System", "Utility", "Building", "Debugger", "IDE", "GUIDesigner", "Profiling", "RevisionControl",
    "Translation", "Calendar", "ContactManagement", "Database", "Dictionary", "Chart", "Email", "Finance", "FlowChart",
    "PDA", "ProjectManagement", "Presentation", "Spreadsheet", "WordProcessor", "2DGraphics", "VectorGraphics",
    "RasterGraphics", "3DGraphics", "Scanning", "OCR", "Photography", "Publishing", "Viewer", "TextTools",
    "DesktopSettings", "HardwareSettings", "Printing", "PackageManager", "Dialup", "InstantMessaging", "Chat",
    "IRCClient", "Feed", "FileTransfer", "HamRadio", "News", "P2P", "RemoteAccess", "Telephony", "TelephonyTools",
    "VideoConference", "WebBrowser", "WebDevelopment", "Midi", "Mixer", "Sequencer", "Tuner", "TV", "AudioVideoEditing",
    "Player", "Recorder", "DiscBurning", "ActionGame", "AdventureGame", "ArcadeGame", "BoardGame", "BlocksGame",
    "CardGame", "KidsGame", "LogicGame", "RolePlaying", "Shooter", "Simulation", "SportsGame", "StrategyGame", "Art",
    "Construction", "Music", "Languages", "ArtificialIntelligence", "Astronomy", "Biology", "Chemistry",
    "ComputerScience", "DataVisualization", "Economy", "Electricity", "Geography", "Geology", "Geoscience", "History",
    "Humanities", "ImageProcessing", "Literature", "Maps", "Math", "NumericalAnalysis", "MedicalSoftware", "Physics",
    "Robotics", "Spirituality", "Sports", "ParallelComputing", "Amusement", "Archiving", "Compression", "Electronics",
    "Emulator", "Engineering", "FileTools", "FileManager", "TerminalEmulator", "Filesystem", "Monitor", "Security",
    "Accessibility", "Calculator", "Clock", "TextEditor", "Documentation", "Adult", "Core", "KDE", "GNOME", "XFCE",
    "GTK", "Qt", "Motif", "Java", "ConsoleOnly", "Application", "Applications",
    // Reserved: only with OnlyShowIn.
    "Screensaver", "TrayIcon", "Applet", "Shell"};
// These names stand in Categories as well, because ValueFits looks only there; this list adds the
// demand for OnlyShowIn in EntryFieldsAreValid. A new reserved name has to go into both.
constexpr std::string_view ReservedCategories[] = {"Screensaver", "TrayIcon", "Applet", "Shell"};

// The registered desktop environments of OnlyShowIn and NotShowIn.
constexpr std::string_view Environments[] = {"GNOME",  "GNOME-Classic", "GNOME-Flashback",
                                             "KDE",    "LXDE",          "LXQt",
                                             "MATE",   "Razor",         "ROX",
                                             "TDE",    "Unity",         "XFCE",
                                             "EDE",    "Cinnamon",      "Pantheon",
                                             "Budgie", "Enlightenment", "Deepin",
                                             "Old"};

// Media types a MimeType item may name (types beginning "x-" too).
constexpr std::string_view MediaTypes[] = {"application", "audio",     "chemical",        "font",      "image",
                                           "inode",       "message",   "model",           "multipart", "text",
                                           "video",       "x-content", "x-scheme-handler"};

template <std::size_t N>
bool OneOf(const std::string_view (&set)[N], std::string_view value) {
    return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

// The ranges are spelt out so that the result does not depend on the C locale and every byte of a
// multi-byte UTF-8 character is refused.
bool IsKeyByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsLocaleByte(char c) { return IsKeyByte(c) || c == '_' || c == '.' || c == '@'; }

// A key split into its name and its locale ("" without one); false when malformed.
bool SplitKey(std::string_view key, std::string_view& base, std::string_view& locale) {
    // Without a '[' this is npos, and the substr below then takes the whole key as the name.
    const std::size_t open = key.find('[');
    base = key.substr(0, open);
    locale = {};
    if (base.empty() || !std::all_of(base.begin(), base.end(), IsKeyByte)) return false;
    if (open == std::string_view::npos) return true;
    // From '[' on there must be at least 3 bytes, so "Name[]" with 2 is refused. After a success
    // an empty locale therefore means that there were no brackets at all.
    if (key.back() != ']' || key.size() - open < 3) return false;
    // For "Name[de]" open is 4 and the size 8, so 2 bytes from position 5 are taken. A further
    // bracket inside fails the byte check below.
    locale = key.substr(open + 1, key.size() - open - 2);
    return std::all_of(locale.begin(), locale.end(), IsLocaleByte);
}

const KeySpec* FindKey(std::string_view base) {
    for (const KeySpec& k : Keys)
        if (k.name == base) return &k;
    return nullptr;
}

// Serves only to find the format's spelling of a key a script gives. The checks of an entry use
// the exact FindKey, so an entry's "exec" is not taken for "Exec".
const KeySpec* FindKeyNoCase(std::string_view base) {
    for (const KeySpec& k : Keys)
        if (EqualNoCase(k.name, base)) return &k;
    return nullptr;
}

// Icon is a kind of its own because it takes a locale like LocaleString but has a value rule that
// the others lack.
bool Localizable(const KeySpec& k) {
    return k.kind == Kind::LocaleString || k.kind == Kind::Icon || k.kind == Kind::LocaleStrings;
}

bool IsList(const KeySpec& k) { return k.kind == Kind::Strings || k.kind == Kind::LocaleStrings; }

// A key's name as SetupKeyName keeps a script's own key under.
bool IsKeptKey(std::string_view base) {
    // The size test leaves out the bare prefix. The library's own two keys are left out so that
    // SameEntryKey matches them only when they are spelt identically.
    return base.size() > KeptKeyPrefix.size() && base.starts_with(KeptKeyPrefix) && base != ObjectIdKey &&
           base != EnvironmentKeyName;
}

unsigned TypeBit(EntryType type) {
    switch (type) {
        case EntryType::Application: return ForApplication;
        case EntryType::Link: return ForLink;
        default: return ForDirectory;
    }
}

// Exec: arguments separated by blanks; reserved characters only inside double
// quotes, where '"', '`', '$' and '\' are escaped by '\'; no line breaks or
// tabs at all; the format's field codes only, at most one of %f %F %u %U.
bool IsExecValue(std::string_view v) {
    // Consulted only outside quotes. The blank is missing because it separates arguments, and '%'
    // because it is handled on its own.
    constexpr std::string_view Reserved = "\"'\\><~|&;$*?#()`";
    constexpr std::string_view Codes = "fFuUickdDnNvm%";
    int fileCodes = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '\t' || c == '\n' || c == '\r') return false;  // not even quoted
        // Comes before the quote test, so field codes are judged alike inside and outside quotes.
        // The code is consumed with its '%': in "%%f" the first two bytes are one code and the f
        // is plain text.
        if (c == '%') {
            if (i + 1 >= v.size() || Codes.find(v[i + 1]) == std::string_view::npos) return false;
            const char code = v[++i];
            // Only these four count towards the limit: "%f %i" counts 1 and passes, "%f %U" counts
            // 2 and is refused at the end.
            if (code == 'f' || code == 'F' || code == 'u' || code == 'U') ++fileCodes;
        } else if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                if (i + 1 >= v.size() || std::string_view("\"`$\\").find(v[i + 1]) == std::string_view::npos)
                    return false;
                // Skips the escaped character; otherwise an escaped '"' would end the quoted part.
                ++i;
            } else if (c == '$' || c == '`') {
                return false;
            }
        } else if (c == '"') {
            // Has to be tested before Reserved, which holds '"' too and would refuse every quoted
            // argument.
            quoted = true;
        } else if (Reserved.find(c) != std::string_view::npos) {
            return false;
        }
    }
    return !quoted && fileCodes <= 1;
}

// Icon: an absolute path, or an icon name: no '/' and none of the extensions
// an icon name must not have.
bool IsIconValue(std::string_view v) {
    // An empty value is accepted, and testing that first keeps v[0] within range. The rule on
    // extensions does not touch paths: "/a/b.png" fits, "b.png" does not.
    if (v.empty() || v[0] == '/') return true;
    if (v.find('/') != std::string_view::npos) return false;
    return !v.ends_with(".png") && !v.ends_with(".xpm") && !v.ends_with(".svg");
}

bool IsMimeType(std::string_view v) {
    const std::size_t slash = v.find('/');
    if (slash == std::string_view::npos) return false;
    // Split at the first '/'; a second one, as in "text/a/b", lands in the subtype and is refused
    // there as a special.
    const std::string_view type = v.substr(0, slash), subtype = v.substr(slash + 1);
    // An "x-" type needs at least one more byte and may use lower case only, so "x-foo/bar" passes
    // while "x-/bar" and "x-Foo/bar" do not.
    const bool extension =
        type.size() > 2 && type.starts_with("x-") && std::all_of(type.begin(), type.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '+';
        });
    if (!OneOf(MediaTypes, type) && !extension) return false;
    if (subtype.empty()) return false;
    constexpr std::string_view Specials = "()<>@,;:\\\"/[]?=";
    // Leaves printable ASCII without the blank. Bytes from 0x80 up fail in either case: as
    // negative numbers where char is signed, as too large ones where it is not.
    return std::all_of(subtype.begin(), subtype.end(),
                       [&](char c) { return c > 0x20 && c < 0x7F && Specials.find(c) == std::string_view::npos; });
}

bool IsExtension(std::string_view item) { return item.starts_with("X-"); }

bool IsActionName(std::string_view v) { return !v.empty() && std::all_of(v.begin(), v.end(), IsKeyByte); }

// The value rules of one key of the format.
bool ValueFits(const KeySpec& k, EntryType type, const std::vector<std::string>& items,
               const std::vector<std::string>& actions) {
    // From here on only a list key can have no items, which is why the next line falls back to
    // empty text.
    if (!IsList(k) && items.size() != 1) return false;
    const std::string_view v = items.empty() ? std::string_view() : std::string_view(items[0]);
    if (k.kind == Kind::Boolean) return v == "true" || v == "false";
    // Has to agree with the type the caller passes; being one of the three names is not enough.
    if (k.name == "Type") return v == EntryTypeName(type);
    if (k.name == "Version") return OneOf(Versions, v);
    if (k.name == "Exec") return IsExecValue(v);
    if (k.kind == Kind::Icon) return IsIconValue(v);
    if (k.name == "URL") return !v.empty();
    // all_of is true for no items, so an empty list fits here and in the list rules below.
    if (k.name == "Categories")
        return std::all_of(items.begin(), items.end(),
                           [](const std::string& c) { return OneOf(Categories, c) || IsExtension(c); });
    if (k.name == "OnlyShowIn" || k.name == "NotShowIn")
        return std::all_of(items.begin(), items.end(),
                           [](const std::string& e) { return OneOf(Environments, e) || IsExtension(e); });
    if (k.name == "MimeType") return std::all_of(items.begin(), items.end(), IsMimeType);
    if (k.name == "Actions")
        return std::all_of(items.begin(), items.end(), [&](const std::string& a) {
            // One half of a pair: each listed action needs its group. The end of
            // EntryFieldsAreValid checks the other direction.
            return IsActionName(a) && std::find(actions.begin(), actions.end(), a) != actions.end();
        });
    // The remaining keys, such as Name, Path or Keywords, have no rule beyond the text check the
    // caller makes.
    return true;
}

// Compares the whole key, locale included, so "Name" does not find "Name[de]". The pointer leads
// into `fields` and holds only while that vector is unchanged.
const EntryField* FindField(const std::vector<EntryField>& fields, std::string_view key) {
    for (const EntryField& f : fields)
        if (f.key == key) return &f;
    return nullptr;
}

bool AllText(const EntryField& f) {
    return std::all_of(f.items.begin(), f.items.end(), [](const std::string& s) { return IsEntryText(s); });
}

// What forces quotes around an argument. '%' is not among them, since doubling it is enough.
constexpr std::string_view ExecReserved = " \t\n\"'\\><~|&;$*?#()`";

}  // namespace

// Splits and unquotes only; reserved characters outside quotes and field codes are judged by
// IsExecValue. On false, `arguments` may already hold the ones before the error. For `a "b c"` the
// results are a at 0 to 1 and b c at 2 to 7, so the range takes in the quotes while the text does
// not.
bool ExecArguments(std::string_view exec, std::vector<ExecArgument>& arguments) {
    arguments.clear();
    std::size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == ' ') {
            // Runs of blanks, also at the start or end, give no empty arguments; an empty one has
            // to be written as "".
            ++i;
            continue;
        }
        ExecArgument argument;
        argument.begin = i;
        if (exec[i] == '"') {
            for (++i;; ++i) {
                if (i >= exec.size()) return false;
                const char c = exec[i];
                if (c == '"') break;
                if (c == '\\') {
                    if (i + 1 >= exec.size() || std::string_view("\"`$\\").find(exec[i + 1]) == std::string_view::npos)
                        return false;
                    // Steps onto the escaped character, so that the push below keeps it and the
                    // backslash is dropped.
                    ++i;
                }
                argument.text.push_back(exec[i]);
            }
            ++i;
            if (i < exec.size() && exec[i] != ' ') return false;  // quoted in whole, or not at all
        } else {
            for (; i < exec.size() && exec[i] != ' '; ++i) argument.text.push_back(exec[i]);
        }
        // One past the last byte, closing quote included.
        argument.end = i;
        arguments.push_back(std::move(argument));
    }
    return true;
}

// Works in two passes, because whether quotes are needed must be known before the first byte is
// written. `a b$` becomes `"a b\$"`, and `5%` becomes `5%%` without quotes. ExecArguments leaves
// "%%" doubled, so a '%' does not come back as it was.
bool QuoteExecArgument(std::string_view argument, std::string& quoted) {
    quoted.clear();
    // Unquoted, an empty argument would vanish among the blanks.
    bool needsQuotes = argument.empty();
    for (char c : argument) {
        // As a signed char, a UTF-8 byte from 0x80 up would be negative and count as a control
        // character.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
        if (ExecReserved.find(c) != std::string_view::npos) needsQuotes = true;
    }
    if (needsQuotes) quoted.push_back('"');
    for (char c : argument) {
        if (c == '%') quoted += "%%";
        else if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += std::string{'\\', c};
        else quoted.push_back(c);
    }
    if (needsQuotes) quoted.push_back('"');
    return true;
}

const char* EntryTypeName(EntryType type) {
    switch (type) {
        case EntryType::Application: return "Application";
        case EntryType::Link: return "Link";
        default: return "Directory";
    }
}

bool IsEntryText(std::string_view value) {
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass here and are left to ValidUtf8.
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F) return false;
    }
    return ValidUtf8(value);
}

bool IsEntryKeyName(std::string_view key) {
    std::string_view base, locale;
    return SplitKey(key, base, locale);
}

bool SetupKeyName(std::string_view given, std::string& written) {
    std::string_view base, locale;
    // `written` is left untouched whenever the name is refused.
    if (!SplitKey(given, base, locale)) return false;
    // The locale with its brackets, as given: the text after the key's name.
    const std::string suffix(given.substr(base.size()));
    // This name and TITLE are taken first: neither is in the table, so they would otherwise end up
    // as kept keys.
    if (EqualNoCase(base, "OBJECTID")) {
        if (!locale.empty()) return false;
        written = ObjectIdKey;
        return true;
    }
    if (EqualNoCase(base, "TITLE")) {
        written = "Name" + suffix;
        return true;
    }
    // The case counts: "x-foo" is not taken here and becomes "X-Vormelak-x-foo" at the end.
    if (base.starts_with("X-")) {
        written = given;
        return true;
    }
    // "NAME[de]" gives "Name[de]", while "exec[de]" is refused because Exec takes no locale.
    if (const KeySpec* k = FindKeyNoCase(base)) {
        if (!locale.empty() && !Localizable(*k)) return false;
        written = std::string(k->name) + suffix;
        return true;
    }
    // A kept key spelt as the library's own environment key would be read as
    // its pairs: its name goes upper case. (Any OBJECTID was taken above.)
    written = std::string(KeptKeyPrefix) + std::string(given);
    // The part compared stops before the locale, so "Environment[de]" is caught too. Only this
    // exact spelling is changed; "environment" stays as given, and SameEntryKey still treats it as
    // one key with "ENVIRONMENT".
    if (std::string_view(written).substr(0, KeptKeyPrefix.size() + base.size()) == EnvironmentKeyName)
        written.replace(KeptKeyPrefix.size(), base.size(), "ENVIRONMENT");
    return true;
}

bool SameEntryKey(std::string_view a, std::string_view b) {
    if (a == b) return true;
    std::string_view baseA, localeA, baseB, localeB;
    // Case is ignored in the names of kept keys alone: "X-Vormelak-foo" and "X-Vormelak-FOO" are
    // one key, "Name" and "NAME" are not. Locales have to match exactly.
    return SplitKey(a, baseA, localeA) && SplitKey(b, baseB, localeB) && localeA == localeB && IsKeptKey(baseA) &&
           IsKeptKey(baseB) && EqualNoCase(baseA, baseB);
}

bool IsListKey(std::string_view key) {
    // Cuts at the '[' without checking what follows. A key that is not in the table, an "X-" key
    // included, is no list.
    const KeySpec* k = FindKey(key.substr(0, key.find('[')));
    return k != nullptr && IsList(*k);
}

bool EntryFieldsAreValid(EntryType type, std::string_view fileName, const std::vector<EntryField>& fields,
                         const std::vector<std::string>& actions) {
    const std::string_view extension = type == EntryType::Directory ? ".directory" : ".desktop";
    if (!fileName.ends_with(extension)) return false;
    // Looked up without a locale, so "Name[de]" alone does not do.
    const EntryField* name = FindField(fields, "Name");
    const EntryField* kind = FindField(fields, "Type");
    if (name == nullptr || kind == nullptr) return false;
    if (type == EntryType::Link && FindField(fields, "URL") == nullptr) return false;
    if (FindField(fields, "OnlyShowIn") != nullptr && FindField(fields, "NotShowIn") != nullptr) return false;

    for (std::size_t i = 0; i < fields.size(); ++i) {
        const EntryField& f = fields[i];
        std::string_view base, locale;
        if (!SplitKey(f.key, base, locale) || !AllText(f)) return false;
        // Whole keys are compared, so "Name" and "Name[de]" may stand side by side.
        for (std::size_t j = 0; j < i; ++j)
            if (fields[j].key == f.key) return false;
        // Has to come before the "X-" branch, which would take this key too and accept any text as
        // the identifier.
        if (base == ObjectIdKey) {
            if (!locale.empty() || f.items.size() != 1 || !IsObjectIdentifier(f.items[0])) return false;
            continue;
        }
        if (base.starts_with("X-")) {
            if (f.items.size() != 1) return false;
            continue;
        }
        const KeySpec* k = FindKey(base);
        // The bits must overlap: URL has 2 and an Application gives 1, so the result is 0 and the
        // key is refused.
        if (k == nullptr || (k->types & TypeBit(type)) == 0) return false;
        // A translation needs its plain key beside it, anywhere in the group: "Comment[de]" is
        // refused without "Comment".
        if (!locale.empty() && (!Localizable(*k) || FindField(fields, base) == nullptr)) return false;
        if (!ValueFits(*k, type, f.items, actions)) return false;
        // items[0] exists because ValueFits has just demanded exactly one item of a Boolean.
        if (k->name == "DBusActivatable" && f.items[0] == "true" && !IsReverseDnsFileName(fileName)) return false;
        if (k->name == "Categories") {
            for (const std::string& c : f.items)
                if (OneOf(ReservedCategories, c) && FindField(fields, "OnlyShowIn") == nullptr) return false;
        }
    }
    // Every action group must be listed.
    const EntryField* listed = FindField(fields, "Actions");
    // With the Actions rule in ValueFits this makes the listed names and the groups the same set.
    // An entry without action groups needs no Actions key.
    for (const std::string& a : actions) {
        if (listed == nullptr || std::find(listed->items.begin(), listed->items.end(), a) == listed->items.end())
            return false;
    }
    return true;
}

bool ActionFieldsAreValid(const std::vector<EntryField>& fields) {
    if (FindField(fields, "Name") == nullptr) return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const EntryField& f = fields[i];
        std::string_view base, locale;
        // None of the keys allowed here is a list, so one item is demanded of every field at once.
        if (!SplitKey(f.key, base, locale) || !AllText(f) || f.items.size() != 1) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (fields[j].key == f.key) return false;
        if (base.starts_with("X-")) continue;
        if (base == "Name") continue;
        if (base == "Icon" && IsIconValue(f.items[0]) && (locale.empty() || FindField(fields, "Icon") != nullptr))
            continue;
        if (base == "Exec" && locale.empty() && IsExecValue(f.items[0])) continue;
        // Reached by any other key, and by an Icon or Exec whose value or locale did not fit.
        return false;
    }
    return true;
}

}  // namespace linux_host
