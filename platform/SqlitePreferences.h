#pragma once
// The preferences store kept in a SQLite file in the data folder.
//
// Reads come from a copy loaded when the store opens; writes change that copy and wait for
// Flush(), which writes them in one transaction with a full sync, so a crash or kill at any
// moment leaves the file as of the last successful flush. A file that is not a readable store
// (its key index included) is moved aside, kept, never deleted, and the rows that can still be
// read are carried into a new store; a save that finds the file damaged does the same with the
// whole record held in memory, so the session is not lost. A row that cannot be read
// (a bad kind, a number out of range) reads as missing and is copied into the table
// prefs_unreadable (key, kind, value, kept_at) when the store opens, before any save. The store never throws and
// never aborts: every failure is one log line, and changes that could not be written stay
// pending for the next flush.
//
// Main thread only. Closing does not flush: the app flushes on pause and at quit.
#include "platform/MemoryPreferences.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vm {

class SqlitePreferences : public Preferences {
public:
    static constexpr const char* kFileName = "prefs.sqlite3";

    // Opens or creates the store file at `file`.
    explicit SqlitePreferences(std::filesystem::path file);
    // The store file inside the data folder.
    static std::shared_ptr<SqlitePreferences> OpenInDirectory(const std::filesystem::path& dataDir);
    ~SqlitePreferences() override;
    SqlitePreferences(const SqlitePreferences&) = delete;
    SqlitePreferences& operator=(const SqlitePreferences&) = delete;

    bool HasKey(const std::string& key) const override;
    int GetInt(const std::string& key, int defaultValue = 0) const override;
    float GetFloat(const std::string& key, float defaultValue = 0.0f) const override;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const override;
    void SetInt(const std::string& key, int value) override;
    void SetFloat(const std::string& key, float value) override;
    void SetString(const std::string& key, const std::string& value) override;
    void DeleteKey(const std::string& key) override;
    void DeleteAll() override;
    bool Flush() override;

    std::vector<std::string> Keys() const { return view_.Keys(); }
    // Keys changed since the last successful flush (a pending DeleteAll counts as one).
    size_t PendingCount() const { return pending_.size() + (pendingClear_ ? 1 : 0); }
    // False when the file could not be opened at all: the store then only lives in memory.
    bool HasFile() const { return db_ != nullptr; }
    const std::filesystem::path& File() const { return file_; }

private:
    enum class OpenResult { Ok, Damaged, Unavailable };
    OpenResult OpenAndLoad(std::string& why);
    bool Prepare(sqlite3_stmt** stmt, const char* sql, std::string& why);
    bool WritePending(std::string& why, int& failRc);
    // One transaction of the pending changes; `why` and the SQLite code say what failed.
    bool Flush(std::string& why, int* rcOut = nullptr);
    bool SaveIntoNewStore(const std::string& damage);
    size_t RecoverRows(const std::filesystem::path& damaged);
    std::optional<std::filesystem::path> MoveAside(std::string& why);
    void KeepUnreadable(const std::vector<std::pair<long long, std::string>>& rows);
    void Close();
    void Change(const std::string& key, std::optional<MemoryPreferences::Value> value);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* eraseAll_ = nullptr;

    MemoryPreferences view_;
    // Key -> new value, or none for a deleted key. Applied after the pending DeleteAll.
    std::map<std::string, std::optional<MemoryPreferences::Value>> pending_;
    bool pendingClear_ = false;
    std::string lastFailure_; // why the last flush failed, "" after a success
};

} // namespace vm
