// SPDX-License-Identifier: MIT
// Setup strings: their pairs, what they mean, and what they do to an entry.
#include "host/linux/desktop/setup.h"

#include <algorithm>

#include "host/linux/desktop/escapes.h"
#include "host/linux/desktop/names.h"

namespace linux_host {

// ---- the pairs ----

bool ParseSetupString(std::string_view setup, std::vector<SetupPair>& pairs) {
    pairs.clear();
    std::size_t i = 0;
    while (i < setup.size()) {
        if (setup[i] == ';') {
            ++i;
            continue;
        }
        // Stopping at ';' too makes "A;B=1" fail at A instead of giving the key "A;B".
        const std::size_t equals = setup.find_first_of("=;", i);
        if (equals == std::string_view::npos || setup[equals] != '=' || equals == i) return false;
        SetupPair pair;
        pair.key.assign(setup.substr(i, equals - i));
        // "KEY=" thus has one empty item, and back() below is valid.
        pair.items.emplace_back();
        i = equals + 1;
        while (i < setup.size() && setup[i] != ';') {
            const char c = setup[i];
            if (c == '^' && i + 1 < setup.size() &&
                (setup[i + 1] == ';' || setup[i + 1] == ',' || setup[i + 1] == '^')) {
                pair.items.back().push_back(setup[i + 1]);
                i += 2;
            } else if (c == ',') {
                pair.items.emplace_back();
                ++i;
            } else {
                pair.items.back().push_back(c);
                ++i;
            }
        }
        pairs.push_back(std::move(pair));
        if (i < setup.size()) ++i;  // the ';' that ends the pair
    }
    return true;
}

std::string JoinSetupItems(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += items[i];
    }
    return out;
}

// ---- the meaning ----

namespace {

// The name a "SET NAME" key sets ("SET" in any case, one blank), or false.
bool EnvironmentKey(std::string_view key, std::string& name) {
    if (key.size() < 5 || key[3] != ' ') return false;
    for (std::size_t i = 0; i < 3; ++i)
        if ((key[i] | 0x20) != "set"[i]) return false;
    if (!IsEnvironmentName(key.substr(4))) return false;
    name.assign(key.substr(4));
    return true;
}

// Adds a pair, a later one for the same name taking the earlier's place.
void AddEnvironmentPair(std::vector<EnvironmentPair>& pairs, EnvironmentPair pair) {
    const auto same = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.name == pair.name; });
    if (same != pairs.end()) same->value = std::move(pair.value);
    else pairs.push_back(std::move(pair));
}

const EntryField* FindGiven(const std::vector<EntryField>& fields, std::string_view key) {
    for (const EntryField& f : fields)
        if (f.key == key) return &f;
    return nullptr;
}

}  // namespace

bool IsEnvironmentName(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

bool ParseSetup(const char* setup, std::size_t length, Setup& out, const Aliases* aliases) {
    std::vector<SetupPair> pairs;
    if (!ParseSetupString(std::string_view(setup != nullptr ? setup : "", setup != nullptr ? length : 0), pairs))
        return false;
    std::vector<EntryField>& fields = out.fields;
    for (SetupPair& pair : pairs) {
        std::string key;
        if (EnvironmentKey(pair.key, key)) {
            AddEnvironmentPair(out.environment, {std::move(key), JoinSetupItems(pair.items)});
            continue;
        }
        const Alias* alias = aliases != nullptr ? FindAlias(*aliases, AliasKind::Key, pair.key) : nullptr;
        if (alias != nullptr && alias->kind == AliasKind::Program) {
            out.program = JoinSetupItems(pair.items);
            continue;
        }
        if (alias != nullptr && alias->kind == AliasKind::Arguments) {
            out.arguments = JoinSetupItems(pair.items);
            continue;
        }
        if (alias != nullptr) key = alias->target;
        else if (!SetupKeyName(pair.key, key)) return false;
        std::vector<std::string> items = std::move(pair.items);
        if (IsListKey(key)) {
            if (items.size() > 1 && items.back().empty()) items.pop_back();  // "a,b," ends the list
            if (items.size() == 1 && items[0].empty()) items.clear();
        } else {
            items = {JoinSetupItems(items)};
        }
        const auto same =
            std::find_if(fields.begin(), fields.end(), [&](const EntryField& f) { return SameEntryKey(f.key, key); });
        if (same != fields.end()) same->items = std::move(items);
        else fields.push_back({std::move(key), std::move(items)});
    }
    return true;
}

bool SplitCommandLine(std::string_view text, std::vector<std::string>& arguments) {
    arguments.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        std::string argument;
        bool quoted = false;
        for (; i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t')); ++i) {
            if (text[i] == '"') quoted = !quoted;
            else argument.push_back(text[i]);
        }
        if (quoted) return false;
        arguments.push_back(std::move(argument));
    }
    return true;
}

