#include "platform/SqlitePreferences.h"

#include "engine/core/Log.h"

#include <sqlite3.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <system_error>

namespace vm {
namespace {

// The value column has no declared type, so SQLite keeps each value's own storage class.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs("
    "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)";

// Rows that could not be read, copied as they were (key, kind and value keep their storage
// class) with the time they were kept; a row kept once is not kept again.
constexpr const char* kUnreadableSchema =
    "CREATE TABLE IF NOT EXISTS prefs_unreadable("
    "key, kind, value, kept_at TEXT NOT NULL, UNIQUE(key, kind, value))";

// These numbers are written to the kind column, so changing one would make existing files read
// wrongly.
enum Kind { kInt = 0, kFloat = 1, kString = 2 };

// Extended result codes keep the primary code in the low byte. For example 267
// (SQLITE_CORRUPT_VTAB) & 0xff = 11, which is SQLITE_CORRUPT.
bool IsDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string Describe(sqlite3* db, int rc) {
    std::string text = sqlite3_errstr(rc);
    // The handle can be null when SQLite could not even allocate it; then only the general text
    // for the code is available.
    if (db) {
        const char* msg = sqlite3_errmsg(db);
        if (msg && text != msg) text += std::string(": ") + msg;
    }
    return text;
}

std::string ColumnText(sqlite3_stmt* stmt, int col) {
    // Ask for the text before the length: the first call may convert the value, and the length
    // must be that of the converted form. Using the length also keeps zero bytes inside a string.
    const unsigned char* text = sqlite3_column_text(stmt, col);
    int bytes = sqlite3_column_bytes(stmt, col);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes)) : std::string();
}

// Reads one row's value, or nothing when the row does not hold a value of its kind.
// `first` is the column of the key; kind and value follow it.
std::optional<MemoryPreferences::Value> ReadValue(sqlite3_stmt* stmt, int first) {
    const int kindCol = first + 1, col = first + 2;
    // Checked first because SQLite would convert silently: a kind holding the text "abc" would
    // come back as 0 and pass for kInt.
    if (sqlite3_column_type(stmt, kindCol) != SQLITE_INTEGER) return std::nullopt;
    sqlite3_int64 kind = sqlite3_column_int64(stmt, kindCol);
    int type = sqlite3_column_type(stmt, col);
    switch (kind) {
    case kInt:
        if (type == SQLITE_INTEGER) {
            sqlite3_int64 v = sqlite3_column_int64(stmt, col);
            // 3000000000 fits SQLite's 64-bit integer but is above INT_MAX (2147483647), so the
            // row counts as unreadable instead of being cut to another number.
            if (v >= INT_MIN && v <= INT_MAX) return MemoryPreferences::Value(static_cast<int>(v));
        }
        return std::nullopt;
    case kFloat:
        // SQLite stores a NaN as NULL.
        if (type == SQLITE_NULL) return MemoryPreferences::Value(std::nanf(""));
        // An integer is accepted as well, so a value another tool wrote as 2 reads as 2.0.
        if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
            double v = sqlite3_column_double(stmt, col);
            // A finite 1e39 is beyond FLT_MAX (about 3.4e38) and has no float value, so it is
            // refused. Infinities do have one and pass.
            if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return std::nullopt;
            return MemoryPreferences::Value(static_cast<float>(v));
        }
        return std::nullopt;
    case kString:
        if (type == SQLITE_TEXT) return MemoryPreferences::Value(ColumnText(stmt, col));
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// `why` is set only on failure, but rcOut is filled either way.
bool Exec(sqlite3* db, const char* sql, std::string& why, int* rcOut = nullptr) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rcOut) *rcOut = rc;
    if (rc == SQLITE_OK) return true;
    why = Describe(db, rc);
    return false;
}

} // namespace

