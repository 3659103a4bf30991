// SPDX-License-Identifier: MIT
// SysIni against its floor, in one process, on a profile of 10,000 keys in 100
// applications:
//   query: SysIni(file, app, key) vs. a prepared SELECT of the same row on an
//          already open connection to the same file;
//   write: SysIni(file, app, key, value) vs. one committed single-row upsert on
//          a connection with the same journal and sync settings.
// With --floor-only N it runs N floor SELECTs five times and prints the best time (the
// yardstick for the loop of queries through regina that bench/ini.sh runs).
//   ini_bench DIR [--floor-only N]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/contract.h"

extern "C" {
// The interpreter services the library resolves at run time; the benchmark
// assigns no variables and registers nothing.
ULONG RexxRegisterFunctionDll(const char*, const char*, const char*) { return 0; }
ULONG RexxDeregisterFunction(const char*) { return 0; }
ULONG RexxVariablePool(SHVBLOCK*) { return 0; }
RexxFunctionHandler SYSINI;
}

namespace {

// With KeysPerApp this makes 100 * 100 = 10,000 rows. Probes draws from the same two ranges, so
// each probe names a row that Build made.
constexpr int Apps = 100;
constexpr int KeysPerApp = 100;

using Clock = std::chrono::steady_clock;

std::string AppName(int a) { return "application" + std::to_string(a); }
std::string KeyName(int k) { return "key" + std::to_string(k); }
// IniQueries checks for the words "value of " at the start of an answer, so the two have to change
// together.
std::string Value(int a, int k) { return "value of " + std::to_string(a) + "/" + std::to_string(k); }

// sqlite3_step reports success as SQLITE_ROW or SQLITE_DONE and the other calls as SQLITE_OK, so
// all three pass. Any other code prints the connection's message and ends the process with status
// 1.
void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

sqlite3* OpenFloor(const std::string& path) {
    sqlite3* db = nullptr;
    // SQLITE_OPEN_CREATE is not given, so a missing file is an error here and not a new, empty
    // database without tables.
    Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    // SysIni works on the same file, so a lock may be held for a moment; SQLite then retries for
    // up to 5 seconds before giving up.
    sqlite3_busy_timeout(db, 5000);
    Check(sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr), db,
          "pragmas");
    return db;
}

// Makes one SysIni call with up to four arguments, the size of argv. The entries point into the
// strings of args, which live until the call returns. The answer goes to out when that is not
// null.
ULONG CallIni(const std::vector<std::string>& args, std::string* out) {
    RXSTRING argv[4];
    for (std::size_t i = 0; i < args.size(); ++i) argv[i] = {args[i].size(), const_cast<char*>(args[i].c_str())};
    char buffer[256];
    RXSTRING result{sizeof buffer, buffer};
    const ULONG rc = SYSINI("SysIni", args.size(), argv, "", &result);
    // The answer is copied before the memory goes. A result pointer that no longer points to the
    // local buffer means that the library supplied its own block, which is released through Host.
    if (out != nullptr) out->assign(result.strptr, result.strlength);
    if (result.strptr != buffer) Host.DosFreeMem(result.strptr);
    return rc;
}

