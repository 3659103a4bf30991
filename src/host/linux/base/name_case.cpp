// SPDX-License-Identifier: MIT
// Names in any case: the resolution and the listings it keeps for one call.
//
// A listing is a directory's names in byte order and, for each name folded
// to lower case, the first of them in that order. Listings are kept by the
// directory's text until the next call starts or the host changes anything
// (the change count); a few dozen at most, the oldest let go first.
#include "host/linux/base/name_case.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/linux/base/change_count.h"
#include "host/linux/base/descriptor.h"
#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

constexpr std::size_t KeptListings = 32;

std::string Folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

struct Listing {
    std::string directory;
    std::uint64_t changes = 0;
    bool readable = false;
    std::vector<std::string> names;                       // in byte order
    std::unordered_map<std::string, std::size_t> byFold;  // folded name -> first of names
};

std::mutex guard;
std::deque<Listing> listings;
std::atomic<bool> holding = false;

// Reads the names of `directory` into `listing`; false when it cannot be
// opened or read.
bool ReadListing(Listing& listing) {
    const UniqueDescriptor dir{OpenRetried(AT_FDCWD, listing.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)};
    if (!dir.IsOpen()) return false;
    alignas(8) char buffer[32768];
    for (;;) {
        const ssize_t n = Sys.getdents64(dir.fd, buffer, sizeof buffer);
        if (n < 0) return !listing.names.empty();
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += d->d_reclen;
            listing.names.emplace_back(d->d_name);
        }
    }
    std::sort(listing.names.begin(), listing.names.end());
    listing.byFold.reserve(listing.names.size());
    for (std::size_t i = 0; i < listing.names.size(); ++i) listing.byFold.try_emplace(Folded(listing.names[i]), i);
    return true;
}

// The listing of `directory` for this call, read when it is not kept; with
// the guard held.
const Listing& ListingOf(const std::string& directory) {
    const std::uint64_t now = ChangeCount();
    for (const Listing& l : listings)
        if (l.changes == now && l.directory == directory) return l;
    std::erase_if(listings, [now](const Listing& l) { return l.changes != now; });
    if (listings.size() >= KeptListings) listings.pop_front();
    Listing fresh;
    fresh.directory = directory;
    fresh.changes = now;
    fresh.readable = ReadListing(fresh);
    listings.push_back(std::move(fresh));
    holding.store(true, std::memory_order_relaxed);
    return listings.back();
}

// The name in `listing` for `name`: itself when present, else the first in
// byte order equal to it ignoring case; null when there is none.
const std::string* Spelling(const Listing& listing, std::string_view name) {
    if (!listing.readable) return nullptr;
    const auto exact = std::lower_bound(listing.names.begin(), listing.names.end(), name);
    if (exact != listing.names.end() && *exact == name) return &*exact;
    const auto folded = listing.byFold.find(Folded(name));
    return folded == listing.byFold.end() ? nullptr : &listing.names[folded->second];
}

struct Component {
    std::size_t begin;
    std::size_t end;
};

bool IsDots(std::string_view part) { return part == "." || part == ".."; }

// The directory that holds component `i` of `path`.
std::string DirectoryOf(const std::string& path, const std::vector<Component>& parts, std::size_t i) {
    if (i > 0) return path.substr(0, parts[i - 1].end);
    std::string_view before(path.data(), parts[0].begin);
    while (before.size() > 1 && before.back() == '/') before.remove_suffix(1);
    if (before.empty()) return ".";
    return std::string(before);
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool SettingSpells(const char* variable, std::string_view word) {
    const char* setting = std::getenv(variable);
    return setting != nullptr && EqualNoCase(setting, word);
}

bool CaseBlind() { return SettingSpells("VORMELAK_CASE", "blind"); }

bool SpellAsOnDisk(std::string& path, std::size_t fixed) {
    if (!CaseBlind() || path.empty()) return false;
    const ErrnoKept kept;
    struct stat st;
    if (Sys.fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || (errno != ENOENT && errno != ENOTDIR))
        return false;
    std::vector<Component> parts;
    for (std::size_t at = std::min(fixed, path.size()); at < path.size();) {
        while (at < path.size() && path[at] == '/') ++at;
        std::size_t end = at;
        while (end < path.size() && path[end] != '/') ++end;
        if (end > at) parts.push_back({at, end});
        at = end;
    }
    if (parts.empty()) return false;
    // The longest leading part that exists as spelt needs no listing.
    std::size_t first = parts.size() - 1;
    while (first > 0) {
        const std::string prefix = path.substr(0, parts[first - 1].end);
        if (Sys.fstatat(AT_FDCWD, prefix.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) break;
        --first;
    }
    bool changed = false;
    std::lock_guard lock(guard);
    for (std::size_t i = first; i < parts.size(); ++i) {
        const std::string_view part(path.data() + parts[i].begin, parts[i].end - parts[i].begin);
        if (IsDots(part)) continue;
        const std::string* found = Spelling(ListingOf(DirectoryOf(path, parts, i)), part);
        if (found == nullptr) break;  // nothing below a missing name can exist
        if (*found != part) {
            path.replace(parts[i].begin, found->size(), *found);  // the same length: only letters' case differs
            changed = true;
        }
    }
    return changed;
}

bool SpellingIn(const std::string& directory, std::string_view name, std::string& found) {
    const ErrnoKept kept;
    std::lock_guard lock(guard);
    const std::string* spelling = Spelling(ListingOf(directory), name);
    if (spelling == nullptr) return false;
    found = *spelling;
    return true;
}

void DosBeginCall() {
    if (!holding.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(guard);
    listings.clear();
    holding.store(false, std::memory_order_relaxed);
}

}  // namespace linux_host