SqlitePreferences::SqlitePreferences(std::filesystem::path file) : file_(std::move(file)) {
    std::string why;
    OpenResult result = OpenAndLoad(why);
    if (result == OpenResult::Ok) {
        Log::Dev("Preferences: opened %s with %zu keys", file_.c_str(), view_.Size());
        return;
    }
    Close();
    view_.DeleteAll();
    if (result == OpenResult::Unavailable) {
        Log::Error("Preferences: cannot open %s (%s); settings will not be kept", file_.c_str(), why.c_str());
        return;
    }
    std::string moveWhy;
    std::optional<std::filesystem::path> aside = MoveAside(moveWhy);
    if (!aside) {
        Log::Error("Preferences: %s is damaged (%s) and could not be moved aside (%s); settings will not be kept",
                   file_.c_str(), why.c_str(), moveWhy.c_str());
        return;
    }
    std::string reopenWhy;
    if (OpenAndLoad(reopenWhy) != OpenResult::Ok) {
        Close();
        view_.DeleteAll();
        Log::Error("Preferences: %s was damaged (%s), kept as %s, but a new store could not be made (%s); "
                   "settings will not be kept",
                   file_.c_str(), why.c_str(), aside->c_str(), reopenWhy.c_str());
        return;
    }
    const size_t recovered = RecoverRows(*aside);
    if (recovered == 0) {
        Log::Warn("Preferences: %s was damaged (%s); kept it as %s and started empty", file_.c_str(), why.c_str(),
                  aside->c_str());
        return;
    }
    // The recovered rows go into the new file at once, so it is whole before the game starts.
    std::string flushWhy;
    const bool stored = Flush(flushWhy);
    Log::Warn("Preferences: %s was damaged (%s); kept it as %s and carried its %zu readable keys into a new store%s",
              file_.c_str(), why.c_str(), aside->c_str(), recovered,
              stored ? "" : (" (not written yet: " + flushWhy + ")").c_str());
}

std::shared_ptr<SqlitePreferences> SqlitePreferences::OpenInDirectory(const std::filesystem::path& dataDir) {
    return std::make_shared<SqlitePreferences>(dataDir / kFileName);
}

SqlitePreferences::~SqlitePreferences() { Close(); }

void SqlitePreferences::Close() {
    // Statements go before the connection they belong to. Finalizing null does nothing, and the
    // pointers are reset, so the destructor can call this again after the constructor already has.
    for (sqlite3_stmt** stmt : {&upsert_, &erase_, &eraseAll_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool SqlitePreferences::Prepare(sqlite3_stmt** stmt, const char* sql, std::string& why) {
    // The persistent flag tells SQLite that the statement will be kept and reused for a long time.
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
    if (rc == SQLITE_OK) return true;
    why = Describe(db_, rc);
    return false;
}

SqlitePreferences::OpenResult SqlitePreferences::OpenAndLoad(std::string& why) {
    int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        why = Describe(db_, rc);
        return IsDamage(rc) ? OpenResult::Damaged : OpenResult::Unavailable;
    }
    sqlite3_extended_result_codes(db_, 1);
    // Another process (a tool) may hold the file briefly; wait rather than give up.
    sqlite3_busy_timeout(db_, 2000);

    // The first statements read the header: a file that is not a database fails here.
    // A rollback journal with full syncs: a kill mid-flush is rolled back on the next open.
    if (!Exec(db_, "PRAGMA journal_mode=DELETE", why, &rc) || !Exec(db_, "PRAGMA synchronous=FULL", why, &rc)) {
        return IsDamage(rc) ? OpenResult::Damaged : OpenResult::Unavailable;
    }
    if (!Exec(db_, kSchema, why, &rc)) return IsDamage(rc) ? OpenResult::Damaged : OpenResult::Unavailable;

    // A database of another shape under our name is as unusable as a damaged one.
    sqlite3_stmt* select = nullptr;
    if (!Prepare(&select, "SELECT rowid, key, kind, value FROM prefs", why) ||
        !Prepare(&upsert_, "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)", why) ||
        !Prepare(&erase_, "DELETE FROM prefs WHERE key = ?1", why) ||
        !Prepare(&eraseAll_, "DELETE FROM prefs", why)) {
        sqlite3_finalize(select);
        return OpenResult::Damaged;
    }

    // Damage that the header does not show (a truncated file, broken pages), including the key
    // index, which every save goes through: quick_check skips the index's contents, and one
    // wrong byte there makes every later save fail. The store is a few hundred rows.
    sqlite3_stmt* check = nullptr;
    if (!Prepare(&check, "PRAGMA integrity_check", why)) {
        sqlite3_finalize(select);
        return OpenResult::Damaged;
    }
    bool healthy = true;
    while ((rc = sqlite3_step(check)) == SQLITE_ROW) {
        std::string line = ColumnText(check, 0);
        if (line != "ok") {
            if (healthy) why = line;
            healthy = false;
        }
    }
    if (rc != SQLITE_DONE) {
        why = Describe(db_, rc);
        healthy = false;
    }
    sqlite3_finalize(check);
    if (!healthy) {
        sqlite3_finalize(select);
        return IsDamage(rc) || rc == SQLITE_DONE ? OpenResult::Damaged : OpenResult::Unavailable;
    }

    std::vector<std::pair<sqlite3_int64, std::string>> unreadable; // rowid, key as text
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        std::optional<MemoryPreferences::Value> value =
            sqlite3_column_type(select, 1) == SQLITE_TEXT ? ReadValue(select, 1) : std::nullopt;
        if (!value) {
            unreadable.emplace_back(sqlite3_column_int64(select, 0), ColumnText(select, 1));
            continue;
        }
        view_.Set(ColumnText(select, 1), std::move(*value));
    }
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) {
        why = Describe(db_, rc);
        return IsDamage(rc) ? OpenResult::Damaged : OpenResult::Unavailable;
    }
    if (!unreadable.empty()) KeepUnreadable(unreadable);
    return OpenResult::Ok;
}

