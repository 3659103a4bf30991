// SPDX-License-Identifier: MIT
// Profiles: one SQLite database file per profile.
//
// A profile holds two tables: apps(name) and keys(app, key, value), all BLOBs,
// each listed by rowid. An upsert keeps its row, so names list in the order they
// were first written; a deleted and rewritten name gets a new, last row. The
// header's application_id marks a file as a profile; any other non-empty file is
// refused without being written to.
//
// Connections and prepared statements are kept per profile file for the life of
// the process. SQLite checks the file's change counter at the start of every
// read, so another process's commits are seen by the next call; every call also
// compares the file's inode with the one the connection has open, so a file that
// was removed or replaced is opened afresh. Every name and value reaches SQL as a
// bound parameter. Writers take turns for a profile's write lock (prf_turns.h).
//
// The file, in this order: the schema and the statements; a profile's file and
// its connection (what the file is, connecting, bringing it up to date);
// profile names (the user's and the system's); the registry of profiles and
// handles; statements (binding, listing, a query, creating a file and its
// schema, a write); the entries.
#include "host/linux/profiles/prf_profiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/linux/base/descriptor.h"
#include "host/linux/base/name_case.h"
#include "host/linux/base/path_model.h"
#include "host/linux/base/system_calls.h"
#include "host/linux/profiles/prf_turns.h"
#include "host/linux/profiles/profiles.h"
#include "host/linux/profiles/prf_vfs.h"

