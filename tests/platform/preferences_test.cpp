/*
 * Checks that the preference stores keep their values, and that the SQLite one survives closing,
 * damage and failing writes. Typed tests first run the same calls on the memory store and the
 * SQLite store through the common interface. The later fixture works on one file in a scratch
 * folder: a test writes and flushes through one store object, lets it go, may alter the file with
 * raw SQLite or byte edits, then reads it with a new object. Captured log lines are part of the
 * result, since a problem has to be told a set number of times and a healthy open has to stay
 * silent. The closing test swaps the process-wide store, which is state shared by the whole
 * program.
 */
#include "platform/MemoryPreferences.h"
#include "platform/Preferences.h"
#include "platform/SqlitePreferences.h"
#include "tests/platform/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace vm {
namespace {

using test::LogCapture;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// --- behaviour both stores share within a session -------------------------------------------

template <class Store>
class StoreFactory;

template <>
class StoreFactory<MemoryPreferences> {
public:
    // The memory store needs no path, so this factory holds nothing; it exists to give the fixture
    // the same Make() call for both stores.
    std::unique_ptr<Preferences> Make() { return std::make_unique<MemoryPreferences>(); }
};

template <>
class StoreFactory<SqlitePreferences> {
public:
    std::unique_ptr<Preferences> Make() { return std::make_unique<SqlitePreferences>(dir_ / "prefs.sqlite3"); }

private:
    // Lives in the factory so that the folder lasts as long as the fixture, not just for the call
    // to Make().
    TempDir dir_;
};

template <class Store>
class PreferencesSession : public ::testing::Test {
protected:
    // Declared before prefs_ because members are built in order and destroyed in reverse: the
    // factory must exist when Make() runs, and the store must be closed before the factory's
    // folder goes away.
    StoreFactory<Store> factory_;
    std::unique_ptr<Preferences> prefs_ = factory_.Make();
};

using StoreTypes = ::testing::Types<MemoryPreferences, SqlitePreferences>;
// Each test below is instantiated once per listed type, so a store added to StoreTypes also needs
// its own StoreFactory specialization.
TYPED_TEST_SUITE(PreferencesSession, StoreTypes);

TYPED_TEST(PreferencesSession, MissingKeysAndOtherTypesGiveTheDefault) {
    // The fixture is a template that depends on the type under test, so its members are only found
    // through this->.
    Preferences& p = *this->prefs_;
    EXPECT_FALSE(p.HasKey("Souls"));
    EXPECT_EQ(p.GetInt("Souls", 7), 7);
    EXPECT_EQ(p.GetFloat("Bounce", 2.0f), 2.0f);
    EXPECT_EQ(p.GetString("Music Name", "Nighttime Escape"), "Nighttime Escape");

    p.SetInt("Souls", 0);
    EXPECT_TRUE(p.HasKey("Souls"));
    EXPECT_EQ(p.GetInt("Souls", 7), 0) << "a stored zero is not a missing key";
    // A key holds one type at a time. Souls is an int now, so the float and string reads must fall
    // back to their defaults instead of converting the 0.
    EXPECT_EQ(p.GetFloat("Souls", 1.5f), 1.5f);
    EXPECT_EQ(p.GetString("Souls", "none"), "none");

    // Writing another type replaces the key's type.
    p.SetString("Souls", "12");
    // The string "12" is not parsed as a number: the int read gives the default -1, which also
    // shows that the earlier int 0 is gone.
    EXPECT_EQ(p.GetInt("Souls", -1), -1);
    EXPECT_EQ(p.GetString("Souls"), "12");
}

TYPED_TEST(PreferencesSession, DeleteKeyAndDeleteAll) {
    Preferences& p = *this->prefs_;
    p.SetInt("A", 1);
    p.SetFloat("B", 2.5f);
    p.SetString("C", "c");
    p.DeleteKey("B");
    // Deleting a key that was never set has to pass quietly and leave the other keys alone.
    p.DeleteKey("never there");
    EXPECT_TRUE(p.HasKey("A"));
    EXPECT_FALSE(p.HasKey("B"));
    p.DeleteAll();
    EXPECT_FALSE(p.HasKey("A"));
    EXPECT_FALSE(p.HasKey("C"));
    p.SetInt("A", 3);
    EXPECT_EQ(p.GetInt("A"), 3) << "the store stays usable after DeleteAll";
    // The flush must succeed for both stores, including the one that has no file behind it.
    EXPECT_TRUE(p.Flush());
}

// --- the file store across close and reopen --------------------------------------------------

class SqlitePreferencesTest : public ::testing::Test {
protected:
    // Each call makes a separate store object on the same path, so what a second one sees can only
    // have come through the file.
    std::unique_ptr<SqlitePreferences> Open() { return std::make_unique<SqlitePreferences>(file_); }
    // Must stay above file_, whose initializer uses it.
    TempDir dir_;
    fs::path file_ = dir_ / "prefs.sqlite3";
};

TEST_F(SqlitePreferencesTest, EveryTypeSurvivesReopenExactly) {
    const std::vector<std::pair<std::string, int>> ints = {
        {"zero", 0}, {"minus one", -1}, {"min", INT_MIN}, {"max", INT_MAX}, {"Souls", 123456}};
    const std::vector<std::pair<std::string, float>> floats = {
        {"half", 0.5f},          {"third", 1.0f / 3.0f},  {"negative zero", -0.0f},
        {"tiny", FLT_TRUE_MIN},  {"huge", -FLT_MAX},      {"inf", INFINITY},
        {"minus inf", -INFINITY}, {"integral", 100.0f},
    };
    // The explicit length 3 keeps the embedded NUL and the b after it; built from the literal
    // alone, the string would end after the a.
    std::string withNul("a\0b", 3);
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"empty", ""},
        {"Music Name", "Nighttime Escape"},
        {"Name", "Огненный Кот"},
        {"nul", withNul},
        {"quotes", "'; DROP TABLE prefs; --\"'"},
        {"long", std::string(100000, 'x')},
    };
    {
        // The block ends this store's life before the file is opened again, so the reads below
        // cannot be served from its memory.
        auto p = Open();
        for (const auto& [k, v] : ints) p->SetInt(k, v);
        for (const auto& [k, v] : floats) p->SetFloat(k, v);
        for (const auto& [k, v] : strings) p->SetString(k, v);
        // NaN stays out of the table and is checked with isnan further down, so the test asks only
        // that it comes back as a NaN, not with the same bits.
        p->SetFloat("nan", std::nanf(""));
        p->SetInt("", 5); // even an empty key
        // Quotes of both kinds in a key would break any SQL statement built by pasting the key
        // into its text.
        p->SetString("Unlocked 'Glass' \"Sword\"", "1");
        ASSERT_TRUE(p->Flush());
    }
    // Capturing starts before the open, so that a complaint made while loading is caught too.
    LogCapture log;
    auto p = Open();
    for (const auto& [k, v] : ints) EXPECT_EQ(p->GetInt(k, 99), v) << k;
    for (const auto& [k, v] : floats) {
        // Comparing bits instead of values tells -0.0f from 0.0f, which == treats as equal, and
        // lets no rounding of 1/3 or the smallest denormal slip through.
        EXPECT_EQ(std::bit_cast<uint32_t>(p->GetFloat(k, 99.0f)), std::bit_cast<uint32_t>(v)) << k;
    }
    for (const auto& [k, v] : strings) EXPECT_EQ(p->GetString(k, "?"), v) << k;
    EXPECT_TRUE(std::isnan(p->GetFloat("nan", 1.0f)));
    EXPECT_EQ(p->GetInt("", 0), 5);
    EXPECT_EQ(p->GetString("Unlocked 'Glass' \"Sword\""), "1");
    // Types survive too: an int read as a float is still the default.
    EXPECT_EQ(p->GetFloat("Souls", -2.0f), -2.0f);
    EXPECT_EQ(p->GetInt("half", -2), -2);
    // The 3 stands for the keys set outside the tables: "nan", the empty key and the quoted one.
    // With 5 ints, 8 floats and 6 strings that makes 22.
    EXPECT_EQ(p->Keys().size(), ints.size() + floats.size() + strings.size() + 3);
    EXPECT_TRUE(log.lines.empty()) << log.Joined();
}