// A row the store cannot read (a damaged or foreign write) reads as missing, and the next save
// writes the default over it. Its raw key and value are copied aside first, so nothing of what
// the player had is lost for good.
void SqlitePreferences::KeepUnreadable(const std::vector<std::pair<long long, std::string>>& rows) {
    std::string why;
    sqlite3_stmt* copy = nullptr;
    bool ok = Exec(db_, kUnreadableSchema, why) && Exec(db_, "BEGIN IMMEDIATE", why) &&
              Prepare(&copy,
                      "INSERT OR IGNORE INTO prefs_unreadable(key, kind, value, kept_at) "
                      "SELECT key, kind, value, strftime('%Y-%m-%dT%H:%M:%SZ', 'now') FROM prefs WHERE rowid = ?1",
                      why);
    // A row kept at an earlier start (a foreign key the game never writes over) was told then.
    std::vector<bool> keptBefore(rows.size(), false);
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        sqlite3_bind_int64(copy, 1, rows[i].first);
        const int rc = sqlite3_step(copy);
        if (rc != SQLITE_DONE) {
            why = Describe(db_, rc);
            ok = false;
        } else {
            keptBefore[i] = sqlite3_changes(db_) == 0;
        }
        sqlite3_reset(copy);
    }
    sqlite3_finalize(copy);
    if (ok) ok = Exec(db_, "COMMIT", why);
    if (!ok && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& key = rows[i].second;
        if (ok && keptBefore[i])
            Log::Dev("Preferences: the value of \"%s\" in %s cannot be read; it was kept in prefs_unreadable before",
                     key.c_str(), file_.c_str());
        else if (ok)
            Log::Warn("Preferences: the value of \"%s\" in %s cannot be read; it is kept in prefs_unreadable and the "
                      "default is used",
                      key.c_str(), file_.c_str());
        else
            Log::Error("Preferences: the value of \"%s\" in %s cannot be read, and could not be kept aside (%s); "
                       "the next save writes the default over it",
                       key.c_str(), file_.c_str(), why.c_str());
    }
}

