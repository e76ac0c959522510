/*
 * Drives FileAnalytics against files in a scratch folder, reads the result back as JSON lines, and
 * then checks how a build setting is looked up. The install id lives in the preferences object
 * handed to the constructor, so two loggers sharing one MemoryPreferences stand for one
 * installation, and a new object stands for another. The folder and the preferences are declared
 * before the logger that uses them, so they outlive it. The file is read while the logger is still
 * alive, so an event must have reached it by the time LogEvent returns.
 */
#include "platform/Analytics.h"
#include "platform/BuildSettings.h"
#include "platform/MemoryPreferences.h"
#include "tests/platform/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vm {
namespace {

using test::LogCapture;
using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;

// Parsing throws on a line that is not whole JSON, so a torn line fails the calling test without a
// check of its own. A file that cannot be opened gives an empty vector.
std::vector<nlohmann::json> ReadLines(const fs::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) out.push_back(nlohmann::json::parse(l));
    return out;
}

TEST(FileAnalytics, AppendsOneJsonLinePerEventWithTheInstallId) {
    TempDir dir;
    MemoryPreferences prefs;
    FileAnalytics analytics(dir / "analytics.jsonl", prefs);
    analytics.LogEvent("ZOLT", {{"clicks", 1}});
    analytics.LogEvent("Ashwalker", {{"clicks", 1}});
    analytics.LogEvent("odd", nlohmann::json::array({1, 2})); // not an object: kept as no parameters
    const auto lines = ReadLines(dir / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["name"], "ZOLT");
    EXPECT_EQ(lines[0]["parameters"], (nlohmann::json{{"clicks", 1}}));
    EXPECT_EQ(lines[1]["name"], "Ashwalker");
    EXPECT_EQ(lines[2]["parameters"], nlohmann::json::object());
    for (const auto& l : lines) {
        EXPECT_EQ(l["install"], analytics.installId());
        const std::string time = l["time"];
        EXPECT_EQ(time.size(), 20u) << time; // 2026-01-02T03:04:05Z
        EXPECT_EQ(time.back(), 'Z');
        EXPECT_EQ(l.size(), 4u) << "nothing else goes into an event: " << l.dump();
    }
}

TEST(FileAnalytics, TheInstallIdIsMadeOnceAndKeptInThePreferences) {
    TempDir dir;
    MemoryPreferences prefs;
    std::string first;
    {
        FileAnalytics a(dir / "a.jsonl", prefs);
        first = a.installId();
    }
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(prefs.GetString(FileAnalytics::kInstallIdKey), first);
    FileAnalytics again(dir / "a.jsonl", prefs);
    EXPECT_EQ(again.installId(), first) << "the same installation keeps its id";

    MemoryPreferences other;
    EXPECT_NE(FileAnalytics(dir / "b.jsonl", other).installId(), first) << "another installation gets another id";

    // A stored value that is not an id (edited or damaged) is replaced, not sent along.
    MemoryPreferences edited;
    edited.SetString(FileAnalytics::kInstallIdKey, "player@example.com");
    FileAnalytics fixed(dir / "c.jsonl", edited);
    EXPECT_NE(fixed.installId(), "player@example.com");
    EXPECT_EQ(fixed.installId().size(), 32u);
    EXPECT_EQ(edited.GetString(FileAnalytics::kInstallIdKey), fixed.installId());
}

TEST(FileAnalytics, PastTheCapTheOldestHalfIsDropped) {
    TempDir dir;
    MemoryPreferences prefs;
    const fs::path file = dir / "analytics.jsonl";
    FileAnalytics analytics(file, prefs, 4096);
    // The id and the time alone take 52 bytes a line, so 400 events come to over 20,000 bytes and
    // cross the cap several times. Checking the size after each event means the trimming has to
    // happen inside LogEvent.
    for (int i = 0; i < 400; ++i) {
        analytics.LogEvent("tick", {{"n", i}});
        ASSERT_LE(fs::file_size(file), 4096u) << "after event " << i;
    }
    const auto lines = ReadLines(file);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["parameters"]["n"], 399) << "the newest event is always kept";
    // Written compactly, such a line takes about 113 bytes, so half of 4096 holds about 18 of
    // them.
    EXPECT_GT(lines.size(), 15u) << "about half the cap is kept, not a few lines";
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i]["parameters"]["n"].get<int>(), lines[i - 1]["parameters"]["n"].get<int>() + 1)
            << "whole lines, in order, nothing lost in the middle";
}

TEST(FileAnalytics, AnUnwritableFileIsReportedOnceAndTheGameGoesOn) {
    TempDir dir;
    MemoryPreferences prefs;
    LogCapture log;
    FileAnalytics analytics(dir / "no-such-folder" / "a.jsonl", prefs);
    for (int i = 0; i < 3; ++i) analytics.LogEvent("ZOLT", {{"clicks", 1}});
    EXPECT_EQ(log.Count("Analytics: cannot write"), 1) << log.Joined();
}

TEST(BuildSettings, LinksComeFromTheContentTableAndTheEnvironmentOverridesThem) {
    ReloadBuildSettings();
    for (const char* key : {"twitter_page", "community_page", "earlier_game_store_page"}) {
        const std::string address = BuildSetting(key);
        EXPECT_EQ(address.rfind("https://", 0), 0u) << key << ": " << address;
    }
    EXPECT_EQ(BuildSettingVariable("twitter_page"), "VELMORA_TWITTER_PAGE");
    {
        // Set after ReloadBuildSettings and with no second reload, so BuildSetting has to consult
        // the environment when it is called.
        ScopedEnv over("VELMORA_TWITTER_PAGE", "http://127.0.0.1/test");
        EXPECT_EQ(BuildSetting("twitter_page"), "http://127.0.0.1/test");
    }
    LogCapture log;
    EXPECT_EQ(BuildSetting("no_such_link"), "");
    EXPECT_EQ(log.Count("no text entry \"no_such_link\""), 1) << log.Joined();
}

} // namespace
} // namespace vm