namespace linux_host {
namespace {

constexpr std::uint32_t ProfileMark = 0x564D4C4B;  // application_id of a profile: "VMLK"
constexpr std::uint32_t LongestValue = 65535;      // the most a query can read back
// The longest application or key name a write takes: a listing of 65,535 bytes
// holds it with its NUL and the empty name that ends the list.
constexpr std::size_t LongestName = 65533;
constexpr std::size_t ProfilesKept = 16;  // idle connections kept open

enum Sql {
    SelectValue,
    ListApps,
    ListKeys,
    AddApp,
    PutKey,
    DeleteKey,
    DropAppIfEmpty,
    DeleteAppKeys,
    DeleteApp,
    Begin,
    Commit,
    Rollback,
    SqlCount
};

constexpr const char* SqlText[SqlCount] = {
    "SELECT value FROM keys WHERE app = ?1 AND key = ?2",
    "SELECT name FROM apps ORDER BY rowid",
    "SELECT key FROM keys WHERE app = ?1 ORDER BY rowid",
    "INSERT INTO apps(name) VALUES (?1) ON CONFLICT DO NOTHING",
    ("INSERT INTO keys(app, key, value) VALUES (?1, ?2, ?3)"
     " ON CONFLICT(app, key) DO UPDATE SET value = excluded.value"),
    "DELETE FROM keys WHERE app = ?1 AND key = ?2",
    "DELETE FROM apps WHERE name = ?1 AND NOT EXISTS (SELECT 1 FROM keys WHERE app = ?1)",
    "DELETE FROM keys WHERE app = ?1",
    "DELETE FROM apps WHERE name = ?1",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};

constexpr const char* SchemaText =
    "CREATE TABLE IF NOT EXISTS apps(name BLOB NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS keys(app BLOB NOT NULL, key BLOB NOT NULL,"
    " value BLOB NOT NULL, UNIQUE(app, key));"
    "PRAGMA application_id = 1447906379;";  // ProfileMark

static_assert(ProfileMark == 1447906379u);

// What a profile's file is at the moment of a call.
enum class FileState { Missing, Refused, Empty, Ready };

struct Profile {
    std::string path;  // absolute native name
    sqlite3* db = nullptr;
    dev_t device = 0;
    ino_t inode = 0;
    bool ready = false;  // schema present and statements prepared
    sqlite3_stmt* sql[SqlCount] = {};
    int handles = 0;  // open handles that name it
    Waiting waiting;
    // PrfOpenProfile has just brought it up to date: the first call on the new
    // handle uses that state instead of looking at the file a second time.
    bool justOpened = false;
    FileState openedState = FileState::Missing;
    std::uint64_t lastUse = 0;
};

struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, std::unique_ptr<Profile>> byPath;
    std::unordered_map<HINI, Profile*> handles;
    HINI nextHandle = 0x100;
    std::uint64_t clock = 0;
};

// Never destroyed: connections stay open until the process ends.
Registry& Profiles() {
    static Registry* registry = new Registry;
    return *registry;
}

void Disconnect(Profile& p) {
    for (sqlite3_stmt*& s : p.sql) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    if (p.db != nullptr) sqlite3_close_v2(p.db);
    p.db = nullptr;
    p.ready = false;
    p.device = 0;
    p.inode = 0;
}

// Reads the header of a file without SQLite, so a file that is not a profile is
// never handed to it (SQLite could otherwise write beside or into it).
enum class Mark { Empty, Profile, Foreign };

Mark ReadMark(const std::string& path) {
    struct stat st;
    const UniqueDescriptor file{OpenRegularFile(AT_FDCWD, path.c_str(), O_RDONLY, st)};
    if (!file.IsOpen()) return Mark::Foreign;
    // A file that shows no bytes is not read: it is an empty profile, and a
    // file of the kernel's that shows none (/proc/kmsg) gives whoever reads
    // it records due to others.
    if (st.st_size == 0) return Mark::Empty;
    unsigned char header[100];
    const ssize_t got = ReadExactly(file.fd, header, sizeof header);
    if (got < 0) return Mark::Foreign;  // whatever it is, it is not looked into
    if (got == 0) return Mark::Empty;
    if (static_cast<std::size_t>(got) < sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0)
        return Mark::Foreign;
    if (header[18] != 1 || header[19] != 1) return Mark::Foreign;  // not in rollback-journal mode
    const std::uint32_t id = (std::uint32_t{header[68]} << 24) | (std::uint32_t{header[69]} << 16) |
                             (std::uint32_t{header[70]} << 8) | header[71];
    return id == ProfileMark ? Mark::Profile : Mark::Foreign;
}

// What a connected file holds: a profile (our mark), nothing yet (no mark, no
// schema) or something else. One statement reads both, so that they come from
// one moment of the file: read apart, a profile another process gave its schema
// in between would show no mark and a schema, and be refused as foreign.
enum class Content { Profile, Empty, Foreign };

Content ReadContent(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    Content content = Content::Foreign;
    if (sqlite3_prepare_v2(db, "SELECT application_id, (SELECT count(*) FROM sqlite_schema) FROM pragma_application_id",
                           -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
        const std::int64_t id = sqlite3_column_int64(s, 0);
        if (id == ProfileMark) content = Content::Profile;
        else if (id == 0 && sqlite3_column_int64(s, 1) == 0) content = Content::Empty;
    }
    sqlite3_finalize(s);
    return content;
}

// The connection is open; finds out whether the file has its schema yet and
// prepares the statements once it has.
FileState Prepare(Profile& p) {
    const Content content = ReadContent(p.db);
    if (content == Content::Empty) return FileState::Empty;
    if (content == Content::Foreign) {
        Disconnect(p);
        return FileState::Refused;
    }
    for (int i = 0; i < SqlCount; ++i) {
        if (sqlite3_prepare_v3(p.db, SqlText[i], -1, SQLITE_PREPARE_PERSISTENT, &p.sql[i], nullptr) != SQLITE_OK) {
            Disconnect(p);
            return FileState::Refused;
        }
    }
    p.ready = true;
    return FileState::Ready;
}

FileState Connect(Profile& p, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || ReadMark(p.path) == Mark::Foreign) return FileState::Refused;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(p.path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, ProfileVfsName()) !=
        SQLITE_OK) {
        sqlite3_close_v2(db);
        return FileState::Refused;
    }
    sqlite3_busy_handler(db, WaitWhileBusy, &p.waiting);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Rollback journal, deleted at each commit, so no file stays beside the profile.
    sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr);
    p.db = db;
    p.device = st.st_dev;
    p.inode = st.st_ino;
    p.ready = false;
    return Prepare(p);
}