// Builds the profile: SysIni writes the first key (so the file is made by the
// library), the rest go in one transaction on the floor's connection.
void Build(const std::string& path) {
    std::string out;
    CallIni({path, AppName(0), KeyName(0), Value(0, 0)}, &out);
    // An empty answer is the sign of a successful write; other text is printed as the error.
    if (!out.empty()) {
        std::fprintf(stderr, "first write: %s\n", out.c_str());
        std::exit(1);
    }
    sqlite3* db = OpenFloor(path);
    // One transaction around all rows costs one synced commit instead of one for each row.
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt *app, *key;
    // Application 0 and its first key already exist from the SysIni call above. The conflict
    // clauses let the loops run over the full ranges without treating those rows as special.
    Check(sqlite3_prepare_v2(db, "INSERT INTO apps(name) VALUES (?1) ON CONFLICT DO NOTHING", -1, &app, nullptr), db,
          "prepare");
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO keys(app, key, value) VALUES (?1, ?2, ?3) ON CONFLICT(app, key) DO UPDATE "
                             "SET value = excluded.value",
                             -1, &key, nullptr),
          db, "prepare");
    for (int a = 0; a < Apps; ++a) {
        const std::string an = AppName(a);
        // Names and values are bound as blobs here and in the later statements. SQLite does not
        // treat a blob as equal to a text with the same bytes, so a change of type in one place
        // would make the look-ups miss.
        sqlite3_bind_blob(app, 1, an.data(), int(an.size()), SQLITE_TRANSIENT);
        Check(sqlite3_step(app), db, "app");
        // A statement has to be reset after a step before it can take new values.
        sqlite3_reset(app);
        for (int k = 0; k < KeysPerApp; ++k) {
            const std::string kn = KeyName(k), v = Value(a, k);
            sqlite3_bind_blob(key, 1, an.data(), int(an.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(key, 2, kn.data(), int(kn.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(key, 3, v.data(), int(v.size()), SQLITE_TRANSIENT);
            Check(sqlite3_step(key), db, "key");
            sqlite3_reset(key);
        }
    }
    sqlite3_finalize(app);
    sqlite3_finalize(key);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

struct Probe {
    std::string app, key;
};

// Setting the seed first makes the same n and seed give the same list in every run on one C
// library. A row may come up more than once.
std::vector<Probe> Probes(int n, unsigned seed) {
    std::vector<Probe> out;
    std::srand(seed);
    for (int i = 0; i < n; ++i) out.push_back({AppName(std::rand() % Apps), KeyName(std::rand() % KeysPerApp)});
    return out;
}

double FloorQueries(sqlite3* db, sqlite3_stmt* select, const std::vector<Probe>& probes) {
    char buffer[65535];
    std::size_t total = 0;
    const auto t0 = Clock::now();
    for (const Probe& p : probes) {
        // SQLITE_STATIC spares a copy: the strings belong to probes and stay unchanged while the
        // statement uses them.
        sqlite3_bind_blob(select, 1, p.app.data(), int(p.app.size()), SQLITE_STATIC);
        sqlite3_bind_blob(select, 2, p.key.data(), int(p.key.size()), SQLITE_STATIC);
        if (sqlite3_step(select) == SQLITE_ROW) {
            const int n = sqlite3_column_bytes(select, 0);
            // The value is copied out, so that the floor also pays for handing the bytes to a
            // caller. It must fit the 65535-byte buffer.
            std::memcpy(buffer, sqlite3_column_blob(select, 0), n);
            total += n;
        } else {
            // No row means that the profile is not the expected one. SQLITE_DONE would pass Check,
            // so an error code is handed over to end the run.
            Check(SQLITE_ERROR, db, "floor select");
        }
        // The reset also ends the read, so that this open connection keeps no lock in the way of
        // SysIni's writes.
        sqlite3_reset(select);
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (total == 0) std::exit(1);
    return s;
}

// Times the whole SysIni call for each probe, including building its argument strings. The check
// waits until the clock has stopped and looks at the last answer, so the last probe has to name a
// row that still holds its built value.
double IniQueries(const std::string& path, const std::vector<Probe>& probes) {
    std::string out;
    std::size_t total = 0;
    const auto t0 = Clock::now();
    for (const Probe& p : probes) {
        CallIni({path, p.app, p.key}, &out);
        total += out.size();
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (out.rfind("value of ", 0) != 0) {
        std::fprintf(stderr, "query gave %s\n", out.c_str());
        std::exit(1);
    }
    return s;
}

// Each write stores a new value (an unchanged one may cost less).
int written = 0;
// Both writers draw from one counter, so no value comes twice in a process, even when the same row
// is written again.
std::string NextValue() { return "written value " + std::to_string(++written); }

double FloorWrites(sqlite3* db, sqlite3_stmt* upsert, const std::vector<Probe>& probes) {
    const auto t0 = Clock::now();
    for (const Probe& p : probes) {
        const std::string v = NextValue();
        sqlite3_bind_blob(upsert, 1, p.app.data(), int(p.app.size()), SQLITE_STATIC);
        sqlite3_bind_blob(upsert, 2, p.key.data(), int(p.key.size()), SQLITE_STATIC);
        // The value is a local of this loop, so SQLite is told to take its own copy.
        sqlite3_bind_blob(upsert, 3, v.data(), int(v.size()), SQLITE_TRANSIENT);
        // No transaction is open, so each step commits by itself, with the journal and sync
        // settings made in OpenFloor.
        Check(sqlite3_step(upsert), db, "floor upsert");
        sqlite3_reset(upsert);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double IniWrites(const std::string& path, const std::vector<Probe>& probes) {
    std::string out;
    const auto t0 = Clock::now();
    for (const Probe& p : probes) {
        CallIni({path, p.app, p.key, NextValue()}, &out);
        if (!out.empty()) {
            std::fprintf(stderr, "write gave %s\n", out.c_str());
            std::exit(1);
        }
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ini_bench DIR [--floor-only N]\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/bench.ini";
    sqlite3* probe = nullptr;
    // A read-only open does not create the file, so it fails when there is none. The handle is
    // closed in both cases, since SQLite can return one even with an error.
    const bool exists = sqlite3_open_v2(path.c_str(), &probe, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_close(probe);
    // The profile is built only when it is absent; a later run on the same directory uses it
    // again, with the values that earlier writes left.
    if (!exists) Build(path);

    sqlite3* db = OpenFloor(path);
    sqlite3_stmt *select, *upsert;
    Check(sqlite3_prepare_v2(db, "SELECT value FROM keys WHERE app = ?1 AND key = ?2", -1, &select, nullptr), db,
          "prepare");
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO keys(app, key, value) VALUES (?1, ?2, ?3) ON CONFLICT(app, key) DO UPDATE "
                             "SET value = excluded.value",
                             -1, &upsert, nullptr),
          db, "prepare");

    if (argc == 4 && std::strcmp(argv[2], "--floor-only") == 0) {
        const auto probes = Probes(std::atoi(argv[3]), 7);
        FloorQueries(db, select, probes);  // warm
        double best = 1e9;
        // The best of five rounds is kept, as the one least disturbed by other load. 1e9 is only a
        // start value above any real time.
        for (int round = 0; round < 5; ++round) best = std::min(best, FloorQueries(db, select, probes));
        std::printf("floor_selects=%zu seconds=%.6f\n", probes.size(), best);
        return 0;
    }

    const auto queries = Probes(20000, 1);
    // Far fewer writes than queries, because each one waits for a synced commit.
    const auto writes = Probes(200, 2);
    FloorQueries(db, select, queries);  // warm both
    IniQueries(path, queries);
    std::vector<double> fq, iq, fw, iw;
    // The four measurements take turns within each round, so that slow spells of the machine do
    // not fall on one of them alone.
    for (int round = 0; round < 7; ++round) {
        fq.push_back(FloorQueries(db, select, queries));
        iq.push_back(IniQueries(path, queries));
        fw.push_back(FloorWrites(db, upsert, writes));
        iw.push_back(IniWrites(path, writes));
    }
    // Seconds for a whole list become microseconds per call: 0.1 s for 20,000 queries is 5.00 us.
    const double q0 = Median(fq) / queries.size() * 1e6, q1 = Median(iq) / queries.size() * 1e6;
    const double w0 = Median(fw) / writes.size() * 1e6, w1 = Median(iw) / writes.size() * 1e6;
    std::printf("query: floor %.2f us, SysIni %.2f us, ratio %.2f\n", q0, q1, q1 / q0);
    std::printf("write: floor %.1f us, SysIni %.1f us, ratio %.2f\n", w0, w1, w1 / w0);
    // Both statements go before the connection, because sqlite3_close refuses to close one that
    // still has statements.
    sqlite3_finalize(select);
    sqlite3_finalize(upsert);
    sqlite3_close(db);
    return 0;
}