TEST_F(SqlitePreferencesTest, OnlyFlushedChangesReachTheFile) {
    {
        auto p = Open();
        p->SetInt("kept", 1);
        p->SetString("kept name", "first");
        ASSERT_TRUE(p->Flush());
        // A successful flush empties the pending set, so the count further down starts from zero.
        EXPECT_EQ(p->PendingCount(), 0u);
        p->SetInt("kept", 2);
        p->SetInt("lost", 3);
        p->DeleteKey("kept name");
        EXPECT_EQ(p->GetInt("kept"), 2) << "reads see pending changes";
        EXPECT_FALSE(p->HasKey("kept name"));
        // Three keys differ from the file: "kept" overwritten, "lost" added and "kept name"
        // deleted. A deletion counts as a pending change like a write.
        EXPECT_EQ(p->PendingCount(), 3u);
    } // closed without a flush
    {
        auto p = Open();
        // The reopened store shows the state of the last flush: the overwrite to 2, the new key
        // and the deletion have all vanished.
        EXPECT_EQ(p->GetInt("kept"), 1);
        EXPECT_FALSE(p->HasKey("lost"));
        EXPECT_EQ(p->GetString("kept name"), "first");
        p->SetInt("kept", 4);
        p->DeleteKey("kept name");
        ASSERT_TRUE(p->Flush());
    }
    auto p = Open();
    EXPECT_EQ(p->GetInt("kept"), 4);
    EXPECT_FALSE(p->HasKey("kept name"));
}