bool GivenIdentifier(const std::vector<EntryField>& fields, std::string& id) {
    const EntryField* f = FindGiven(fields, ObjectIdKey);
    if (f == nullptr) return true;
    if (f->items.size() != 1 || !IsObjectIdentifier(f->items[0]) || UserPlaceOf(f->items[0]) != UserPlace::None)
        return false;
    id = f->items[0];
    return true;
}

// ---- the applying ----

namespace {

std::string WrittenValue(const EntryField& f) {
    return IsListKey(f.key) ? EncodeEntryList(f.items) : EscapeEntryValue(f.items.empty() ? "" : f.items[0]);
}

// Sets a field in the main group: in the place of its key's line, else after
// the last key. A kept key keeps the spelling it was first written in; a
// line of it in another spelling (an older entry's) goes.
void SetField(EntryGroup& group, const EntryField& f) {
    std::vector<EntryLine>& lines = group.lines;
    const auto same = [&](const EntryLine& l) { return !l.key.empty() && SameEntryKey(l.key, f.key); };
    const auto first = std::find_if(lines.begin(), lines.end(), same);
    if (first == lines.end()) {
        SetEntryValue(group, f.key, WrittenValue(f));
        return;
    }
    first->value = WrittenValue(f);
    lines.erase(std::remove_if(first + 1, lines.end(), same), lines.end());
}

void SetFields(EntryText& entry, const std::vector<EntryField>& fields) {
    for (const EntryField& f : fields) SetField(entry.groups[0], f);
}

EntryLine* FindLine(EntryGroup& group, std::string_view key) {
    for (EntryLine& l : group.lines)
        if (!l.key.empty() && l.key == key) return &l;
    return nullptr;
}

// "NAME=value" as an argument, and back.
bool PairOfArgument(std::string_view argument, EnvironmentPair& pair) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos || !IsEnvironmentName(argument.substr(0, equals))) return false;
    std::string value;
    const std::string_view written = argument.substr(equals + 1);
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] != '%') {
            value.push_back(written[i]);
            continue;
        }
        if (i + 1 >= written.size() || written[i + 1] != '%') return false;  // a field code: not a pair of ours
        value.push_back('%');
        ++i;
    }
    pair = {std::string(argument.substr(0, equals)), std::move(value)};
    return true;
}

// Where the program stands among the arguments of an Exec: after "env" and
// the pairs of ours it sets, when it sets any; else first.
std::size_t ProgramIndex(const std::vector<ExecArgument>& arguments) {
    if (arguments.size() < 2 || arguments[0].text != "env") return 0;
    std::size_t program = 1;
    for (EnvironmentPair p; program < arguments.size() && PairOfArgument(arguments[program].text, p);) ++program;
    return program == 1 ? 0 : program;  // an env of the program's own
}