// Brings the profile's connection up to date with its file.
FileState Refresh(Profile& p) {
    struct stat st;
    if (Sys.fstatat(AT_FDCWD, p.path.c_str(), &st, 0) != 0) {
        const int error = errno;
        Disconnect(p);
        return error == ENOENT ? FileState::Missing : FileState::Refused;
    }
    if (p.db != nullptr && st.st_dev == p.device && st.st_ino == p.inode)
        return p.ready ? FileState::Ready : Prepare(p);
    Disconnect(p);
    return Connect(p, st);
}

// The state of the profile for a call on it.
FileState Current(Profile& p) {
    if (p.justOpened) {
        p.justOpened = false;
        if (p.openedState != FileState::Ready || p.ready) return p.openedState;
    }
    return Refresh(p);
}

// ---- profile names ----

// A relative override taken from the working directory; none (empty) when
// that directory cannot be named.
std::string Absolute(const char* name) {
    if (name[0] == '/') return name;
    char cwd[4096];
    if (Sys.getcwd(cwd, sizeof cwd) == nullptr || cwd[0] != '/') return {};
    return JoinPath(cwd, name);
}

const char* NonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != 0 ? v : nullptr;
}

std::string UserProfileName() {
    if (const char* v = NonEmptyEnv("VORMELAK_USER_PROFILE")) return Absolute(v);
    if (const char* v = NonEmptyEnv("XDG_CONFIG_HOME"); v != nullptr && v[0] == '/')
        return std::string(v) + "/vormelak/user.ini";
    const char* home = NonEmptyEnv("HOME");
    if (home == nullptr) {
        if (const passwd* pw = Sys.getpwuid(Sys.getuid()); pw != nullptr && pw->pw_dir != nullptr) home = pw->pw_dir;
    }
    if (home == nullptr) return {};
    return std::string(home) + "/.config/vormelak/user.ini";
}

std::string SystemProfileName() {
    if (const char* v = NonEmptyEnv("VORMELAK_SYSTEM_PROFILE")) return Absolute(v);
    return "/etc/vormelak/system.ini";
}

// ---- the registry ----

Profile* ByPath(Registry& r, const std::string& path) {
    if (path.empty()) return nullptr;
    auto it = r.byPath.find(path);
    if (it == r.byPath.end()) {
        auto p = std::make_unique<Profile>();
        p->path = path;
        it = r.byPath.emplace(path, std::move(p)).first;
    }
    it->second->lastUse = ++r.clock;
    return it->second.get();
}

// Closes the least recently used idle profiles beyond the ones kept.
void Trim(Registry& r) {
    while (r.byPath.size() > ProfilesKept) {
        auto oldest = r.byPath.end();
        for (auto it = r.byPath.begin(); it != r.byPath.end(); ++it)
            if (it->second->handles == 0 && (oldest == r.byPath.end() || it->second->lastUse < oldest->second->lastUse))
                oldest = it;
        if (oldest == r.byPath.end()) return;
        Disconnect(*oldest->second);
        r.byPath.erase(oldest);
    }
}

// Trims the registry when a data call ends (the predefined handles add the
// profile of whatever name the environment gives at the time).
struct TrimAtEnd {
    Registry& r;
    ~TrimAtEnd() { Trim(r); }
};

// The profiles a handle reads from, in order.
std::vector<Profile*> ReadTargets(Registry& r, HINI handle) {
    std::vector<Profile*> out;
    auto add = [&](Profile* p) {
        if (p != nullptr) out.push_back(p);
    };
    if (handle == HINI_PROFILE) {
        add(ByPath(r, UserProfileName()));
        add(ByPath(r, SystemProfileName()));
    } else if (handle == HINI_USERPROFILE) {
        add(ByPath(r, UserProfileName()));
    } else if (handle == HINI_SYSTEMPROFILE) {
        add(ByPath(r, SystemProfileName()));
    } else if (auto it = r.handles.find(handle); it != r.handles.end()) {
        it->second->lastUse = ++r.clock;
        add(it->second);
    }
    return out;
}