TEST_F(SqlitePreferencesTest, DeleteAllIsPendingUntilFlushedAndLaterWritesSurviveIt) {
    {
        auto p = Open();
        for (int i = 0; i < 20; ++i) p->SetInt("Unlocked " + std::to_string(i), 1);
        ASSERT_TRUE(p->Flush());
        // The store closes right after this without a flush, so the next open must still find all
        // 20 keys.
        p->DeleteAll();
    }
    {
        auto p = Open();
        EXPECT_EQ(p->Keys().size(), 20u) << "an unflushed DeleteAll changes nothing on disk";
        p->DeleteAll();
        // Order matters: these writes come after DeleteAll and must outlive it in the same flush.
        // "Unlocked 3" also existed before, so its old row has to give way to the new value 0.
        p->SetInt("Souls", 9);
        p->SetInt("Unlocked 3", 0);
        ASSERT_TRUE(p->Flush());
    }
    auto p = Open();
    // The comparison covers the order as well as the content, so Keys() has to list the names
    // sorted.
    EXPECT_EQ(p->Keys(), (std::vector<std::string>{"Souls", "Unlocked 3"}));
    // The default 5 differs from the stored 0, so a missing key could not pass for the stored
    // value.
    EXPECT_EQ(p->GetInt("Unlocked 3", 5), 0);
}

