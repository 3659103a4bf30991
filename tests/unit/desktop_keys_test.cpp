// SPDX-License-Identifier: MIT
// Keys of desktop entries: setup keys as they are written, and the values
// each key may hold (what desktop-file-validate would reject fails).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/linux/desktop/keys.h"
#include "host/linux/desktop/setup.h"

namespace {

using namespace linux_host;

// SetupKeyName is checked alone here, on spelling only. The values a key may hold are the matter
// of the tests further down, which take their keys as already written.
TEST(EntryKeys, SetupKeysAsWritten) {
    struct Case {
        std::string given;
        std::string written;  // "" when the key is refused
    };
    // The format's own keys are found in any case and come out in the format's spelling. A name
    // the format lacks is kept with its case behind X-Vormelak-, so "ICONPOS" gives
    // X-Vormelak-ICONPOS. Only a capital X- marks a key to be left as given: "x-lower" gets the
    // prefix too. "Environment" turns to capitals because the plain prefix would give
    // X-Vormelak-Environment, the library's own key, while "environment" already differs from it.
    const Case cases[] = {
        {"exec", "Exec"},
        {"EXEC", "Exec"},
        {"Exec", "Exec"},
        {"categories", "Categories"},
        {"url", "URL"},
        {"startupwmclass", "StartupWMClass"},
        {"name[de]", "Name[de]"},
        {"Comment[de_CH.UTF-8@euro]", "Comment[de_CH.UTF-8@euro]"},
        {"TITLE", "Name"},
        {"title[fr]", "Name[fr]"},
        {"OBJECTID", "X-Vormelak-ObjectId"},
        {"objectid", "X-Vormelak-ObjectId"},
        {"X-Vormelak-ObjectId", "X-Vormelak-ObjectId"},
        {"X-My-Key", "X-My-Key"},
        {"X-Foo[de]", "X-Foo[de]"},
        {"ICONPOS", "X-Vormelak-ICONPOS"},
        {"x-lower", "X-Vormelak-x-lower"},
        {"SingleMainWindow", "X-Vormelak-SingleMainWindow"},  // not a key of version 1.4
        {"Encoding", "X-Vormelak-Encoding"},
        {"A-1", "X-Vormelak-A-1"},
        // A kept key never takes the spelling of one of the library's own keys.
        {"Environment", "X-Vormelak-ENVIRONMENT"},
        {"Environment[de]", "X-Vormelak-ENVIRONMENT[de]"},
        {"environment", "X-Vormelak-environment"},
        {"X-Vormelak-Environment", "X-Vormelak-Environment"},  // an X- key, as given
        // Refused: other characters, empty, malformed or misplaced locales.
        {"", ""},
        {"my key", ""},
        {"a_b", ""},
        {"caf\xc3\xa9", ""},
        {"Name[]", ""},
        {"Name[de", ""},
        {"Name[d e]", ""},
        {"Name]de[", ""},
        {"[de]", ""},
        {"Exec[de]", ""},
        {"Terminal[de]", ""},
        {"OBJECTID[de]", ""},
        {" Exec", ""},
    };
    for (const Case& c : cases) {
        std::string written;
        const bool ok = SetupKeyName(c.given, written);
        // An empty `written` in the table stands for a refusal, so one field gives both the
        // expected result and the expected text.
        EXPECT_EQ(ok, !c.written.empty()) << c.given;
        // The text is compared only after success. What a refused key leaves in `written` is not
        // part of what is tested.
        if (ok) {
            EXPECT_EQ(written, c.written) << c.given;
        }
    }
}

// A script's own keys, kept as X-Vormelak-KEY, are one key in any case; every
// other key is matched exactly, as the format's readers match keys.
TEST(EntryKeys, KeptKeysAreTheSameInAnyCase) {
    using Pair = std::pair<const char*, const char*>;
    // Case is ignored only in the part after the exact prefix X-Vormelak-, and not in a locale:
    // "Open[de]" and "OPEN[de]" match because their locales are spelled alike.
    const Pair same[] = {
        {"X-Vormelak-OPEN", "X-Vormelak-Open"},         {"X-Vormelak-ICONPOS", "X-Vormelak-iconpos"},
        {"X-Vormelak-a-B", "X-Vormelak-A-b"},           {"X-Vormelak-Open[de]", "X-Vormelak-OPEN[de]"},
        {"X-Vormelak-Open", "X-Vormelak-Open"},         {"Exec", "Exec"},
        {"X-Vormelak-OBJECTID", "X-Vormelak-objectid"},  // a script's own key, given as an X- key
    };
    // The last two rows are at the edge of the rule: a prefix with nothing after it and a name
    // with a blank, which is no key, are not matched without regard to case.
    const Pair different[] = {
        // The locale is part of the key.
        {"X-Vormelak-Open[de]", "X-Vormelak-Open[DE]"},
        {"X-Vormelak-Open[de]", "X-Vormelak-Open"},
        // The format's keys and other X- keys are matched exactly.
        {"Exec", "exec"},
        {"X-Foo", "X-FOO"},
        {"X-VORMELAK-OPEN", "X-Vormelak-OPEN"},
        // The identifier's and the environment's keys are the library's own.
        {"X-Vormelak-ObjectId", "X-Vormelak-OBJECTID"},
        {"X-Vormelak-Environment", "X-Vormelak-ENVIRONMENT"},
        {"X-Vormelak-", "X-vormelak-"},
        {"X-Vormelak-a b", "X-Vormelak-A B"},
    };
    // Each pair is asked both ways round, since a comparison that inspects just one side for the
    // prefix or for the library's own keys could answer differently when the two are swapped.
    for (const auto& [a, b] : same) {
        EXPECT_TRUE(SameEntryKey(a, b)) << a << " " << b;
        EXPECT_TRUE(SameEntryKey(b, a)) << b << " " << a;
    }
    for (const auto& [a, b] : different) {
        EXPECT_FALSE(SameEntryKey(a, b)) << a << " " << b;
        EXPECT_FALSE(SameEntryKey(b, a)) << b << " " << a;
    }
}

TEST(EntryKeys, ListKeys) {
    // A locale does not change the kind of a key: Keywords[de] is a list as Keywords is.
    for (const char* k :
         {"Categories", "Keywords", "Keywords[de]", "MimeType", "OnlyShowIn", "NotShowIn", "Actions", "Implements"})
        EXPECT_TRUE(IsListKey(k)) << k;
    // The match is exact, so "categories" is no list key. It has to go through SetupKeyName first,
    // which spells it Categories.
    for (const char* k : {"Exec", "Name", "X-Foo", "categories", "Icon"}) EXPECT_FALSE(IsListKey(k)) << k;
}

// An entry of `type` with Type and Name, then `extra`.
bool Valid(EntryType type, std::vector<EntryField> extra, std::string file = "",
           std::vector<std::string> actions = {}) {
    // Type and Name always come first, so a row that gives either of them again makes a duplicate
    // key. The last rows of the rejected table depend on this.
    std::vector<EntryField> fields = {{"Type", {EntryTypeName(type)}}, {"Name", {"x"}}};
    // `extra` was taken by value, so moving out of it leaves the caller's table row whole.
    for (EntryField& f : extra) fields.push_back(std::move(f));
    // An empty name picks one that agrees with the type, since a mismatch alone makes an entry
    // invalid. An empty file name itself can therefore not be tested through this helper.
    if (file.empty()) file = type == EntryType::Directory ? ".directory" : "x.desktop";
    return EntryFieldsAreValid(type, file, fields, actions);
}

using F = EntryField;
using L = std::vector<std::string>;
constexpr EntryType App = EntryType::Application;

TEST(EntryKeys, ValuesTheValidatorAccepts) {
    // Each row holds only the fields added to Type and Name; the first row shows that those two
    // suffice for an Application. Several rows have a near twin in the rejected table: foo.PNG
    // passes and foo.png fails, Screensaver passes beside Game and fails alone, and Keywords may
    // hold an empty element where Categories may not.
    const std::vector<std::vector<F>> cases = {
        {},
        {{"Exec", {"nano"}}, {"Terminal", {"true"}}, {"Categories", L{"Utility", "TextEditor"}}},
        {{"Icon", {"accessories-text-editor"}}},
        {{"Icon", {"/usr/share/pixmaps/x.png"}}},
        {{"Icon", {"foo.PNG"}}},
        {{"Icon", {""}}},
        {{"Exec", {"nano %f"}}},
        {{"Exec", {"nano %U %i %c %k"}}},
        {{"Exec", {"echo \"a b\" \"\\$HOME\" \"it's\" \"a;b>c\" \"q\\\"q\" \"\\\\\" 100%%"}}},
        {{"Exec", {"x=y"}}},
        {{"Exec", {"nano %d"}}},  // deprecated, a warning only
        {{"Exec", {""}}},
        {{"Version", {"1.4"}}},
        {{"NoDisplay", {"false"}}, {"Hidden", {"true"}}, {"StartupNotify", {"true"}}},
        {{"OnlyShowIn", L{"GNOME", "X-Mine"}}},
        {{"NotShowIn", L{"KDE"}}},
        {{"Categories", L{}}},
        {{"Categories", L{"X-Mine", "Game", "Screensaver"}}, {"OnlyShowIn", L{"XFCE"}}},
        {{"MimeType",
          L{"text/plain", "application/x-foo+xml", "inode/directory", "x-scheme-handler/http", "x-epoc/x-app"}}},
        {{"Keywords", L{"a", "", "b"}}, {"Keywords[de]", L{"c"}}},
        {{"Implements", L{"org.example.Iface"}}},
        {{"Comment", {"c"}}, {"Comment[de]", {"k"}}},
        {{"X-Vormelak-ObjectId", {"<MY_EDITOR>"}}, {"X-Vormelak-ICONPOS", {"10,20"}}, {"X-Foo[de]", {"v"}}},
        {{"Name[de]", {"a"}}},
        {{"Path", {"relative"}}},  // a warning only
        {{"TryExec", {"a b;c"}}, {"StartupWMClass", {"a;b"}}},
        {{"Comment", {"two\nlines\tand\rmore"}}},
    };
    // The rows have no names, so a failure reports the index, counted from 0.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_TRUE(Valid(App, cases[i])) << "case " << i;
    // The file name is given because this key needs a reverse-DNS one; the default x.desktop is
    // among the rejected cases.
    EXPECT_TRUE(Valid(App, {{"DBusActivatable", {"true"}}}, "org.example.App.desktop"));
    EXPECT_TRUE(Valid(EntryType::Link, {{"URL", {"https://example.org/"}}}));
    EXPECT_TRUE(Valid(EntryType::Directory, {{"Icon", {"/x.png"}}, {"Comment", {"c"}}}));
    // The list in Actions and the action groups of the file must agree both ways. Here "new" is in
    // both; the rejected cases have it in the list alone, and a group "orphan" with no list.
    EXPECT_TRUE(Valid(App, {{"Actions", L{"new"}}}, "", {"new"}));
}

TEST(EntryKeys, ValuesTheValidatorRejects) {
    // A row should break just the rule it is there for, or it would still pass once that rule was
    // lost. "%u %f" fails because there are two codes for files or URLs, while the accepted "%U %i
    // %c %k" has one beside codes of other kinds.
    const std::vector<std::vector<F>> cases = {
        {{"Terminal", {"yes"}}},
        {{"Terminal", {"True"}}},
        {{"NoDisplay", {""}}},
        {{"Version", {"1.5"}}},
        {{"Version", {"1.0 "}}},
        {{"Version[x]", {"1.0"}}},
        {{"Icon", {"rel/x.png"}}},
        {{"Icon", {"foo.png"}}},
        {{"Icon", {"foo.svg"}}},
        {{"Icon", {"foo.xpm"}}},
        {{"Exec", {"nano %"}}},
        {{"Exec", {"nano %x"}}},
        {{"Exec", {"nano %u %f"}}},
        {{"Exec", {"echo $HOME"}}},
        {{"Exec", {"echo \"$HOME\""}}},
        {{"Exec", {"echo \"a`b\""}}},
        {{"Exec", {"echo 'a b'"}}},
        {{"Exec", {"echo a;b"}}},
        {{"Exec", {"echo \"unclosed"}}},
        {{"Exec", {"echo \"a\\nb\""}}},
        {{"Exec", {"echo \"100%\""}}},
        {{"Exec", {"a\\b"}}},
        {{"Exec", {"a\nb"}}},
        {{"Exec", {"\"a\tb\""}}},
        {{"Exec", {"echo a>b"}}},
        {{"Exec", {"echo ~"}}},
        {{"Exec", {"echo (x)"}}},
        {{"Categories", L{"Foo"}}},
        {{"Categories", L{"utility"}}},
        {{"Categories", L{"Utility", "", "TextEditor"}}},
        {{"Categories", L{"DDE"}}},
        {{"Categories", L{"Screensaver"}}},
        {{"OnlyShowIn", L{"Foo"}}},
        {{"OnlyShowIn", L{"gnome"}}},
        {{"OnlyShowIn", L{"GNOME"}}, {"NotShowIn", L{"KDE"}}},
        {{"MimeType", L{"foo"}}},
        {{"MimeType", L{"text/"}}},
        {{"MimeType", L{"TEXT/plain"}}},
        {{"MimeType", L{"misc/x"}}},
        {{"MimeType", L{"text/a=b"}}},
        {{"MimeType", L{"text/pla in"}}},
        {{"MimeType", L{"text/plain", ""}}},
        {{"Actions", L{"new"}}},  // no such action group
        {{"URL", {"https://example.org/"}}},
        {{"DBusActivatable", {"true"}}},  // x.desktop is no reverse-DNS name
        {{"Comment[de]", {"k"}}},         // without Comment
        {{"GenericName[de]", {"k"}}},
        {{"Icon[de]", {"k"}}},
        {{"Keywords[de]", L{"k"}}},
        {{"Exec[de]", {"x"}}},
        {{"Comment",
          {"a\x01"
           "b"}}},
        {{"Comment", {"a\x7f"}}},
        {{"Comment", {"a\xff"}}},
        {{"Comment", {std::string("a\0b", 3)}}},
        {{"X-Foo", {"\xc3"}}},
        {{"X-Vormelak-ObjectId", {"MY_EDITOR"}}},
        {{"X-Vormelak-ObjectId", {"<>"}}},
        {{"Bad Key", {"x"}}},
        {{"Type", {"Link"}}},
        {{"Name", {"again"}}},  // a key twice
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_FALSE(Valid(App, cases[i])) << "case " << i;

    // Keys of one type are refused on the others.
    for (const char* key : {"Exec", "TryExec", "Path", "Terminal", "Categories", "MimeType", "StartupNotify",
                            "StartupWMClass", "DBusActivatable", "PrefersNonDefaultGPU", "Actions"}) {
        // An empty list is accepted for Categories and "true" for Terminal on an Application, so
        // there it is the entry's type that makes the key wrong, not its value.
        const std::vector<std::string> value = IsListKey(key) ? L{} : L{"true"};
        // The URL is there because a Link without one is invalid anyway, which would hide whether
        // `key` was refused.
        EXPECT_FALSE(Valid(EntryType::Link, {{"URL", {"u"}}, {key, value}})) << key;
        EXPECT_FALSE(Valid(EntryType::Directory, {{key, value}})) << key;
    }
    EXPECT_FALSE(Valid(EntryType::Directory, {{"URL", {"u"}}}));
    EXPECT_FALSE(Valid(EntryType::Link, {}));  // a Link needs its URL
    // An empty value is not refused everywhere: Exec and Icon may be empty on an Application.
    EXPECT_FALSE(Valid(EntryType::Link, {{"URL", {""}}}));
    EXPECT_FALSE(Valid(App, {}, "x.directory"));  // type and file name agree
    EXPECT_FALSE(Valid(EntryType::Directory, {}, "x.desktop"));
    EXPECT_FALSE(Valid(App, {}, "", {"orphan"}));                                          // an action group not listed
    // These two go past Valid, which would add the missing field.
    EXPECT_FALSE(EntryFieldsAreValid(App, "x.desktop", {{"Type", {"Application"}}}, {}));  // no Name
    EXPECT_FALSE(EntryFieldsAreValid(App, "x.desktop", {{"Name", {"x"}}}, {}));            // no Type
}

TEST(EntryKeys, ActionGroups) {
    // An action group has a Name but no Type, and may carry X- keys.
    EXPECT_TRUE(ActionFieldsAreValid({{"Name", {"New"}}, {"Exec", {"x --new"}}, {"Icon", {"x"}}, {"X-A", {"b"}}}));
    EXPECT_TRUE(ActionFieldsAreValid({{"Name", {"New"}}, {"Name[de]", {"Neu"}}}));
    EXPECT_FALSE(ActionFieldsAreValid({{"Exec", {"x"}}}));
    // Exec and Icon follow the same rules as in the main group: a bare '$' and a relative icon
    // path fail here too. Terminal is refused, though it is valid in an Application's main group.
    EXPECT_FALSE(ActionFieldsAreValid({{"Name", {"N"}}, {"Exec", {"echo $x"}}}));
    EXPECT_FALSE(ActionFieldsAreValid({{"Name", {"N"}}, {"Terminal", {"true"}}}));
    EXPECT_FALSE(ActionFieldsAreValid({{"Name", {"N"}}, {"Icon", {"a/b"}}}));
}

TEST(EntryKeys, EntryText) {
    // The last value holds UTF-8 sequences of two, three and four bytes. Tab, newline and carriage
    // return are the control characters that pass.
    for (const std::string v : {"", "plain", "tab\tnew\nline\r", "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80"})
        EXPECT_TRUE(IsEntryText(v));
    // The NUL needs its length given: built from the bare literal the string would be empty, which
    // is valid. The last three are malformed UTF-8: a sequence cut short, an overlong form and a
    // surrogate.
    for (const std::string& v :
         std::vector<std::string>{std::string("\0", 1), "\x01", "\x1b[1m", "\x7f", "\xc3", "\xc0\xaf", "\xed\xa0\x80"})
        EXPECT_FALSE(IsEntryText(v));
}

// Type and Name are the least an Application needs, so the result depends on `exec` alone.
bool ExecIsValid(const std::string& exec) {
    return EntryFieldsAreValid(EntryType::Application, "a.desktop",
                               {{"Type", {"Application"}}, {"Name", {"n"}}, {"Exec", {exec}}}, {});
}

// Exec arguments as a launcher splits them, and arguments quoted so that
// they come back whole: every hostile byte stays inside its argument.
TEST(EntryKeys, ExecArgumentsAndQuoting) {
    // The same vector goes into the later calls without being cleared. ExecArguments has to
    // replace what it held, or the count of three below would fail.
    std::vector<ExecArgument> args;
    // Quotes go and their escapes are undone, two blanks make no empty argument, and %f stays as
    // it is.
    ASSERT_TRUE(ExecArguments(R"(env "A=x y" B=1  prog "a\"b\\c\$d\`e" %f)", args));
    std::vector<std::string> texts;
    for (const ExecArgument& a : args) texts.push_back(a.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"env", "A=x y", "B=1", "prog", "a\"b\\c$d`e", "%f"}));
    // `begin` is a byte offset into the Exec text, not into the split arguments: "prog" starts at
    // 17, after the two blanks at 15 and 16.
    EXPECT_EQ(args[3].begin, 17u);
    // In order: a quote left open, an escape of a character that takes none, text straight after a
    // closing quote, and a backslash at the very end.
    for (const char* bad : {"\"open", R"("a\x")", R"("a"b)", R"(a "b\)"}) EXPECT_FALSE(ExecArguments(bad, args)) << bad;

    const std::string hostile[] = {"plain",  "two words",  "'single'", "\"double\"", "$HOME",   "`id`",
                                   "a\\b",   "x;rm -rf ~", "50%",      "%f",         "a|b&c>d", "",
                                   "\\\"$`", "~user",      "*?#()",    "ä€ utf-8",   "=",       "%%"};
    for (const std::string& value : hostile) {
        std::string quoted;
        ASSERT_TRUE(QuoteExecArgument(value, quoted)) << value;
        // The value stands between two plain words, so one that splits, vanishes or swallows its
        // neighbour changes the count. The empty value must still come back as an argument of its
        // own.
        const std::string exec = "prog " + quoted + " last";
        // Splitting back correctly is not enough: the quoted form must also pass the validator,
        // which refuses a bare '$' or ';' for instance.
        EXPECT_TRUE(ExecIsValid(exec)) << exec;
        ASSERT_TRUE(ExecArguments(exec, args)) << exec;
        ASSERT_EQ(args.size(), 3u) << exec;
        // Field codes are the launcher's: "%%" is a literal '%'.
        std::string launched;
        // Copies each character and skips the one after a '%'. "50%" is quoted with "50%%", which
        // gives "50%" again; had "%f" been left undoubled, it would shrink to "%" and the
        // comparison would fail.
        for (std::size_t i = 0; i < args[1].text.size(); ++i) {
            launched.push_back(args[1].text[i]);
            if (args[1].text[i] == '%') ++i;
        }
        EXPECT_EQ(launched, value) << exec;
    }
    std::string quoted;
    // No quoting can carry these, as the validator refuses them in Exec even inside quotes, so the
    // function must fail rather than return text. A Comment, by contrast, may hold tabs and line
    // ends.
    for (const char* bad : {"a\nb", "a\tb", "a\rb", "\x01"}) EXPECT_FALSE(QuoteExecArgument(bad, quoted)) << bad;

    for (const char* name : {"A", "_", "PATH", "my_var2", "_9"}) EXPECT_TRUE(IsEnvironmentName(name)) << name;
    // Only ASCII letters, digits and '_' make a name, with no digit first; the last row is a
    // letter outside ASCII.
    for (const char* name : {"", "9A", "A-B", "A B", "A=B", "\xc3\xa4"}) EXPECT_FALSE(IsEnvironmentName(name)) << name;
}

}  // namespace