std::optional<std::filesystem::path> SqlitePreferences::MoveAside(std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (int n = 1; n <= 1000; ++n) {
        fs::path aside = file_;
        aside += ".corrupt-" + std::to_string(n);
        // Look for an unused name, since a rename could replace an earlier kept file. With
        // .corrupt-1 and .corrupt-2 present, the store becomes prefs.sqlite3.corrupt-3. A name
        // that cannot be checked is skipped.
        if (fs::exists(aside, ec) || ec) continue;
        fs::rename(file_, aside, ec);
        if (ec) {
            why = ec.message();
            return std::nullopt;
        }
        // A journal left beside the bad file belongs to it; left in place it would be
        // played into the new store.
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            fs::path side = file_;
            side += suffix;
            if (!fs::exists(side, ec)) continue;
            fs::path sideAside = aside;
            // SQLite finds a journal by the database name plus suffix, so
            // prefs.sqlite3.corrupt-1-journal still goes with prefs.sqlite3.corrupt-1. One that
            // cannot be moved is removed.
            sideAside += suffix;
            fs::rename(side, sideAside, ec);
            if (ec) fs::remove(side, ec);
        }
        return aside;
    }
    why = "too many kept damaged stores";
    return std::nullopt;
}

// An empty value means deletion. The map has one entry per key, so the last change wins: setting a
// key to 1, then to 2, then deleting it leaves one pending deletion.
void SqlitePreferences::Change(const std::string& key, std::optional<MemoryPreferences::Value> value) {
    if (value) {
        view_.Set(key, *value);
    } else {
        view_.DeleteKey(key);
    }
    // Comes last because it moves the value that view_ was given a copy of.
    pending_[key] = std::move(value);
}

bool SqlitePreferences::HasKey(const std::string& key) const { return view_.HasKey(key); }
int SqlitePreferences::GetInt(const std::string& key, int defaultValue) const {
    return view_.GetInt(key, defaultValue);
}
float SqlitePreferences::GetFloat(const std::string& key, float defaultValue) const {
    return view_.GetFloat(key, defaultValue);
}
std::string SqlitePreferences::GetString(const std::string& key, const std::string& defaultValue) const {
    return view_.GetString(key, defaultValue);
}
void SqlitePreferences::SetInt(const std::string& key, int value) { Change(key, value); }
void SqlitePreferences::SetFloat(const std::string& key, float value) { Change(key, value); }
void SqlitePreferences::SetString(const std::string& key, const std::string& value) { Change(key, value); }
void SqlitePreferences::DeleteKey(const std::string& key) { Change(key, std::nullopt); }

void SqlitePreferences::DeleteAll() {
    view_.DeleteAll();
    // Earlier changes would be erased anyway. Changes made after this call are written after the
    // clear: set a, delete all, set b leaves two pending items, the clear and b.
    pending_.clear();
    pendingClear_ = true;
}