// A DeleteAll flushed with nothing after it empties the file; the flushes that follow it write
// only their own changes (the old rows stay gone, nothing is deleted twice).
TEST_F(SqlitePreferencesTest, AFlushedDeleteAllAndTheFlushesAfterIt) {
    using Keys = std::vector<std::string>;
    // "delete" and "flush" are commands here, so neither word can serve as a key in a case.
    struct Step {
        const char* what; // "delete", "flush", or a key to set to 1
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Keys onDisk;
    };
    const Case cases[] = {
        {"delete_all_alone", {{"delete"}, {"flush"}}, {}},
        {"write_after_a_flushed_delete", {{"delete"}, {"flush"}, {"Souls"}, {"flush"}}, {"Souls"}},
        {"two_flushes_then_a_write", {{"delete"}, {"flush"}, {"flush"}, {"Music"}, {"flush"}}, {"Music"}},
        {"unflushed_second_delete", {{"delete"}, {"flush"}, {"Souls"}, {"flush"}, {"delete"}}, {"Souls"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts without a store file; on the first round there is nothing to remove,
        // which fs::remove accepts.
        fs::remove(file_);
        {
            auto p = Open();
            // These three rows are the old content. None of them appears in an expected result, so
            // a DeleteAll that missed a row would show up.
            for (const char* k : {"Unlocked Axe", "Unlocked Katana", "Language"}) p->SetInt(k, 1);
            ASSERT_TRUE(p->Flush());
        }
        {
            auto p = Open();
            for (const Step& s : c.steps) {
                // Copied into a std::string so that the comparisons below look at the characters
                // and not at pointer values.
                const std::string what = s.what;
                if (what == "delete") p->DeleteAll();
                else if (what == "flush") EXPECT_TRUE(p->Flush());
                else p->SetInt(what, 1);
            }
        }
        // The store used for the steps is closed by now, so in the last case its second, unflushed
        // delete is dropped and Souls must still be on disk.
        EXPECT_EQ(Open()->Keys(), c.onDisk);
    }
}

TEST_F(SqlitePreferencesTest, BadRowsAreKeptAsideWithALinePerKeyAndGoodRowsLoad) {
    {
        auto p = Open();
        p->SetInt("good int", 4);
        p->SetString("good string", "s");
        ASSERT_TRUE(p->Flush());
    }
    {
        // Rows another program could have written.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        // Each row breaks a different rule: 5000000000 is above the int maximum 2147483647,
        // 'seven' is text under the int kind, 9 is no kind the store reads, a blob sits under the
        // string kind, and 1e300 is far beyond the largest float.
        ASSERT_EQ(sqlite3_exec(db,
                               "INSERT INTO prefs VALUES('too big', 0, 5000000000);"
                               "INSERT INTO prefs VALUES('text as int', 0, 'seven');"
                               "INSERT INTO prefs VALUES('unknown kind', 9, 1);"
                               "INSERT INTO prefs VALUES('blob string', 2, x'00ff');"
                               "INSERT INTO prefs VALUES('float out of range', 1, 1e300);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const std::vector<std::string> bad = {"too big", "text as int", "unknown kind", "blob string",
                                          "float out of range"};
    {
        LogCapture log;
        auto p = Open();
        // The exact count proves that no good row is complained about; the loop below then ties
        // one line to each bad key.
        ASSERT_EQ(log.lines.size(), bad.size()) << log.Joined();
        for (const auto& key : bad)
            EXPECT_EQ(log.Count("the value of \"" + key + "\" in " + file_.string() +
                                " cannot be read; it is kept in prefs_unreadable"),
                      1)
                << log.Joined();
        // The bad keys count as absent, so the game sees its defaults for them.
        EXPECT_EQ(p->Keys(), (std::vector<std::string>{"good int", "good string"}));
        EXPECT_EQ(p->GetInt("good int"), 4);
        // The next save writes defaults over the unreadable rows ...
        for (const auto& key : bad) p->SetInt(key, 0);
        ASSERT_TRUE(p->Flush());
    }
    // ... and what they held is still there, exactly as it was stored, kept once.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // quote() renders each value as an SQL literal, so the text shows the storage type too:
    // 'seven' for text, X'00FF' for a blob, a bare number for a number.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT key, kind, quote(value), length(kept_at) FROM prefs_unreadable ORDER BY key",
                                 -1, &st, nullptr),
              SQLITE_OK);
    std::vector<std::string> kept;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // SQLite owns the column text only until the next step or finalize, so it is copied into a
        // string at once.
        kept.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "|" +
                       std::to_string(sqlite3_column_int(st, 1)) + "|" +
                       reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        EXPECT_EQ(sqlite3_column_int(st, 3), 20); // 2026-12-25T13:00:00Z
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(kept, (std::vector<std::string>{"blob string|2|X'00FF'", "float out of range|1|1.0e+300",
                                              "text as int|0|'seven'", "too big|0|5000000000", "unknown kind|9|1"}));
    // Read again, the saved rows are good ones: nothing more is kept or logged.
    LogCapture again;
    auto reopened = Open();
    EXPECT_TRUE(again.lines.empty()) << again.Joined();
    // The default 7 would show if the key were still unreadable; 0 is the value saved over the bad
    // row.
    EXPECT_EQ(reopened->GetInt("too big", 7), 0);
}

// --- damaged store files ---------------------------------------------------------------------

std::string RealDatabaseBytes(const fs::path& scratch) {
    {
        SqlitePreferences p(scratch);
        // Each value can be worked out from its key, so a recovered row can be checked alone: key
        // 27 holds 200 times 'b', as 27 % 26 is 1. The values alone take 60000 bytes, enough to
        // fill many pages and leave something to cut or overwrite.
        for (int i = 0; i < 300; ++i) p.SetString("key " + std::to_string(i), std::string(200, 'a' + i % 26));
        p.Flush();
    }
    // Read only after the block above has closed the store.
    return ReadFile(scratch);
}

std::string RandomBytes(size_t n) {
    std::string bytes(n, '\0');
    // The fixed start value makes every call return the same bytes, so a failing case can be
    // repeated. The unsigned arithmetic wraps by definition.
    uint32_t x = 12345;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        // Takes the top eight bits, since the low bits of such a generator repeat after short
        // periods.
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// A plain function pointer is enough because the lambdas in the table capture nothing; scratch is
// a path where a case may build a real database first.
struct DamageCase {
    const char* name;
    std::string (*bytes)(const fs::path& scratch);
};

const DamageCase kDamageCases[] = {
    {"random bytes", [](const fs::path&) { return RandomBytes(8192); }},
    {"text file", [](const fs::path&) { return std::string("Souls=100\nDifficulty=2\nColor R=0\n"); }},
    {"database cut to a third", [](const fs::path& s) { auto b = RealDatabaseBytes(s); return b.substr(0, b.size() / 3); }},
    {"database cut inside its first page", [](const fs::path& s) { return RealDatabaseBytes(s).substr(0, 1000); }},
    {"database with a page overwritten",
     [](const fs::path& s) {
         auto b = RealDatabaseBytes(s);
         // Replaces bytes 12288 to 16383 and keeps the file's length, so the damage lies inside
         // the database while its first bytes stay intact.
         b.replace(4096 * 3, 4096, RandomBytes(4096));
         return b;
     }},
    {"database of another shape",
     [](const fs::path& s) {
         sqlite3* db = nullptr;
         sqlite3_open(s.c_str(), &db);
         // This is a sound SQLite file whose prefs table has the wrong columns, so the fault lies
         // in the schema, not in the bytes.
         sqlite3_exec(db, "CREATE TABLE prefs(a, b); INSERT INTO prefs VALUES(1, 2);", nullptr, nullptr, nullptr);
         sqlite3_close(db);
         return ReadFile(s);
     }},
};

// A damaged file is kept aside unchanged; what can still be read of its rows (here only ever
// the real database's "key N" rows, with their own values) is carried into the new store.
TEST_F(SqlitePreferencesTest, DamagedFilesAreKeptAsideAndTheirReadableRowsCarriedOver) {
    for (const DamageCase& c : kDamageCases) {
        SCOPED_TRACE(c.name);
        // A new folder per case keeps the numbering at corrupt-1 each time.
        TempDir dir;
        const fs::path file = dir / "prefs.sqlite3";
        // The damaged bytes are built under another name, so no store has touched the tested path
        // before the bad file is put there.
        const std::string bad = c.bytes(dir / "scratch.sqlite3");
        ASSERT_GT(bad.size(), 0u);
        WriteFile(file, bad);
        // A stray journal beside the bad file must not end up in the new store.
        WriteFile(dir / "prefs.sqlite3-journal", RandomBytes(600));
        size_t carried = 0;
        {
            LogCapture log;
            SqlitePreferences p(file);
            ASSERT_EQ(log.lines.size(), 1u) << log.Joined();
            EXPECT_NE(log.lines[0].find("prefs.sqlite3.corrupt-1"), std::string::npos) << log.lines[0];
            EXPECT_TRUE(p.HasFile());
            // How many rows can be saved depends on the damage and may be zero, so the number is
            // noted here and compared after the reopen instead of being fixed.
            carried = p.Keys().size();
            for (const std::string& key : p.Keys()) {
                // rfind with position 0 only matches at the start, so this is a prefix test; it
                // also keeps stoi below from meeting a key without a number.
                ASSERT_EQ(key.rfind("key ", 0), 0u) << key;
                const int i = std::stoi(key.substr(4));
                EXPECT_EQ(p.GetString(key), std::string(200, static_cast<char>('a' + i % 26))) << key;
            }
            EXPECT_EQ(p.PendingCount(), 0u) << "the carried rows are written at once";
            p.SetInt("Souls", 42);
            EXPECT_TRUE(p.Flush());
        }
        EXPECT_EQ(ReadFile(dir / "prefs.sqlite3.corrupt-1"), bad) << "the bad file is kept unchanged";
        LogCapture log;
        SqlitePreferences p(file);
        EXPECT_TRUE(log.lines.empty()) << log.Joined();
        EXPECT_EQ(p.GetInt("Souls"), 42);
        // The carried rows plus Souls, which was saved after the recovery.
        EXPECT_EQ(p.Keys().size(), carried + 1);
    }
}

// Writes `count` keys "Unlocked N" = N and returns the file's bytes with the key index's entry for
// "Unlocked 77" changed to read "Unlocked 76": a fault that PRAGMA quick_check does not see.
std::string StoreWithAFlippedIndexByte(const fs::path& file, int count) {
    {
        SqlitePreferences p(file);
        for (int i = 0; i < count; ++i) p.SetInt("Unlocked " + std::to_string(i), i);
        p.Flush();
    }
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* q = nullptr;
    // The page where the index starts is looked up in the schema table, so the damage hits the
    // index and not the table's own copy of the key.
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type = 'index' AND tbl_name = 'prefs'", -1, &q,
                       nullptr);
    const int root = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : 0;
    sqlite3_finalize(q);
    sqlite3_close(db);
    std::string bytes = ReadFile(file);
    if (root <= 0) return bytes;
    // SQLite numbers pages from 1, so page 3, for example, starts at byte 8192.
    const size_t page = 4096, start = static_cast<size_t>(root - 1) * page;
    const size_t at = bytes.find("Unlocked 77", start);
    // The match has to lie wholly inside the index's root page; otherwise the bytes go back
    // unchanged, and the caller's integrity_check assertion reports that no damage was done.
    if (at == std::string::npos || at + 11 > start + page) return bytes;
    // "Unlocked 77" has 11 characters, so offset 10 is its last digit. The index then holds
    // "Unlocked 76" twice and no entry for 77, while the table is untouched.
    bytes[at + 10] = '6';
    return bytes;
}

std::string Pragma(const fs::path& file, const char* pragma) {
    sqlite3* db = nullptr;
    // Opened read-only so that looking at the file cannot change the bytes that are compared
    // later.
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, pragma, -1, &q, nullptr);
    // Only the first column of the first row is returned, enough to tell "ok" from a report; no
    // row gives an empty string. The text is copied before finalize frees it.
    std::string first = sqlite3_step(q) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(q, 0)) : "";
    sqlite3_finalize(q);
    sqlite3_close(db);
    return first;
}