// Sets the program and the arguments a setup string gives in the entry's
// Exec (made when there is none), as ApplySetup tells.
bool ApplyProgram(EntryText& entry, const Setup& setup) {
    if (!setup.program && !setup.arguments) return true;
    EntryGroup& main = entry.groups[0];
    // The Exec as it stands, in three parts as written: what comes before
    // the program, the program, and its arguments with the blank before them.
    std::string before, program, after;
    if (const EntryLine* exec = FindLine(main, "Exec")) {
        const std::string command = UnescapeEntryValue(exec->value);
        std::vector<ExecArgument> arguments;
        if (!ExecArguments(command, arguments)) return false;
        const std::size_t at = ProgramIndex(arguments);
        if (at >= arguments.size()) return false;
        before = command.substr(0, arguments[at].begin);
        program = command.substr(arguments[at].begin, arguments[at].end - arguments[at].begin);
        after = command.substr(arguments[at].end);
    }
    if (setup.program && (setup.program->empty() || !QuoteExecArgument(*setup.program, program))) return false;
    if (setup.arguments) {
        std::vector<std::string> words;
        if (!SplitCommandLine(*setup.arguments, words)) return false;
        after.clear();
        for (const std::string& word : words) {
            std::string quoted;
            if (!QuoteExecArgument(word, quoted)) return false;
            after += " " + quoted;
        }
    }
    if (program.empty()) return after.empty();
    SetEntryValue(main, "Exec", EscapeEntryValue(before + program + after));
    return true;
}

// The pairs as Exec arguments, each followed by a blank; false when one
// cannot stand in an Exec.
bool QuotedPairs(const std::vector<EnvironmentPair>& pairs, std::string& text) {
    text.clear();
    for (const EnvironmentPair& p : pairs) {
        std::string quoted;
        if (!QuoteExecArgument(p.name + "=" + p.value, quoted)) return false;
        text += quoted + " ";
    }
    return true;
}

// Applies environment pairs to an entry: with an Exec, it runs as "env
// NAME=value ... program" (pairs it already sets, those kept without an Exec
// and the new ones, a later pair for a name winning); without one they are
// kept as X-Vormelak-Environment until an Exec is set. False when a pair
// cannot stand in an Exec, or the program's own name holds '=' (env would take
// it for a pair).
bool ApplyEnvironment(EntryText& entry, const std::vector<EnvironmentPair>& given) {
    EntryGroup& main = entry.groups[0];
    std::vector<EnvironmentPair> pairs;
    std::vector<ExecArgument> arguments;
    const auto it = std::find_if(main.lines.begin(), main.lines.end(),
                                 [](const EntryLine& l) { return l.key == EnvironmentKeyName; });
    const bool pending = it != main.lines.end();
    if (pending) {
        if (!ExecArguments(UnescapeEntryValue(it->value), arguments)) return false;
        for (const ExecArgument& a : arguments) {
            EnvironmentPair p;
            if (!PairOfArgument(a.text, p)) return false;
            AddEnvironmentPair(pairs, std::move(p));
        }
    }
    if (given.empty() && !pending) return true;
    EntryLine* exec = FindLine(main, "Exec");
    if (exec == nullptr) {
        for (const EnvironmentPair& p : given) AddEnvironmentPair(pairs, p);
        std::string text;
        if (!QuotedPairs(pairs, text)) return false;
        text.pop_back();
        SetEntryValue(main, EnvironmentKeyName, EscapeEntryValue(text));
        return true;
    }
    // The pairs an Exec of ours already sets come first.
    const std::string command = UnescapeEntryValue(exec->value);
    if (!ExecArguments(command, arguments)) return false;
    std::vector<EnvironmentPair> all;
    const std::size_t program = ProgramIndex(arguments);
    for (std::size_t i = 1; i < program; ++i) {
        EnvironmentPair p;
        PairOfArgument(arguments[i].text, p);
        AddEnvironmentPair(all, std::move(p));
    }
    if (program >= arguments.size() || arguments[program].text.find('=') != std::string::npos) return false;
    for (EnvironmentPair& p : pairs) AddEnvironmentPair(all, std::move(p));
    for (const EnvironmentPair& p : given) AddEnvironmentPair(all, p);
    std::string text;
    if (!QuotedPairs(all, text)) return false;
    exec->value = EscapeEntryValue("env " + text + command.substr(arguments[program].begin));
    if (pending)
        main.lines.erase(std::find_if(main.lines.begin(), main.lines.end(),
                                      [](const EntryLine& l) { return l.key == EnvironmentKeyName; }));
    return true;
}

}  // namespace

bool ApplySetup(EntryText& entry, const Setup& setup) {
    SetFields(entry, setup.fields);
    return ApplyProgram(entry, setup) && ApplyEnvironment(entry, setup.environment);
}

}  // namespace linux_host