// The profile a handle writes to: both profiles write to the user's.
Profile* WriteTarget(Registry& r, HINI handle) {
    if (handle == HINI_PROFILE || handle == HINI_USERPROFILE) return ByPath(r, UserProfileName());
    if (handle == HINI_SYSTEMPROFILE) return ByPath(r, SystemProfileName());
    auto it = r.handles.find(handle);
    if (it == r.handles.end()) return nullptr;
    it->second->lastUse = ++r.clock;
    return it->second;
}

// ---- statements ----

void BindName(sqlite3_stmt* s, int index, const char* text) {
    sqlite3_bind_blob(s, index, text, static_cast<int>(std::strlen(text)), SQLITE_STATIC);
}

// Runs a statement that gives no rows; true on success. Leaves it reset.
bool Run(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
}

// The whole names of a list that fit the buffer, each with its NUL, then the
// empty name that ends the list.
struct NameList {
    char* buffer;
    std::size_t capacity;
    std::size_t used = 0;
    bool full = false;

    void Add(const void* name, std::size_t length) {
        // An empty name or one holding a NUL (written by other tools) cannot be
        // told apart in a list of NUL-terminated names.
        if (full || length == 0 || std::memchr(name, 0, length) != nullptr) return;
        if (used + length + 2 > capacity) {
            full = true;
            return;
        }
        std::memcpy(buffer + used, name, length);
        used += length;
        buffer[used++] = 0;
    }
};

// Lists the rows of a listing statement into `list`, skipping the names in
// `skip`, adding each name to `seen`. False when the statement failed.
bool ListRows(sqlite3_stmt* s, NameList& list, const std::set<std::string>* skip, std::set<std::string>* seen,
              bool& any) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const void* name = sqlite3_column_blob(s, 0);
        const std::size_t length = static_cast<std::size_t>(sqlite3_column_bytes(s, 0));
        any = true;
        if (name == nullptr) continue;
        std::string text(static_cast<const char*>(name), length);
        if (skip != nullptr && skip->count(text) != 0) continue;
        if (seen != nullptr) seen->insert(text);
        list.Add(name, length);
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
}

enum class Found { Yes, No, Error };

Found QueryValue(Profile& p, const char* application, const char* key, void* buffer, std::uint32_t* size) {
    sqlite3_stmt* s = p.sql[SelectValue];
    BindName(s, 1, application);
    BindName(s, 2, key);
    Found found = Found::No;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        const void* value = sqlite3_column_blob(s, 0);
        const std::size_t length = static_cast<std::size_t>(sqlite3_column_bytes(s, 0));
        if (length <= *size) {
            if (length > 0) std::memcpy(buffer, value, length);
            *size = static_cast<std::uint32_t>(length);
            found = Found::Yes;
        } else {
            found = Found::Error;  // longer than the buffer: never handed out cut short
        }
    } else if (rc != SQLITE_DONE) {
        found = Found::Error;
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Disconnect(p);  // see Write
    return found;
}

// Creates the file (and its missing directories) with the owner-only or, for
// the system profile, world-readable permissions.
bool CreateFile(const Profile& p) {
    const bool shared = p.path == SystemProfileName();
    const mode_t fileMode = shared ? 0644 : 0600;
    const mode_t dirMode = shared ? 0755 : 0700;
    for (std::size_t slash = p.path.find('/', 1); slash != std::string::npos; slash = p.path.find('/', slash + 1)) {
        const std::string dir = p.path.substr(0, slash);
        if (Sys.mkdirat(AT_FDCWD, dir.c_str(), dirMode) == 0) Sys.fchmodat(AT_FDCWD, dir.c_str(), dirMode, 0);
    }
    const UniqueDescriptor file{
        OpenRetried(AT_FDCWD, p.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, fileMode)};
    if (!file.IsOpen()) return errno == EEXIST;
    Sys.fchmod(file.fd, fileMode);
    return true;
}