TEST_F(SqlitePreferencesTest, AFlippedByteInTheKeyIndexIsCaughtAtOpenAndEveryRowCarriedOver) {
    const std::string bad = StoreWithAFlippedIndexByte(file_, 150);
    WriteFile(file_, bad);
    ASSERT_EQ(Pragma(file_, "PRAGMA quick_check"), "ok") << "the fault the quick check misses";
    ASSERT_NE(Pragma(file_, "PRAGMA integrity_check"), "ok");
    {
        LogCapture log;
        auto p = Open();
        ASSERT_EQ(log.lines.size(), 1u) << log.Joined();
        EXPECT_NE(log.lines[0].find("carried its 150 readable keys"), std::string::npos) << log.lines[0];
        ASSERT_EQ(p->Keys().size(), 150u);
        for (int i = 0; i < 150; ++i) ASSERT_EQ(p->GetInt("Unlocked " + std::to_string(i), -1), i);
        // Writes to the very key whose index entry was wrong, which shows that the new store can
        // find and replace it.
        p->SetInt("Unlocked 77", 1000);
        EXPECT_TRUE(p->Flush());
    }
    EXPECT_EQ(ReadFile(dir_ / "prefs.sqlite3.corrupt-1"), bad);
    EXPECT_EQ(Pragma(file_, "PRAGMA integrity_check"), "ok");
    LogCapture log;
    auto p = Open();
    EXPECT_TRUE(log.lines.empty()) << log.Joined();
    EXPECT_EQ(p->GetInt("Unlocked 77"), 1000);
    EXPECT_EQ(p->GetInt("Unlocked 149"), 149);
}