bool SqlitePreferences::WritePending(std::string& why, int& failRc) {
    auto run = [&](sqlite3_stmt* stmt) {
        int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            why = Describe(db_, rc);
            failRc = rc;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return rc == SQLITE_DONE;
    };
    if (pendingClear_ && !run(eraseAll_)) return false;
    for (const auto& [key, value] : pending_) {
        sqlite3_stmt* stmt = value ? upsert_ : erase_;
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (value) {
            if (const int* i = std::get_if<int>(&*value)) {
                sqlite3_bind_int(stmt, 2, kInt);
                sqlite3_bind_int(stmt, 3, *i);
            } else if (const float* f = std::get_if<float>(&*value)) {
                sqlite3_bind_int(stmt, 2, kFloat);
                sqlite3_bind_double(stmt, 3, static_cast<double>(*f));
            } else {
                const std::string& s = std::get<std::string>(*value);
                sqlite3_bind_int(stmt, 2, kString);
                sqlite3_bind_text(stmt, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
            }
        }
        if (!run(stmt)) return false;
    }
    return true;
}

bool SqlitePreferences::Flush(std::string& why, int* rcOut) {
    int rc = SQLITE_OK;
    bool ok = Exec(db_, "BEGIN IMMEDIATE", why, &rc) && WritePending(why, rc) && Exec(db_, "COMMIT", why, &rc);
    if (rcOut) *rcOut = rc;
    if (!ok) {
        // A failed COMMIT can leave the transaction open; nothing of it may stay.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    pending_.clear();
    pendingClear_ = false;
    return true;
}

bool SqlitePreferences::Flush() {
    if (!pendingClear_ && pending_.empty()) return true;
    if (!db_) {
        // Told once: every later save fails the same way.
        const LogLevel level = lastFailure_ == "not open" ? LogLevel::Dev : LogLevel::Warn;
        lastFailure_ = "not open";
        Log::Write(level, "Preferences: " + std::to_string(PendingCount()) + " changes not saved, " + file_.string() +
                              " is not open");
        return false;
    }
    std::string why;
    int rc = SQLITE_OK;
    if (Flush(why, &rc)) {
        lastFailure_.clear();
        return true;
    }
    if (IsDamage(rc)) return SaveIntoNewStore(why);
    // One line per failure: the saves after it that fail the same way say nothing new.
    const LogLevel level = why == lastFailure_ ? LogLevel::Dev : LogLevel::Warn;
    lastFailure_ = why;
    Log::Write(level, "Preferences: could not save " + std::to_string(PendingCount()) + " changes to " +
                          file_.string() + " (" + why + "); they stay pending");
    return false;
}

// The file went bad while the game ran (the open check found it whole): every later save would
// fail the same way and the session would be lost. What the game holds is the whole record (the
// rows read at open and every change since), so it goes into a new file; the damaged one is kept.
bool SqlitePreferences::SaveIntoNewStore(const std::string& damage) {
    Close();
    std::string why;
    std::optional<std::filesystem::path> aside = MoveAside(why);
    if (!aside) {
        Log::Error("Preferences: could not save to %s, it is damaged (%s), and it could not be moved aside (%s); "
                   "the changes stay pending",
                   file_.c_str(), damage.c_str(), why.c_str());
        return false;
    }
    // The new file is empty, so opening it reads nothing into the view.
    if (OpenAndLoad(why) != OpenResult::Ok) {
        Close();
        Log::Error("Preferences: could not save to %s, it is damaged (%s); kept it as %s, but a new store could not "
                   "be made (%s); the changes stay pending",
                   file_.c_str(), damage.c_str(), aside->c_str(), why.c_str());
        return false;
    }
    pending_.clear();
    pendingClear_ = true;
    for (const std::string& key : view_.Keys()) pending_[key] = *view_.Find(key);
    if (!Flush(why)) {
        Log::Error("Preferences: could not save to %s, it is damaged (%s); kept it as %s, and the new store could not "
                   "be written (%s); the changes stay pending",
                   file_.c_str(), damage.c_str(), aside->c_str(), why.c_str());
        return false;
    }
    Log::Warn("Preferences: saving to %s failed, the file is damaged (%s); kept it as %s and saved all %zu keys into "
              "a new store",
              file_.c_str(), damage.c_str(), aside->c_str(), view_.Size());
    return true;
}

// Reads what can still be read of a damaged store's rows into the view and the pending changes.
// The rows are walked in rowid order; where a page cannot be read, the walk jumps ahead past it
// (further each time) and goes on, so one bad page costs only its own rows. A key written twice
// (a broken key index lets that happen) keeps its later row.
size_t SqlitePreferences::RecoverRows(const std::filesystem::path& damaged) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(damaged.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return 0;
    }
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid, key, kind, value FROM prefs WHERE rowid > ?1 ORDER BY rowid", -1, &rows,
                           nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return 0;
    }
    std::map<std::string, MemoryPreferences::Value> found;
    sqlite3_int64 after = 0; // the store's rowids start at 1
    sqlite3_int64 jump = 1;
    for (int attempts = 0; attempts < 64;) {
        sqlite3_reset(rows);
        sqlite3_bind_int64(rows, 1, after);
        int rc;
        bool any = false;
        while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
            any = true;
            after = sqlite3_column_int64(rows, 0);
            if (sqlite3_column_type(rows, 1) != SQLITE_TEXT) continue;
            if (std::optional<MemoryPreferences::Value> value = ReadValue(rows, 1))
                found[ColumnText(rows, 1)] = std::move(*value);
        }
        if (rc == SQLITE_DONE) break;
        if (any) jump = 1;
        ++attempts;
        if (after > std::numeric_limits<sqlite3_int64>::max() - jump) break;
        after += jump;
        jump = jump < (sqlite3_int64{1} << 40) ? jump * 2 : jump;
    }
    sqlite3_finalize(rows);
    sqlite3_close_v2(db);
    for (auto& [key, value] : found) Change(key, std::move(value));
    return found.size();
}

} // namespace vm