// Gives an empty profile file its schema.
bool CreateSchema(Profile& p) {
    TakingTurns turns(p.waiting, p.path);
    if (sqlite3_exec(p.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Disconnect(p);  // see Write
        return false;
    }
    turns.Taken();
    // Under the write lock: another process may have given it the schema meanwhile.
    const Content content = ReadContent(p.db);
    bool ok = content == Content::Profile ||
              (content == Content::Empty && sqlite3_exec(p.db, SchemaText, nullptr, nullptr, nullptr) == SQLITE_OK);
    ok = ok && sqlite3_exec(p.db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        if (sqlite3_get_autocommit(p.db) == 0) sqlite3_exec(p.db, "ROLLBACK", nullptr, nullptr, nullptr);
        Disconnect(p);  // see Write
        return false;
    }
    return Prepare(p) == FileState::Ready;
}

bool Write(Profile& p, const char* application, const char* key, const void* data, std::uint32_t length) {
    TakingTurns turns(p.waiting, p.path);
    if (!Run(p.sql[Begin])) {
        Disconnect(p);  // see the end
        return false;
    }
    turns.Taken();
    bool ok;
    if (key == nullptr) {
        BindName(p.sql[DeleteAppKeys], 1, application);
        BindName(p.sql[DeleteApp], 1, application);
        ok = Run(p.sql[DeleteAppKeys]) && Run(p.sql[DeleteApp]);
    } else if (data == nullptr) {
        BindName(p.sql[DeleteKey], 1, application);
        BindName(p.sql[DeleteKey], 2, key);
        BindName(p.sql[DropAppIfEmpty], 1, application);
        ok = Run(p.sql[DeleteKey]) && Run(p.sql[DropAppIfEmpty]);
    } else {
        BindName(p.sql[AddApp], 1, application);
        sqlite3_stmt* put = p.sql[PutKey];
        BindName(put, 1, application);
        BindName(put, 2, key);
        if (length == 0) sqlite3_bind_zeroblob(put, 3, 0);
        else sqlite3_bind_blob(put, 3, data, static_cast<int>(length), SQLITE_STATIC);
        ok = Run(p.sql[AddApp]) && Run(put);
    }
    // A commit that failed only to release its lock afterwards has made the
    // change lasting: it counts as written.
    bool clean = ok;
    if (ok && !Run(p.sql[Commit])) {
        clean = false;
        ok = sqlite3_extended_errcode(p.db) == SQLITE_IOERR_UNLOCK && sqlite3_get_autocommit(p.db) != 0;
    }
    if (!ok && sqlite3_get_autocommit(p.db) == 0) Run(p.sql[Rollback]);
    // Clear the bindings of the statements that did not run.
    for (sqlite3_stmt* s : p.sql) sqlite3_clear_bindings(s);
    // After a failure what SQLite keeps of the file may be wrong (a page read
    // short is kept as read) and a lock may be left: the next call opens the
    // file afresh.
    if (!clean) Disconnect(p);
    return ok;
}

}  // namespace

void CloseIdleProfiles() {
    Registry& r = Profiles();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto it = r.byPath.begin(); it != r.byPath.end();) {
        if (it->second->handles != 0) {
            ++it;
            continue;
        }
        Disconnect(*it->second);
        it = r.byPath.erase(it);
    }
}

bool PrfQueryProfile(HAB, PRFPROFILE* profile) {
    if (profile == nullptr || profile->pszUserName == nullptr || profile->pszSysName == nullptr) return false;
    const std::string user = UserProfileName();
    const std::string system = SystemProfileName();
    if (user.empty() || user.size() >= profile->cchUserName || system.size() >= profile->cchSysName) return false;
    std::memcpy(profile->pszUserName, user.c_str(), user.size() + 1);
    std::memcpy(profile->pszSysName, system.c_str(), system.size() + 1);
    return true;
}