// The file goes bad under a running game (the open check found it whole): the save that finds it
// keeps the damaged file and puts the whole record, old keys and new changes, into a new store.
TEST_F(SqlitePreferencesTest, ASaveThatFindsTheFileDamagedSavesEverythingIntoANewStore) {
    auto p = Open();
    for (int i = 0; i < 150; ++i) p->SetInt("Unlocked " + std::to_string(i), i);
    ASSERT_TRUE(p->Flush());
    p->SetInt("Souls", 7);
    // One key added and one deleted leave the total at 150, the number the log line must name;
    // both changes are still pending when the file goes bad.
    p->DeleteKey("Unlocked 3");
    {
        // The table's root page loses its kind, and the header's change counter moves so the
        // open connection reads the page again.
        std::string bytes = ReadFile(file_);
        // Makes sure the second page, which starts at byte 4096, is really there before it is
        // edited.
        ASSERT_GT(bytes.size(), 2 * 4096u);
        bytes[4096] = '\x00';
        // The change counter is a four-byte big-endian number at bytes 24 to 27, so this is its
        // lowest byte; even a wrap from 255 to 0 gives a different value.
        bytes[27] = static_cast<char>(bytes[27] + 1);
        // Opening for both reading and writing overwrites the bytes in place, without first
        // truncating the file under the open connection.
        std::fstream f(file_, std::ios::binary | std::ios::in | std::ios::out);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string damaged = ReadFile(file_);
    {
        LogCapture log;
        EXPECT_TRUE(p->Flush());
        ASSERT_EQ(log.lines.size(), 1u) << log.Joined();
        EXPECT_NE(log.lines[0].find("saved all 150 keys into a new store"), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find("prefs.sqlite3.corrupt-1"), std::string::npos) << log.lines[0];
    }
    EXPECT_EQ(p->PendingCount(), 0u);
    EXPECT_EQ(ReadFile(dir_ / "prefs.sqlite3.corrupt-1"), damaged) << "the damaged file is kept as it was";
    p->SetInt("Souls", 8);
    EXPECT_TRUE(p->Flush()) << "the new store takes the saves that follow";
    // Closes the store before the reopen, so the checks below read what is in the new file.
    p.reset();
    LogCapture log;
    auto reopened = Open();
    EXPECT_TRUE(log.lines.empty()) << log.Joined();
    EXPECT_EQ(reopened->Keys().size(), 150u);
    EXPECT_EQ(reopened->GetInt("Souls"), 8);
    EXPECT_FALSE(reopened->HasKey("Unlocked 3"));
    EXPECT_EQ(reopened->GetInt("Unlocked 149"), 149);
}

TEST_F(SqlitePreferencesTest, ASecondDamagedFileDoesNotReplaceTheFirstKeptOne) {
    LogCapture log;
    WriteFile(file_, "first bad file");
    { SqlitePreferences p(file_); }
    // By now the path holds the fresh store made after the first bad file; overwriting it gives
    // the next open a second damaged file to set aside.
    WriteFile(file_, "second bad file");
    { SqlitePreferences p(file_); }
    EXPECT_EQ(ReadFile(dir_ / "prefs.sqlite3.corrupt-1"), "first bad file");
    EXPECT_EQ(ReadFile(dir_ / "prefs.sqlite3.corrupt-2"), "second bad file");
}

// --- failing writes --------------------------------------------------------------------------

// Makes every write that grows a file fail, as on a full disk.
class DiskFull {
public:
    DiskFull() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Going over the size limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write call returns an error that the store can handle.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        // Only the soft limit drops to zero. The hard limit stays, so a process without privileges
        // can raise the soft one again in End().
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~DiskFull() { End(); }
    // The limit binds the whole process, so tests call this as soon as the failing flush is over.
    // The flag turns the destructor's later call into a no-op.
    void End() {
        if (ended_) return;
        ended_ = true;
        // The limit is lifted before the handler comes back; the other way round, a write in
        // between could end the process.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
    bool ended_ = false;
};

TEST_F(SqlitePreferencesTest, AFlushThatCannotWriteFailsWholeAndKeepsTheChangesPending) {
    auto p = Open();
    for (int i = 0; i < 100; ++i) p->SetInt("key " + std::to_string(i), 1);
    ASSERT_TRUE(p->Flush());
    for (int i = 0; i < 100; ++i) p->SetInt("key " + std::to_string(i), 2);
    p->SetString("new", std::string(20000, 'n'));
    {
        LogCapture log;
        DiskFull full;
        EXPECT_FALSE(p->Flush());
        full.End();
        ASSERT_EQ(log.lines.size(), 1u) << log.Joined();
        EXPECT_NE(log.lines[0].find("stay pending"), std::string::npos) << log.lines[0];
    }
    // The 100 overwritten keys plus "new": the failed flush must not drop even one of them from
    // the pending set.
    EXPECT_EQ(p->PendingCount(), 101u);
    EXPECT_EQ(p->GetInt("key 50"), 2);
    {
        // Nothing of the failed flush reached the file.
        auto other = Open();
        for (int i = 0; i < 100; ++i) ASSERT_EQ(other->GetInt("key " + std::to_string(i)), 1);
        EXPECT_FALSE(other->HasKey("new"));
    }
    ASSERT_TRUE(p->Flush()) << "the pending changes go out with the next flush";
    p.reset();
    auto reopened = Open();
    EXPECT_EQ(reopened->GetInt("key 99"), 2);
    EXPECT_EQ(reopened->GetString("new").size(), 20000u);
}

// One line per failure: saves that keep failing the same way, and rows another program left that
// the game never writes over, are told once.
TEST_F(SqlitePreferencesTest, ARepeatedFailureAndAForeignRowAreToldOnce) {
    {
        auto p = Open();
        p->SetInt("Souls", 1);
        ASSERT_TRUE(p->Flush());
        p->SetString("big", std::string(20000, 'b'));
        LogCapture log;
        DiskFull full;
        // The same failure three times in a row may give one log line in total, while each call
        // still has to return false.
        EXPECT_FALSE(p->Flush());
        EXPECT_FALSE(p->Flush());
        EXPECT_FALSE(p->Flush());
        full.End();
        EXPECT_EQ(log.lines.size(), 1u) << log.Joined();
        // With the limit lifted the same pending change goes out, so the earlier failures have not
        // shut the store down.
        EXPECT_TRUE(p->Flush());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "INSERT INTO prefs(key, kind, value) VALUES('Foreign', 9, x'00ff')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    for (int start = 0; start < 3; ++start) {
        LogCapture log;
        auto p = Open();
        // Only the first open after the insert may tell of the row; the later ones meet the same
        // row, which nothing has overwritten, and must stay silent.
        EXPECT_EQ(log.lines.size(), start == 0 ? 1u : 0u) << "start " << start << "\n" << log.Joined();
        EXPECT_FALSE(p->HasKey("Foreign"));
        p->SetInt("Souls", start);
        EXPECT_TRUE(p->Flush());
    }
}

TEST_F(SqlitePreferencesTest, AStoreThatCannotBeCreatedStillWorksInMemory) {
    // A plain file stands where the path needs a folder, so creating the store fails whatever the
    // user's permissions are.
    WriteFile(dir_ / "not a folder", "x");
    LogCapture log;
    SqlitePreferences p(dir_ / "not a folder" / "prefs.sqlite3");
    ASSERT_EQ(log.lines.size(), 1u) << log.Joined();
    EXPECT_FALSE(p.HasFile());
    EXPECT_TRUE(p.Flush()) << "nothing pending, nothing to fail";
    p.SetInt("Souls", 5);
    EXPECT_FALSE(p.Flush());
    EXPECT_EQ(p.GetInt("Souls"), 5);
    EXPECT_EQ(p.PendingCount(), 1u);
    // One line came from the failed open and one from the failed flush; the empty flush before it
    // added none.
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(SqlitePreferencesTest, AReadOnlyFolderFailsTheFlushAndKeepsTheStoredValues) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root; the full-disk test covers this";
    {
        auto p = Open();
        p->SetInt("Souls", 1);
        ASSERT_TRUE(p->Flush());
    }
    // Without write permission on the folder SQLite cannot create its journal there, and the next
    // line closes the file itself to writing.
    fs::permissions(dir_.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(file_, fs::perms::owner_read);
    {
        LogCapture log;
        auto p = Open();
        EXPECT_EQ(p->GetInt("Souls"), 1);
        p->SetInt("Souls", 2);
        EXPECT_FALSE(p->Flush());
        EXPECT_EQ(p->GetInt("Souls"), 2);
        EXPECT_EQ(p->PendingCount(), 1u);
        EXPECT_FALSE(log.lines.empty());
    }
    // The permissions have to come back before the folder can be emptied. The checks above are
    // EXPECTs, which do not leave the test, so a failed one still reaches these lines.
    fs::permissions(dir_.Path(), fs::perms::owner_all);
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Open()->GetInt("Souls"), 1);
}

// --- the process-wide store ------------------------------------------------------------------

TEST(PrefsAccessor, DefaultsToAWorkingStoreAndFollowsTheInstalledOne) {
    // Nothing has been installed by this test yet, so Prefs() has to supply a usable store by
    // itself.
    Prefs().SetInt("accessor test", 3);
    EXPECT_EQ(Prefs().GetInt("accessor test"), 3);

    // The test keeps its own share of the store, so it can still look inside after another one has
    // been installed.
    auto mine = std::make_shared<MemoryPreferences>();
    SetPrefs(mine);
    Prefs().SetInt("Souls", 8);
    EXPECT_EQ(mine->GetInt("Souls"), 8);

    SetPrefs(nullptr); // back to a fresh in-memory store, never a dangling one
    EXPECT_FALSE(Prefs().HasKey("Souls"));
    Prefs().SetInt("Souls", 1);
    // The 1 written just above went to the new store; the old one still holds 8, so the accessor
    // no longer points at it.
    EXPECT_EQ(mine->GetInt("Souls"), 8);
}

} // namespace
} // namespace vm