HINI PrfOpenProfile(HAB, const char* name) {
    if (name == nullptr || name[0] == 0) return 0;
    std::string full, native;
    // A name in another case than an existing profile's reaches that profile
    // when names are case-blind (FullName spells it as on disk).
    if (IsCleanAbsolute(name)) {
        native = name;
        SpellAsOnDisk(native);
    } else if (FullName(name, full) != NO_ERROR || NativePath(full, native) != NO_ERROR) {
        return 0;
    }
    Registry& r = Profiles();
    std::lock_guard<std::mutex> guard(r.lock);
    Profile* p = ByPath(r, native);
    const FileState state = Refresh(*p);
    if (state == FileState::Refused) {
        if (p->handles == 0) r.byPath.erase(p->path);
        return 0;
    }
    p->justOpened = true;
    p->openedState = state;
    const HINI handle = r.nextHandle++;
    r.handles.emplace(handle, p);
    p->handles += 1;
    Trim(r);
    return handle;
}

bool PrfCloseProfile(HINI handle) {
    if (handle == HINI_PROFILE || handle == HINI_USERPROFILE || handle == HINI_SYSTEMPROFILE) return true;
    Registry& r = Profiles();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.handles.find(handle);
    if (it == r.handles.end()) return false;
    it->second->handles -= 1;
    it->second->justOpened = false;
    r.handles.erase(it);
    Trim(r);
    return true;
}

bool PrfQueryProfileData(HINI handle, const char* application, const char* key, void* buffer, std::uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return false;
    Registry& r = Profiles();
    std::lock_guard<std::mutex> guard(r.lock);
    TrimAtEnd trim{r};
    const std::vector<Profile*> targets = ReadTargets(r, handle);

    if (application != nullptr && key != nullptr) {
        for (Profile* p : targets) {
            if (Current(*p) != FileState::Ready) continue;
            if (QueryValue(*p, application, key, buffer, size) == Found::Yes) return true;
        }
        return false;
    }

    // A listing: of the applications, or of the keys of one application.
    if (*size == 0) return false;
    NameList list{static_cast<char*>(buffer), *size};
    std::set<std::string> seen;
    const bool several = targets.size() > 1;
    bool any = false;
    for (Profile* p : targets) {
        const FileState state = Current(*p);
        if (state == FileState::Empty && application == nullptr) any = true;
        if (state != FileState::Ready) continue;
        sqlite3_stmt* s = p->sql[application == nullptr ? ListApps : ListKeys];
        if (application != nullptr) BindName(s, 1, application);
        bool rows = application == nullptr;  // an application exists while it has keys
        std::set<std::string> before = seen;
        if (!ListRows(s, list, several ? &before : nullptr, several ? &seen : nullptr, rows)) {
            Disconnect(*p);  // see Write
            continue;
        }
        any = any || rows;
    }
    if (!any) return false;
    list.buffer[list.used++] = 0;
    *size = static_cast<std::uint32_t>(list.used);
    return true;
}

bool PrfWriteProfileData(HINI handle, const char* application, const char* key, const void* data,
                         std::uint32_t length) {
    if (application == nullptr || application[0] == 0) return false;
    if (key != nullptr && key[0] == 0) return false;  // an empty name could never be listed
    if (data == nullptr ? length != 0 : length > LongestValue) return false;
    const bool deleting = key == nullptr || data == nullptr;
    // A name no listing could return is never written; one already stored
    // can still be deleted by name.
    if (!deleting && (std::strlen(application) > LongestName || std::strlen(key) > LongestName)) return false;

    Registry& r = Profiles();
    std::lock_guard<std::mutex> guard(r.lock);
    TrimAtEnd trim{r};
    Profile* p = WriteTarget(r, handle);
    if (p == nullptr) return false;
    FileState state = Current(*p);
    if (state == FileState::Missing || state == FileState::Empty) {
        if (deleting) return true;  // nothing there to delete; nothing is created
        if (state == FileState::Missing) {
            if (!CreateFile(*p)) return false;
            state = Refresh(*p);
        }
        if (state == FileState::Empty) state = CreateSchema(*p) ? FileState::Ready : FileState::Refused;
    }
    if (state != FileState::Ready) return false;
    return Write(*p, application, key, data, length);
}

}  // namespace linux_host
